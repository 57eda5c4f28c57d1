#include "core/AppDefaults.h"
#include "ui/design/QHButton.h"
#include "input/TripleTapDetector.h"
#include "ui/onboarding/container/OnboardingComponents.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/container/OnboardingPermissionsView.h"
#include "ui/onboarding/container/OnboardingSpeechModelView.h"
#include "ui/design/ListPage.h"
#include "ui/design/QHLanguageSelectionList.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using S = OnboardingStep;

namespace {

class Services final : public OnboardingServices {
public:
    OnboardingReadiness ready;
    OnboardingReadiness readiness() const override { return ready; }
    void refreshInputPermissions() override {}
    void refreshReadyStatus() override {}
    void startMicrophoneTest() override {}
    void stopMicrophoneTest() override {}
    void startKeyTest() override {}
    void endKeyTest() override {}
    dictation::PracticeReceiver *practiceReceiver() const override { return receiver; }
    void setPracticeReceiver(PracticeSession *session) override { receiver = session; }
    void setWidgetShowsPractice(bool) override {}
    void seedDictionary() override {}
    void setLaunchAtLogin(bool on) override { login = on; }
    OnboardingPermissionStates permissionStates() const override { return permissions; }
    bool allowAccessibility() override
    {
        ++allowCalls;
        if (!accessibilityAccepts)
            return false;
        permissions.accessibility = true;
        return true;
    }
    QList<OnboardingModel> speechModels() const override { return models; }
    void downloadModel(const QString &name) override { downloads << name; }
    void cancelModelDownload(const QString &name) override { cancels << name; }
    QString dictationKeyName() const override { return key; }
    QString key;
    QSet<QString> selectedLanguages() const override { return languages; }
    void setSelectedLanguages(const QSet<QString> &codes) override { languages = codes; }
    QSet<QString> languages;
    QList<OnboardingModel> models;
    QStringList downloads;
    QStringList cancels;
    dictation::PracticeReceiver *receiver = nullptr;
    std::optional<bool> login;
    OnboardingPermissionStates permissions;
    bool accessibilityAccepts = true;
    int allowCalls = 0;
};

OnboardingModel model(const QString &name, const QString &display, const QString &size, bool recommended = false)
{
    OnboardingModel m;
    m.name = name;
    m.displayName = display;
    m.useCase = QStringLiteral("For everyday dictation.");
    m.sizeText = size;
    m.recommended = recommended;
    return m;
}

QStringList texts(QWidget *root)
{
    QStringList out;
    for (auto *text : root->findChildren<ListText *>())
        out << text->text();
    return out;
}

struct Fixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Test")};
    Services services;
    ManualClock clock;
    std::unique_ptr<OnboardingFlow> flow;
    std::unique_ptr<OnboardingContainerView> view;

    OnboardingContainerView &make(S step, QSize size = {1350, 850})
    {
        flow = std::make_unique<OnboardingFlow>(defaults, services, clock, step);
        view = std::make_unique<OnboardingContainerView>(*flow, clock);
        view->resize(size);
        view->show();
        return *view;
    }
};

} // namespace

class tst_OnboardingContainer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonsFollowTheFlow();
    void readyFooterAndLoginSwitch();
    void backButtonPlaceAndHeader();
    void permissionRows();
    void modelStatus_data();
    void modelStatus();
    void modelStepDownloads();
    void languagesAndSpanishSamples();
    void keyTestRow();
};

void tst_OnboardingContainer::buttonsFollowTheFlow()
{
    Fixture f;
    OnboardingContainerView &view = f.make(S::Welcome);
    QVERIFY(!view.backButton()->isVisible());
    QCOMPARE(view.primaryButton()->text(), QStringLiteral("Get Started"));
    QVERIFY(!view.secondaryButton()->isVisible());

    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    QCOMPARE(f.flow->step(), S::SpeechModel);
    QCOMPARE(view.scenePanel()->step(), S::SpeechModel);
    QVERIFY(view.backButton()->isVisible());
    // Gated: only "Set Up Later" leads on until a model is there or downloading.
    QVERIFY(!view.primaryButton()->isEnabled());
    QVERIFY(view.secondaryButton()->isVisible());
    QCOMPARE(view.secondaryButton()->text(), QStringLiteral("Set Up Later"));
    f.services.ready.isDownloadingModel = true;
    Q_EMIT f.services.readinessChanged();
    QVERIFY(view.primaryButton()->isEnabled());
    QVERIFY(!view.secondaryButton()->isVisible());
    QCOMPARE(view.primaryButton()->text(), QStringLiteral("Continue"));

    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    QCOMPARE(f.flow->step(), S::Welcome);
}

void tst_OnboardingContainer::readyFooterAndLoginSwitch()
{
    Fixture f;
    f.services.ready = {true, false, true, true, true};
    OnboardingContainerView &view = f.make(S::Ready);
    QCOMPARE(view.primaryButton()->text(), QStringLiteral("Start Tour"));
    QVERIFY(view.secondaryButton()->isVisible());
    QCOMPARE(view.secondaryButton()->text(), QStringLiteral("Skip Tour"));

    auto *toggle = view.stepView()->findChild<QAbstractButton *>();
    QVERIFY(toggle);
    QVERIFY(toggle->isChecked());
    toggle->click();
    QVERIFY(!f.flow->opensAtLogin());
    QTest::mouseClick(view.secondaryButton(), Qt::LeftButton);
    QVERIFY(f.defaults.boolValue(OnboardingFlow::completedKey));
    QCOMPARE(f.defaults.value(OnboardingFlow::tourVersionKey).toInt(), 1);
    QCOMPARE(f.services.login, std::optional(false));
}

void tst_OnboardingContainer::backButtonPlaceAndHeader()
{
    Fixture f;
    OnboardingContainerView &view = f.make(S::DictationKey);
    QCOMPARE(view.backButton()->y(), 36);
    QCOMPARE(view.backButton()->x(), 109);
    view.resize(1350, 900);
    QTRY_COMPARE(view.backButton()->y(), 84);
    QCOMPARE(view.header()->accessibleName(), QStringLiteral("Set Up, step 5 of 11"));
    QCOMPARE(OnboardingProgressHeader::accessibleLabel(S::Welcome), QStringLiteral("Get Started, step 1 of 11"));
}

void tst_OnboardingContainer::permissionRows()
{
    Fixture f;
    f.services.permissions = {true, false, false, QStringLiteral("XTest is missing.")};
    f.services.accessibilityAccepts = false;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QCOMPARE(rows->rowTitles(), (QStringList{QStringLiteral("Quillhaven can hear you"), QStringLiteral("Accessibility"),
                                             QStringLiteral("Paste into apps")}));
    auto *allow = rows->findChild<QHButton *>();
    QVERIFY(allow);
    QCOMPARE(allow->text(), QStringLiteral("Allow…"));

    // Refused: the row says where to turn assistive technologies on instead.
    allow->click();
    QCOMPARE(f.services.allowCalls, 1);
    QTRY_VERIFY(texts(rows).join(QLatin1Char('|')).contains(QStringLiteral("Settings › Accessibility")));

    // Accepted: pasting becomes the current row, with the hotkeys' reason and the clipboard fallback.
    f.services.accessibilityAccepts = true;
    QTRY_VERIFY(rows->findChild<QHButton *>());
    rows->findChild<QHButton *>()->click();
    QTRY_COMPARE(rows->rowTitles().at(1), QStringLiteral("Quillhaven knows where you type"));
    QTRY_VERIFY(texts(rows).join(QLatin1Char('|'))
                    .contains(QStringLiteral("XTest is missing. Until then, dictation leaves your text on the clipboard")));
    // Pasting cannot be asked for: no button once the old rows are gone.
    QTRY_VERIFY(!rows->findChild<QHButton *>());
}

using ModelStatus = OnboardingSpeechModelView::Status;
Q_DECLARE_METATYPE(std::optional<qh::OnboardingModel>)

void tst_OnboardingContainer::modelStatus_data()
{
    QTest::addColumn<std::optional<OnboardingModel>>("chosen");
    QTest::addColumn<ModelStatus>("status");
    OnboardingModel plain = model(QStringLiteral("m"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
    OnboardingModel downloading = plain;
    downloading.progress = 0.4;
    downloading.failure = QStringLiteral("an earlier failure");
    OnboardingModel failed = plain;
    failed.failure = QStringLiteral("The download failed.");
    failed.downloaded = true;
    OnboardingModel ready = plain;
    ready.downloaded = true;
    QTest::newRow("none chosen") << std::optional<OnboardingModel>() << ModelStatus::empty;
    QTest::newRow("a running download wins") << std::optional(downloading) << ModelStatus::downloading;
    QTest::newRow("a failure before the file") << std::optional(failed) << ModelStatus::failed;
    QTest::newRow("downloaded") << std::optional(ready) << ModelStatus::ready;
    QTest::newRow("not downloaded") << std::optional(plain) << ModelStatus::notDownloaded;
}

void tst_OnboardingContainer::modelStatus()
{
    QFETCH(std::optional<OnboardingModel>, chosen);
    QFETCH(ModelStatus, status);
    QCOMPARE(OnboardingSpeechModelView::statusOf(chosen), status);
}

void tst_OnboardingContainer::modelStepDownloads()
{
    Fixture f;
    OnboardingModel balanced = model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
    OnboardingModel light = model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"));
    f.services.models = {balanced, light};
    OnboardingContainerView &view = f.make(S::SpeechModel);
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    QCOMPARE(step->chosen(), QStringLiteral("turbo-q5"));
    const auto button = [&](const QString &accessible) -> QAbstractButton * {
        for (auto *b : step->findChildren<QAbstractButton *>())
            if ((b->accessibleName() == accessible || b->text() == accessible) && b->isVisible())
                return b;
        return nullptr;
    };
    QVERIFY(button(QStringLiteral("Download Balanced")));
    button(QStringLiteral("Download Balanced"))->click();
    QCOMPARE(f.services.downloads, QStringList{QStringLiteral("turbo-q5")});

    // The store reports progress: Continue opens, other rows wait, Cancel reaches the store.
    f.services.models[0].progress = 0.25;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(button(QStringLiteral("Lightweight")));
    QVERIFY(!button(QStringLiteral("Lightweight"))->isEnabled());
    QVERIFY(button(QStringLiteral("Cancel")));
    button(QStringLiteral("Cancel"))->click();
    QCOMPARE(f.services.cancels, QStringList{QStringLiteral("turbo-q5")});

    // Done: "… is ready." and the other model may be chosen again.
    f.services.models[0].progress.reset();
    f.services.models[0].downloaded = true;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(step).contains(QStringLiteral("Balanced is ready.")));
    QTRY_VERIFY(button(QStringLiteral("Lightweight")) && button(QStringLiteral("Lightweight"))->isEnabled());
    button(QStringLiteral("Lightweight"))->click();
    QCOMPARE(step->chosen(), QStringLiteral("base"));
    QTRY_VERIFY(texts(step).contains(QStringLiteral("Balanced is already downloaded, so you can also continue.")));
}

void tst_OnboardingContainer::languagesAndSpanishSamples()
{
    Fixture f;
    f.services.languages = {QStringLiteral("en")};
    OnboardingContainerView &view = f.make(S::Languages);
    auto *list = view.stepView()->findChild<QHLanguageSelectionList *>();
    QVERIFY(list);
    QCOMPARE(list->selection(), f.services.languages);
    QVERIFY(view.primaryButton()->isEnabled());

    // Ticking Spanish and unticking English is saved at once, and the practice reads Spanish.
    list->rowFor(QStringLiteral("es"))->click();
    list->rowFor(QStringLiteral("en"))->click();
    QCOMPARE(f.services.languages, QSet<QString>{QStringLiteral("es")});
    f.flow->goTo(S::Practice, true);
    QTRY_VERIFY(texts(view.stepView()).contains(practiceSampleText(PracticeExercise::Message, true)));
}

void tst_OnboardingContainer::keyTestRow()
{
    Fixture f;
    f.services.key = QStringLiteral("Right Ctrl");
    DictationKeyTestModel test;
    f.flow = std::make_unique<OnboardingFlow>(f.defaults, f.services, f.clock, S::DictationKey);
    f.view = std::make_unique<OnboardingContainerView>(*f.flow, f.clock);
    f.view->setSceneInputsSource([&test] {
        OnboardingSceneInputs inputs;
        inputs.keyTest = &test;
        return inputs;
    });
    f.view->show();
    const QString waiting = QStringLiteral("Press your key now. Does it light up on the right?");
    QTRY_VERIFY(texts(f.view->stepView()).contains(waiting));
    QVERIFY(texts(f.view->stepView()).contains(QStringLiteral("Right Ctrl")));
    test.setPressCount(1);
    QVERIFY(texts(f.view->stepView()).contains(
        QStringLiteral("Quillhaven detects your key. Here, pressing it won’t start a dictation.")));

    // Without a key there is nothing to test.
    f.services.key.clear();
    f.flow->goTo(S::Languages, false);
    f.flow->goTo(S::DictationKey, true);
    QTRY_VERIFY(texts(f.view->stepView()).contains(QStringLiteral("None")));
    QVERIFY(!texts(f.view->stepView()).contains(waiting));
}

QTEST_MAIN(tst_OnboardingContainer)
#include "tst_OnboardingContainer.moc"
