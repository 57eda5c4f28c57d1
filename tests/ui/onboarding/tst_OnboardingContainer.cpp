#include "core/AppDefaults.h"
#include "design/AccessibilityEvents.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHSwitch.h"
#include "input/TripleTapDetector.h"
#include "ui/onboarding/container/OnboardingComponents.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/container/OnboardingDownloadStatus.h"
#include "ui/onboarding/container/OnboardingSpeedCard.h"
#include "ui/onboarding/container/PermissionGuide.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/onboarding/container/OnboardingPermissionsView.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "keeping/KeepCheck.h"
#include "ui/onboarding/container/OnboardingSystemAudioCard.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/onboarding/container/OnboardingSpeechModelView.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/ModelRows.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"
#include "audio/RecordingController.h"

#include "../../audio/FakeRecorder.h"

#include <QLineEdit>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>
#include <QTest>

using namespace qh;
using S = OnboardingStep;

namespace {

class Services final : public OnboardingServices {
public:
    OnboardingReadiness ready;
    OnboardingReadiness readiness() const override { return ready; }
    // Each read of the input permissions; with `pastingOnRead`, the read finds key posting.
    int permissionReads = 0;
    bool pastingOnRead = false;
    void refreshInputPermissions() override
    {
        ++permissionReads;
        if (pastingOnRead && !permissions.pasting) {
            permissions.pasting = true;
            Q_EMIT readinessChanged();
        }
    }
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
    // Each "Open Settings…" of the microphone row; whether a settings program started.
    int microphoneSettingsCalls = 0;
    bool microphoneSettingsOpen = false;
    bool openMicrophoneSettings() override
    {
        ++microphoneSettingsCalls;
        return microphoneSettingsOpen;
    }
    QList<OnboardingModel> speechModels() const override { return models; }
    void downloadModel(const QString &name) override { downloads << name; }
    void cancelModelDownload(const QString &name) override { cancels << name; }
    // What each "Use a Model File…" answers, in turn; none is a cancelled dialog.
    QList<std::optional<OnboardingModelImport>> imports;
    std::optional<OnboardingModelImport> importModelFile(QWidget *) override
    {
        return imports.isEmpty() ? std::nullopt : imports.takeFirst();
    }
    QString dictationKeyName() const override { return key; }
    QString key;
    QSet<QString> selectedLanguages() const override { return languages; }
    void setSelectedLanguages(const QSet<QString> &codes) override { languages = codes; }
    void openAccessibilitySettings() override { ++settingsOpened; }
    OnboardingDictation dictating;
    int toggles = 0;
    OnboardingDictation dictation() const override { return dictating; }
    void toggleDictation() override { ++toggles; }
    bool pickers = false;
    bool screenRecording = false;
    bool showsScreenRecordingCard() const override { return screenRecording; }
    std::optional<OnboardingSystemAudio> audio;
    int audioChecks = 0;
    std::optional<OnboardingSystemAudio> systemAudio() const override { return audio; }
    void checkSystemAudio() override { ++audioChecks; }
    QWidget *makeDictationKeyPicker(QWidget *parent) override { return picker(parent, "keyPicker"); }
    QWidget *makeMicrophonePicker(QWidget *parent) override { return picker(parent, "microphonePicker"); }
    bool bluetooth = false;
    bool usesBluetoothMicrophone() const override { return bluetooth; }
    QWidget *picker(QWidget *parent, const char *name) const
    {
        if (!pickers)
            return nullptr;
        auto *w = new QWidget(parent);
        w->setObjectName(QLatin1String(name));
        w->setMinimumHeight(36);
        return w;
    }
    int settingsOpened = 0;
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
    for (auto *label : root->findChildren<QHLabel *>())
        out << label->title();
    return out;
}

// The titles of the granted marks, in layout order.
QStringList grantedMarks(QWidget *root)
{
    QList<OnboardingGrantedLabel *> marks = root->findChildren<OnboardingGrantedLabel *>();
    std::sort(marks.begin(), marks.end(), [root](QWidget *a, QWidget *b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    QStringList out;
    for (auto *mark : marks)
        out << mark->title();
    return out;
}

QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    for (auto *text : root->findChildren<ListText *>())
        if (text->isVisibleTo(root))
            out << text->text();
    for (auto *label : root->findChildren<QHLabel *>())
        if (label->isVisibleTo(root))
            out << label->title();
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
    void footerButtonsAreToldOnlyNewWords();
    void theFooterHandsTheKeyboardOfAButtonThatGoesToThePrimary_data();
    void theFooterHandsTheKeyboardOfAButtonThatGoesToThePrimary();
    void keysMoveThroughTheFlow_data();
    void keysMoveThroughTheFlow();
    void readyFooterAndLoginSwitch();
    void backButtonPlaceAndHeader();
    void aTallStepScrollsInsideTheColumnsPadding();
    void stepsSlideInFromWhereTheyCome();
    void headerBarAndDoneIconsAnimate();
    void badgesSayNothingAndAFeatureRowIsOneElement();
    void permissionRows();
    void permissionRowsStandOnCards();
    void microphoneRowOpensTheSoundSettings();
    void aFailedSoundSettingsOpenIsHeard();
    void helpHintsLeadWithTheWarningMark_data();
    void helpHintsLeadWithTheWarningMark();
    void permissionRowsStayWhileTheFlowChanges();
    void aGrantWhileTheUserIsElsewhereKeepsTheKeyboardInTheStep();
    void modelStatus_data();
    void modelStatus();
    void modelStepDownloads();
    void aDownloadEndingWhileTheUserIsElsewhereKeepsTheKeyboardInTheStep();
    void theModelRowTheKeyboardIsOnWearsTheRing();
    void aModelRowHoversWithTheKitsFill();
    void theModelRowsStayUnderThePointerAndTheKeyboardAsADownloadGoes();
    void theStatusControlsStayWhileWhatTheyDoStaysTheSame();
    void modelStepIsHeardAsTheDownloadGoes();
    void aFailedDownloadOffersTryAgainWithItsReasonCentred();
    void modelRowsGoByTier();
    void languagesAndSpanishSamples();
    void keyTestRow();
    void keyTestRowIsHeardWhenTheKeyIsFirstDetected();
    void keyTestRowTurnsWithAFade();
    void microphoneNoticeFollowsTheTest();
    void microphoneNoticeKeepsItsWrappedText();
    void microphoneStepOpensTheSoundSettings();
    void downloadStatus_data();
    void downloadStatus();
    void downloadStatusTexts();
    void readyStepOffersTheDownload();
    void readyStepTabsAsItReads();
    void readyStepDropsTheModelOnceItArrives();
    void readyStepReadsWhatIsOpen_data();
    void readyStepReadsWhatIsOpen();
    void permissionsTitleThanksOnceAllowed();
    void aHelpHintFadesIn();
    void theOptionalCardStandsApart();
    void theOptionalCardKeepsItsTextsClearOfTheMark();
    void welcomeTitleIsLookedUpUnderItsKey();
    void practiceTextsAreLookedUpUnderTheirKeys_data();
    void practiceTextsAreLookedUpUnderTheirKeys();
    void welcomeNamesItsThreeFeaturesInOrder();
    void modelStepImportsAModelFile();
    void practiceStartStop_data();
    void practiceStartStop();
    void practiceSampleHintAndSpeedCard();
    void aKeyChosenMeanwhileIsTheKeyNamed_data();
    void aKeyChosenMeanwhileIsTheKeyNamed();
    void returnPressesTheButtonTheKeyboardIsOn();
    void speedCountUp_data();
    void speedCountUp();
    void speedCardCountsUpToTheFinalValue();
    void guideLifecycle();
    void guideIsHeardOnce();
    void guideEnds_data();
    void guideEnds();
    void guidePlacement_data();
    void guidePlacement();
    void guideComesIn_data();
    void guideComesIn();
    void refusedAccessibilityShowsTheGuide();
    void refusedAccessibilityOffersTheGuideAgain();
    void systemAudioCardFollowsTheSetup_data();
    void systemAudioCardFollowsTheSetup();
    void systemAudioCardIsRevealedOnceDictationCanRun();
    void systemAudioCardKeepsTheKeyboardWhileItChecks();
    void stepOpensWithItsStateDrawnNotGrowing();
    void motion_data();
    void motion();
    void keeping_data();
    void keeping();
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
    // The AI row says what reaches the AI: the text alone, never the audio.
    QStringList aiRow;
    for (auto *row : view.stepView()->findChildren<OnboardingFeatureRow *>())
        if (row->accessibleName() == QStringLiteral("AI Enhancement"))
            aiRow << row->accessibleDescription();
    QCOMPARE(aiRow.size(), 1);
    QVERIFY2(aiRow.first().contains(QStringLiteral("Only your text, never your audio,")), qPrintable(aiRow.first()));
}

// The flow publishes for every report of a running download, up to ten a second: the footer's
// buttons tell a reader their words only when these change, as a name set again is read again.
void tst_OnboardingContainer::footerButtonsAreToldOnlyNewWords()
{
    Fixture f;
    f.services.ready.isDownloadingModel = true;
    OnboardingContainerView &view = f.make(S::Practice);
    QCOMPARE(view.primaryButton()->text(), QStringLiteral("Skip for Now"));
    test::AccessibilityEvents events;
    for (int i = 0; i < 3; ++i)
        Q_EMIT f.services.readinessChanged();
    QCOMPARE(events.objects(QAccessible::NameChanged).count(view.primaryButton()), 0);
    QCOMPARE(events.objects(QAccessible::NameChanged).count(view.secondaryButton()), 0);

    f.flow->practice().record(PracticeDictationResult{QStringLiteral("Hi Zorur, does tomorrow work?"), {}, 3, 2});
    QCOMPARE(view.primaryButton()->text(), QStringLiteral("Continue"));
    QCOMPARE(events.objects(QAccessible::NameChanged).count(view.primaryButton()), 1);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view.primaryButton());
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Continue"));
    Q_EMIT f.services.readinessChanged();
    QCOMPARE(events.objects(QAccessible::NameChanged).count(view.primaryButton()), 1);
}

// A footer button that goes while the keyboard is on it hands the keyboard to the primary button
// that stays: "Set Up Later" once the step's requirement is met (a download started, a permission
// granted in the desktop's settings) or once it has led on to an open step, and Back on the first
// step. Left to the window, the keyboard went on to Back, where the next Space undid the step.
void tst_OnboardingContainer::theFooterHandsTheKeyboardOfAButtonThatGoesToThePrimary_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("landsOn");
    QTest::newRow("a download starts") << int(S::SpeechModel) << "download" << int(S::SpeechModel);
    QTest::newRow("permissions granted while in the settings") << int(S::Permissions) << "grant away" << int(S::Permissions);
    QTest::newRow("a microphone chosen") << int(S::Microphone) << "microphone" << int(S::Microphone);
    QTest::newRow("Set Up Later leads on to an open step") << int(S::Microphone) << "press" << int(S::DictationKey);
    QTest::newRow("Back to the first step") << int(S::SpeechModel) << "back" << int(S::Welcome);
}

void tst_OnboardingContainer::theFooterHandsTheKeyboardOfAButtonThatGoesToThePrimary()
{
    QFETCH(int, step);
    QFETCH(QString, change);
    QFETCH(int, landsOn);
    Fixture f;
    f.services.ready = {false, false, false, true, false};
    f.services.permissions = {true, false, true, QString()};
    OnboardingContainerView &view = f.make(S(step));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QAbstractButton *held = change == QLatin1String("back") ? view.backButton() : view.secondaryButton();
    QVERIFY(held->isVisible());
    held->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), held);
    // The desktop's settings, where the user turns the permission on: its control holds the
    // keyboard, and the screen reader with it.
    QWidget settings;
    if (change == QLatin1String("grant away")) {
        settings.resize(200, 100);
        auto *settingsSwitch = new QLineEdit(&settings);
        settings.show();
        settings.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        settingsSwitch->setFocus(Qt::OtherFocusReason);
    }
    if (change == QLatin1String("press") || change == QLatin1String("back")) {
        QTest::keyClick(held, Qt::Key_Space);
    } else {
        if (change == QLatin1String("download"))
            f.services.ready.isDownloadingModel = true;
        else if (change == QLatin1String("microphone"))
            f.services.ready.microphoneReady = true;
        else
            f.services.ready.permissionsGranted = f.services.permissions.accessibility = true;
        Q_EMIT f.services.readinessChanged();
    }
    QCOMPARE(int(f.flow->step()), landsOn);
    QVERIFY(!held->isVisible() && view.primaryButton()->isEnabled());
    if (change == QLatin1String("grant away")) {
        settings.hide();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
    }
    QCOMPARE(QApplication::focusWidget(), view.primaryButton());
}

// Return and the keypad's Enter take the primary button while it is enabled; Ctrl+[ goes back.
void tst_OnboardingContainer::keysMoveThroughTheFlow_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("to");
    QTest::newRow("return") << int(S::Welcome) << int(Qt::Key_Return) << Qt::KeyboardModifiers() << int(S::SpeechModel);
    QTest::newRow("keypad enter") << int(S::Welcome) << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << int(S::SpeechModel);
    QTest::newRow("return on an unmet gate") << int(S::SpeechModel) << int(Qt::Key_Return) << Qt::KeyboardModifiers()
                                             << int(S::SpeechModel);
    QTest::newRow("ctrl+[") << int(S::SpeechModel) << int(Qt::Key_BracketLeft) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << int(S::Welcome);
}

void tst_OnboardingContainer::keysMoveThroughTheFlow()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, to);
    Fixture f;
    OnboardingContainerView &view = f.make(S(from));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key(key), modifiers);
    QCOMPARE(int(f.flow->step()), to);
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
    QCOMPARE(f.services.login, std::nullopt);
}

void tst_OnboardingContainer::backButtonPlaceAndHeader()
{
    Fixture f;
    OnboardingContainerView &view = f.make(S::DictationKey);
    QCOMPARE(view.backButton()->y(), 36);
    QCOMPARE(view.backButton()->x(), 109);
    // Its label is the 16-point arrow, 4 points, then the word.
    const QHButton word(view.backButton()->text(), view.backButton()->buttonStyle());
    QCOMPARE(view.backButton()->labelSize().width(), word.labelSize().width() + 16 + 4);
    view.resize(1350, 900);
    QTRY_COMPARE(view.backButton()->y(), 84);
    QCOMPARE(view.header()->accessibleName(), QStringLiteral("Set Up, step 5 of 11"));
    QCOMPARE(OnboardingProgressHeader::accessibleLabel(S::Welcome), QStringLiteral("Get Started, step 1 of 11"));
}

// A step taller than the column scrolls between the column's 88 points at the top and 40 at the
// bottom, with no scroll bar: scrolled, its content never passes under the progress header or
// Back (where a press would move the window), and its end, the footer, comes into that band.
void tst_OnboardingContainer::aTallStepScrollsInsideTheColumnsPadding()
{
    Fixture f;
    OnboardingContainerView &view = f.make(S::DictationKey, {1200, 720});
    view.setStepContentFactory([](S, OnboardingFlow &) {
        auto *tall = new QWidget;
        tall->setMinimumHeight(900);
        return tall;
    });
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollArea *scroll = nullptr;
    for (QWidget *w = view.stepView(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    QVERIFY(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QVERIFY(!bar->isVisible());
    const QRect band(scroll->viewport()->mapTo(&view, QPoint()), scroll->viewport()->size());
    QCOMPARE(band.top(), 88);
    QCOMPARE(band.bottom() + 1, view.height() - 40);
    QVERIFY(band.top() >= view.header()->geometry().bottom() + 1);
    QVERIFY(band.top() >= view.backButton()->geometry().bottom() + 1);
    bar->setValue(bar->maximum());
    const QRect primary(view.primaryButton()->mapTo(&view, QPoint()), view.primaryButton()->size());
    QVERIFY2(band.contains(primary), qPrintable(QStringLiteral("button at %1..%2").arg(primary.top()).arg(primary.bottom())));
}

void tst_OnboardingContainer::stepsSlideInFromWhereTheyCome()
{
    using Motion = OnboardingContainerView::StepMotion;
    Fixture f;
    OnboardingContainerView &view = f.make(S::Languages);
    QCOMPARE(view.enteringStep(), Motion{});
    // Forward, the new step comes from the right, faded out; back, from the left.
    f.flow->advance();
    QCOMPARE(view.enteringStep(), (Motion{24, 0}));
    f.clock.advance(std::chrono::seconds(2));
    QTRY_COMPARE(view.enteringStep(), Motion{});
    f.flow->goBack();
    QCOMPARE(view.enteringStep(), (Motion{-24, 0}));
    f.clock.advance(std::chrono::seconds(2));
    QTRY_COMPARE(view.enteringStep(), Motion{});
    // A rebuild of the same step does not slide.
    view.setStepContentFactory({});
    QCOMPARE(view.enteringStep(), Motion{});
    // Under reduce motion a step only fades.
    env::set(&view, qhReduceMotion, true);
    f.flow->advance();
    QCOMPARE(view.enteringStep(), (Motion{0, 0}));
}

void tst_OnboardingContainer::headerBarAndDoneIconsAnimate()
{
    OnboardingProgressHeader header;
    header.show();
    header.setStep(S::PracticeList);
    QTRY_COMPARE(header.shownProgress(), 0.75);
    header.setStep(S::Ready);
    QVERIFY(header.shownProgress() < 0.8);
    QTRY_COMPARE(header.shownProgress(), 0.8);

    OnboardingIcon icon(QHIconName::mic);
    icon.show();
    icon.setDone(true);
    QVERIFY(icon.doneProgress() < 1);
    QTRY_COMPARE(icon.doneProgress(), 1.0);
    QVERIFY(!icon.grab().isNull());

    // Under reduce motion the bar jumps.
    QWidget calm;
    env::set(&calm, qhReduceMotion, true);
    auto *still = new OnboardingProgressHeader(&calm);
    calm.show();
    still->setStep(S::Ready);
    QCOMPARE(still->shownProgress(), 0.8);
}

// The round badges only draw: a reader meets neither the badge nor, in a feature row, the row's
// parts, only the row itself, named by its title and described by its detail.
void tst_OnboardingContainer::badgesSayNothingAndAFeatureRowIsOneElement()
{
    QWidget window;
    new OnboardingIcon(QHIconName::mic, false, &window);
    auto *row = new OnboardingFeatureRow(QHIconName::keyboard, QStringLiteral("One Key, Any App"),
                                         QStringLiteral("Hold it anywhere."), &window);
    window.show();
    QAccessibleInterface *heardWindow = QAccessible::queryAccessibleInterface(&window);
    QStringList children;
    for (int i = 0; i < heardWindow->childCount(); ++i)
        children << heardWindow->child(i)->text(QAccessible::Name);
    QCOMPARE(children, QStringList{QStringLiteral("One Key, Any App")});
    QAccessibleInterface *heardRow = QAccessible::queryAccessibleInterface(row);
    QCOMPARE(heardRow->text(QAccessible::Description), QStringLiteral("Hold it anywhere."));
    QCOMPARE(heardRow->childCount(), 0);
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

    // With AI Enhancement on an X11 display, the optional Screen Recording card: allowed, no button.
    QVERIFY(!rows->rowTitles().contains(QStringLiteral("Screen Recording (Optional)")));
    f.services.screenRecording = true;
    Q_EMIT f.services.readinessChanged();
    QTRY_COMPARE(rows->rowTitles().size(), 4);
    QCOMPARE(rows->rowTitles().last(), QStringLiteral("Screen Recording (Optional)"));
    {
        // Set 6 px further apart than the rows are from each other (8).
        QWidget *card = nullptr;
        for (QWidget *w : rows->findChildren<QWidget *>())
            if (w->accessibleName() == QStringLiteral("Screen Recording (Optional)") && w->isVisibleTo(rows))
                card = w;
        QList<PermissionRowCard *> cards;
        for (PermissionRowCard *row : rows->findChildren<PermissionRowCard *>())
            if (row->isVisibleTo(rows))
                cards << row;
        QVERIFY(card && cards.size() == 3);
        std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        QTRY_COMPARE(cards.at(1)->y() - (cards.at(0)->y() + cards.at(0)->height()), 8);
        QTRY_COMPARE(card->y() - (cards.at(2)->y() + cards.at(2)->height()), 14);
    }
    // Pasting is nothing the user grants here: its "Allow…" looks again and the row stays with
    // its reason, "Set Up Later" being the way on; key posting found, the row is granted.
    QTRY_COMPARE(rows->findChildren<QHButton *>().size(), 1);
    QHButton *lookAgain = rows->findChild<QHButton *>();
    QCOMPARE(lookAgain->text(), QStringLiteral("Allow…"));
    const int reads = f.services.permissionReads;
    lookAgain->click();
    QCOMPARE(f.services.permissionReads, reads + 1);
    QCOMPARE(rows->rowTitles().at(2), QStringLiteral("Paste into apps"));
    QVERIFY(view.secondaryButton() && view.secondaryButton()->isVisibleTo(&view));
    QCOMPARE(view.secondaryButton()->text(), QStringLiteral("Set Up Later"));
    f.services.pastingOnRead = true;
    rows->findChild<QHButton *>()->click();
    QTRY_COMPARE(rows->rowTitles().at(2), QStringLiteral("Quillhaven can paste for you"));
    QTRY_VERIFY(!rows->findChild<QHButton *>());
    f.services.pastingOnRead = false;

    // Everything in place: each row says so by its check and granted title, with no mark of its
    // own; the Screen Recording card has the shared "Allowed" mark.
    f.services.permissions = {true, true, true, {}};
    Q_EMIT f.services.readinessChanged();
    QTRY_COMPARE(rows->rowTitles().at(2), QStringLiteral("Quillhaven can paste for you"));
    // The old rows go on a later turn of the event loop.
    QTRY_COMPARE(grantedMarks(rows), (QStringList{"Allowed"}));
    // Beside the short mark the card's title keeps its one line and the detail its width.
    QCoreApplication::processEvents();
    for (auto *text : rows->findChildren<ListText *>()) {
        if (text->text() == QStringLiteral("Screen Recording (Optional)"))
            QCOMPARE(text->heightForWidth(text->width()), 20);
        if (text->text().startsWith(QStringLiteral("So AI Enhancement")))
            QVERIFY2(text->heightForWidth(text->width()) <= 60, qPrintable(QString::number(text->width())));
    }
    QVERIFY2(!texts(rows).contains(QStringLiteral("Ready")), qPrintable(texts(rows).join(QLatin1Char('|'))));
}

Q_DECLARE_METATYPE(qh::OnboardingPermissionStates)

// Each hint of what to do next (the sound server, assistive technologies refused, key posting
// missing) stands under the row's line, led by the info mark in the warning colour.
void tst_OnboardingContainer::helpHintsLeadWithTheWarningMark_data()
{
    QTest::addColumn<OnboardingPermissionStates>("permissions");
    QTest::addColumn<bool>("refuseAccessibility");
    QTest::addColumn<QString>("hint");
    QTest::newRow("sound server") << OnboardingPermissionStates{false, false, false, {}} << false
                                  << QStringLiteral("The sound server does not answer.");
    QTest::newRow("assistive technologies refused") << OnboardingPermissionStates{true, false, false, {}} << true
                                                    << QStringLiteral("Turn on assistive technologies");
    QTest::newRow("no key posting") << OnboardingPermissionStates{true, true, false, QStringLiteral("XTest is missing.")} << false
                                    << QStringLiteral("XTest is missing.");
}

void tst_OnboardingContainer::helpHintsLeadWithTheWarningMark()
{
    QFETCH(OnboardingPermissionStates, permissions);
    QFETCH(bool, refuseAccessibility);
    QFETCH(QString, hint);
    Fixture f;
    f.services.permissions = permissions;
    f.services.accessibilityAccepts = false;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (refuseAccessibility) {
        QHButton *allow = rows->findChild<QHButton *>();
        QVERIFY(allow);
        allow->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto findHint = [&]() -> ListText * {
        for (auto *text : rows->findChildren<ListText *>())
            if (text->text().startsWith(hint) && text->isVisible())
                return text;
        return nullptr;
    };
    QTRY_VERIFY(findHint());
    ListText *text = findHint();
    auto *card = qobject_cast<PermissionRowCard *>(text->parentWidget());
    QVERIFY(card && card->isCurrent());
    QCoreApplication::processEvents();
    const QImage image = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    const QRect line = text->geometry();
    const QColor warning = QHColor::warning.resolve(AppAppearanceAnchor::appearanceOf(card));
    int marked = 0;
    for (int y = line.top(); y < line.top() + 20; ++y) {
        for (int x = std::max(0, line.left() - 24); x < line.left(); ++x) {
            const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
            if (std::abs(c.red() - warning.red()) < 24 && std::abs(c.green() - warning.green()) < 24
                && std::abs(c.blue() - warning.blue()) < 24)
                ++marked;
        }
    }
    QVERIFY2(marked >= 8, qPrintable(QStringLiteral("%1 warning pixels left of the hint").arg(marked)));
    // The hint stands under the row's line, across the row: the button stays beside the title.
    QHButton *button = nullptr;
    for (auto *b : card->findChildren<QHButton *>())
        if (b->text() == QStringLiteral("Allow…") || b->text() == QStringLiteral("Open Settings…"))
            button = b;
    QVERIFY(button);
    QVERIFY2(line.top() > button->geometry().bottom(), qPrintable(QStringLiteral("hint at %1, button down to %2")
                                                                      .arg(line.top()).arg(button->geometry().bottom())));
    // The mark is the child that stands left of the hint on its first line.
    QWidget *mark = nullptr;
    for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->geometry().right() < line.left() && child->geometry().contains(child->x(), line.top() + 10))
            mark = child;
    QVERIFY(mark);
    QCOMPARE(mark->x(), 12);
    // Only its words reach a reader: the mark is no unnamed panel among the row's parts.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(card);
    QVERIFY(row);
    for (int i = 0; i < row->childCount(); ++i) {
        QAccessibleInterface *part = row->child(i);
        QVERIFY2(part->object() != mark, "the hint's mark is in the reader's tree");
        QVERIFY2(!part->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(QStringLiteral("part %1 of the row (role %2) has no name").arg(i).arg(int(part->role()))));
    }
}

// A microphone Quillhaven can't reach is the sound server: its row opens the sound settings, and
// says so when no settings program started.
void tst_OnboardingContainer::microphoneRowOpensTheSoundSettings()
{
    Fixture f;
    f.services.permissions = {false, false, false, QString()};
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    const QList<PermissionRowCard *> cards = rows->findChildren<PermissionRowCard *>();
    QCOMPARE(cards.size(), 3);
    QHButton *open = cards.first()->findChild<QHButton *>();
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("Open Settings…"));
    // Only the current row asks.
    QCOMPARE(rows->findChildren<QHButton *>().size(), 1);
    f.services.microphoneSettingsOpen = true;
    open->click();
    QCOMPARE(f.services.microphoneSettingsCalls, 1);
    QVERIFY(!texts(rows).join(QLatin1Char('|')).contains(QStringLiteral("couldn’t open your sound settings")));
    f.services.microphoneSettingsOpen = false;
    open->click();
    QCOMPARE(f.services.microphoneSettingsCalls, 2);
    QTRY_VERIFY(texts(rows).join(QLatin1Char('|')).contains(QStringLiteral("Quillhaven couldn’t open your sound settings.")));
}

// A model download reports up to ten times a second through the flow: the rows stay, so a press
// on "Allow…" ends in a click and the focus stays on it; once a permission is granted and the rows
// are made again, the focus moves on with the current row instead of falling out of the step.
// The focus stays on "Open Settings…" when no settings program starts: a reader hears why, once
// for each press that fails, and not when the rows are made again for something else.
void tst_OnboardingContainer::aFailedSoundSettingsOpenIsHeard()
{
    const QString failed = QStringLiteral("Quillhaven couldn’t open your sound settings. Check that your desktop’s sound "
                                          "server is running, then come back.");
    Fixture f;
    f.services.permissions = {false, false, false, QString()};
    OnboardingContainerView &view = f.make(S::Permissions);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QSignalSpy said(QHAnnouncer::of(rows->window()), &QHAnnouncer::announced);
    const auto press = [&] {
        QHButton *open = rows->findChildren<PermissionRowCard *>().first()->findChild<QHButton *>();
        QVERIFY(open);
        open->click();
    };
    f.services.microphoneSettingsOpen = false;
    press();
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.last().first().toString(), failed);
    // The pasting row's reason changes: the rows are made again, the hint is not said again.
    f.services.permissions.pastingReason = QStringLiteral("No XTest.");
    Q_EMIT f.services.readinessChanged();
    press();
    QTRY_COMPARE(said.size(), 2);
    QCOMPARE(said.last().first().toString(), failed);
    f.services.microphoneSettingsOpen = true;
    press();
    QTRY_VERIFY(!texts(rows).join(QLatin1Char('|')).contains(QStringLiteral("couldn’t open your sound settings")));
    QCOMPARE(said.size(), 2);
}

void tst_OnboardingContainer::permissionRowsStayWhileTheFlowChanges()
{
    Fixture f;
    f.services.permissions = {true, false, false, QString()};
    f.services.audio = OnboardingSystemAudio::Needed;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QPointer<PermissionRowCard> card = rows->findChildren<PermissionRowCard *>().value(1);
    QPointer<QHCollapsible> reveal = rows->findChild<QHCollapsible *>();
    QVERIFY(card && reveal);
    QPointer<QHButton> allow = card->findChild<QHButton *>();
    QVERIFY(allow && allow->isVisible());
    allow->setFocus(Qt::TabFocusReason);
    QTest::mousePress(allow, Qt::LeftButton);
    for (int report = 0; report < 3; ++report) {
        Q_EMIT f.services.readinessChanged();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(allow && card && reveal);
    QVERIFY(allow->isDown());
    QCOMPARE(view.focusWidget(), allow.data());
    QTest::mouseRelease(allow, Qt::LeftButton);
    QCOMPARE(f.services.allowCalls, 1);

    // Accessibility on: what the rows say changed, so they are made again; the system-audio card
    // stays, and opens once pasting works too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!card);
    QVERIFY(reveal && !reveal->isExpanded());
    // The keyboard stays in the step, on the "Allow…" of the row now to allow.
    PermissionRowCard *pasting = rows->findChildren<PermissionRowCard *>().value(2);
    QVERIFY(pasting && pasting->isCurrent());
    QCOMPARE(view.focusWidget(), pasting->findChild<QHButton *>());
    f.services.permissions.pasting = true;
    Q_EMIT f.services.readinessChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(reveal && reveal->isExpanded());
    // Nothing left to allow: the focus goes on, out of the rows, to a control that shows.
    QWidget *focus = view.focusWidget();
    QVERIFY(focus && focus->isVisible());
    QVERIFY(!rows->findChildren<PermissionRowCard *>().contains(focus->parentWidget()));
}

// The grant comes while the user is in the desktop's Settings, another window: on coming back,
// the keyboard is on the "Allow…" of the row now to allow, as it would be had the user stayed.
void tst_OnboardingContainer::aGrantWhileTheUserIsElsewhereKeepsTheKeyboardInTheStep()
{
    Fixture f;
    f.services.permissions = {true, false, false, QString()};
    OnboardingContainerView &view = f.make(S::Permissions);
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QHButton *allow = rows->findChildren<PermissionRowCard *>().value(1)->findChild<QHButton *>();
    QVERIFY(allow);
    allow->setFocus(Qt::TabFocusReason);
    QCOMPARE(view.focusWidget(), allow);
    // The desktop's Settings, where the user turns the switch on: its own control holds the
    // keyboard, and the screen reader with it.
    QWidget settings;
    settings.resize(200, 100);
    auto *settingsSwitch = new QLineEdit(&settings);
    settings.show();
    settings.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    settingsSwitch->setFocus(Qt::OtherFocusReason);
    QVERIFY(!view.isActiveWindow());

    f.services.permissions.accessibility = true;
    Q_EMIT f.services.readinessChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PermissionRowCard *pasting = rows->findChildren<PermissionRowCard *>().value(2);
    QVERIFY(pasting && pasting->isCurrent());
    QVERIFY(pasting->findChild<QHButton *>());
    QCOMPARE(view.focusWidget(), pasting->findChild<QHButton *>());
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCOMPARE(QApplication::focusWidget(), pasting->findChild<QHButton *>());
}

using ModelStatus = OnboardingSpeechModelView::Status;
Q_DECLARE_METATYPE(std::optional<qh::OnboardingModel>)
Q_DECLARE_METATYPE(qh::OnboardingSystemAudio)
Q_DECLARE_METATYPE(qh::OnboardingReadiness)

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

// The current row sits on the tertiary fill; the others inside a 1 px outline.
void tst_OnboardingContainer::permissionRowsStandOnCards()
{
    Fixture f;
    f.services.permissions = {true, false, false, QString()};
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QList<PermissionRowCard *> cards = rows->findChildren<PermissionRowCard *>();
    QCOMPARE(cards.size(), 3);
    QCOMPARE((QList<bool>{cards.at(0)->isCurrent(), cards.at(1)->isCurrent(), cards.at(2)->isCurrent()}),
             (QList<bool>{false, true, false}));
    const QImage picture = view.grab().toImage();
    const auto pixel = [&](QWidget *card, QPoint at) {
        return QColor(picture.pixel(card->mapTo(&view, at) * picture.devicePixelRatio()));
    };
    const QHAppearance look = QHAppearance::light;
    for (PermissionRowCard *card : cards) {
        // Room inside for the 12 px margin: the icon and title never touch the edge.
        QVERIFY(card->layout() && card->layout()->contentsMargins() == QMargins(12, 12, 12, 12));
        const QPoint edge(0, card->height() / 2);
        const QPoint inside(4, card->height() / 2);
        if (card->isCurrent()) {
            QCOMPARE(pixel(card, inside), QHColor::backgroundTertiary.resolve(look));
        } else {
            QCOMPARE(pixel(card, edge), QHColor::border.resolve(look));
            QVERIFY(pixel(card, inside) != QHColor::border.resolve(look));
        }
    }
}

// The services give the store's models in the store's order (the catalogue's, then the imported
// ones); the step draws a row for each built-in one, guided models first by tier.
void tst_OnboardingContainer::modelRowsGoByTier()
{
    using T = WhisperModelRecommendationTier;
    const auto tiered = [](const QString &name, std::optional<T> tier, bool builtIn = true) {
        OnboardingModel m = model(name, name, QStringLiteral("1 MB"), tier == T::Recommended);
        m.tier = tier;
        m.builtIn = builtIn;
        return m;
    };
    const QList<OnboardingModel> store{tiered(QStringLiteral("base.en"), T::LightweightEnglish),
                                       tiered(QStringLiteral("unguided"), std::nullopt),
                                       tiered(QStringLiteral("base"), T::Lightweight),
                                       tiered(QStringLiteral("turbo-q5"), T::Recommended),
                                       tiered(QStringLiteral("turbo"), T::MostAccurate),
                                       tiered(QStringLiteral("mine"), std::nullopt, false)};
    QStringList rows;
    for (const OnboardingModel &m : OnboardingSpeechModelView::rowOrder(store))
        rows << m.name;
    QCOMPARE(rows, (QStringList{QStringLiteral("turbo-q5"), QStringLiteral("turbo"), QStringLiteral("base"),
                                QStringLiteral("base.en"), QStringLiteral("unguided")}));
    // Two downloads at once: the step adopts the one the store lists first, as the later steps
    // and the scene report it.
    QList<OnboardingModel> running = store;
    running[3].progress = 0.2;
    running[2].progress = 0.6;
    QCOMPARE(OnboardingSpeechModelView::initialChoice(running), QStringLiteral("base"));
    QCOMPARE(OnboardingDownloadStatus::contentFor(running).model.name, QStringLiteral("base"));
}

// The download runs beside the focus: a reader hears it start, wait for the connection, go on and
// end as the status line changes, once each, and neither the line the step opens on nor each
// step of the bar.
void tst_OnboardingContainer::modelStepIsHeardAsTheDownloadGoes()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true),
                         model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"))};
    f.services.models[0].progress = 0.1; // the step opens on a running download
    OnboardingContainerView &view = f.make(S::SpeechModel);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    QSignalSpy said(QHAnnouncer::of(step->window()), &QHAnnouncer::announced);
    const auto report = [&](std::optional<double> progress, OnboardingModel::Phase phase, bool downloaded = false) {
        f.services.models[0].progress = progress;
        f.services.models[0].phase = phase;
        f.services.models[0].downloaded = downloaded;
        Q_EMIT f.services.readinessChanged();
    };
    report(0.2, OnboardingModel::Phase::reconnecting);
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.last().first().toString(), QStringLiteral("Waiting for the connection to keep downloading\u2026"));
    report(0.3, OnboardingModel::Phase::resuming);
    QTRY_COMPARE(said.size(), 2);
    QCOMPARE(said.last().first().toString(), QStringLiteral("It goes on from where it stopped. You can continue meanwhile."));
    report(0.6, OnboardingModel::Phase::resuming);
    report(std::nullopt, OnboardingModel::Phase::downloading, true);
    QTRY_COMPARE(said.size(), 3); // the bar's step was not read
    QCOMPARE(said.last().first().toString(), QStringLiteral("Balanced is ready."));

    // Another row chosen, its Download pressed: the start is heard.
    step->choose(QStringLiteral("base"));
    f.services.models[1].progress = 0.0;
    Q_EMIT f.services.readinessChanged();
    QTRY_COMPARE(said.size(), 4);
    QCOMPARE(said.last().first().toString(), QStringLiteral("You can continue while it downloads."));
}

// A failed download shows its reason, centred on as many lines as it takes, over Try Again,
// also when the model's file is already there. The reason the step opens on is read with the
// step, not told on top of it; a try that fails again while the step is read is told.
void tst_OnboardingContainer::aFailedDownloadOffersTryAgainWithItsReasonCentred()
{
    Fixture f;
    const QString reason = QStringLiteral("The model could not be downloaded. Check your internet connection.");
    f.services.models = {model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true),
                         model(QStringLiteral("turbo"), QStringLiteral("Most Accurate"), QStringLiteral("1.5 GB"))};
    f.services.models[1].failure = reason;
    f.services.models[1].downloaded = true;
    // Back to the step from the next one, in a window already on screen.
    OnboardingContainerView &view = f.make(S::Permissions, {900, 850});
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy said(QHAnnouncer::of(&view), &QHAnnouncer::announced);
    f.flow->goTo(S::SpeechModel, false);
    OnboardingSpeechModelView *step = nullptr;
    QTRY_VERIFY((step = view.stepView()->findChild<OnboardingSpeechModelView *>()));
    // Whatever the step's opening would tell is told by now.
    QCoreApplication::processEvents();
    QCOMPARE(said.size(), 0);
    // The failed model is the one the step comes back to.
    QCOMPARE(step->chosen(), QStringLiteral("turbo"));
    // The reason is the kit's label, the warning's icon before it, wrapping onto centred lines.
    QHLabel *why = nullptr;
    for (QHLabel *label : step->findChildren<QHLabel *>())
        if (label->title() == reason && label->isVisible())
            why = label;
    QVERIFY(why);
    QCOMPARE(why->icon(), QHIconName::triangleAlert);
    QCOMPARE(&why->color(), &QHColor::warning);
    QCOMPARE(why->wrapping(), std::optional<Qt::Alignment>(Qt::AlignHCenter));
    QVERIFY(why->heightForWidth(why->sizeHint().width() / 2) > why->sizeHint().height());
    QCOMPARE(QAccessible::queryAccessibleInterface(why)->text(QAccessible::Name), reason);
    QVERIFY(texts(step).filter(QStringLiteral("is ready.")).isEmpty());
    QHButton *retry = nullptr;
    for (QHButton *button : step->findChildren<QHButton *>())
        if (button->text() == QStringLiteral("Try Again") && button->isVisible())
            retry = button;
    QVERIFY(retry);
    QCOMPARE(retry->buttonStyle().variant, QHButtonStyle::Variant::primary);
    QCOMPARE(retry->buttonStyle().shape, QHButtonStyle::Shape::pill);
    retry->click();
    QCOMPARE(f.services.downloads, QStringList{QStringLiteral("turbo")});

    // The store takes it up again: the first thing told is the download going, not the old reason.
    f.services.models[1].failure.reset();
    f.services.models[1].progress = 0.0;
    Q_EMIT f.services.readinessChanged();
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.first().first().toString(), QStringLiteral("You can continue while it downloads."));
    // It fails the same way again while the step is read: told once.
    f.services.models[1].progress.reset();
    f.services.models[1].failure = reason;
    Q_EMIT f.services.readinessChanged();
    QTRY_COMPARE(said.size(), 2);
    QCOMPARE(said.last().first().toString(), reason);
    Q_EMIT f.services.readinessChanged();
    QCoreApplication::processEvents();
    QCOMPARE(said.size(), 2);
}

// A download takes minutes, often spent in another window: when it ends there, the keyboard
// that was on Cancel is on the model's row on coming back, not nowhere.
void tst_OnboardingContainer::aDownloadEndingWhileTheUserIsElsewhereKeepsTheKeyboardInTheStep()
{
    Fixture f;
    OnboardingModel balanced = model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
    balanced.progress = 0.5;
    f.services.models = {balanced};
    OnboardingContainerView &view = f.make(S::SpeechModel);
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    QAbstractButton *cancel = nullptr;
    for (auto *b : step->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("Cancel") && b->isVisible())
            cancel = b;
    QVERIFY(cancel);
    cancel->setFocus(Qt::TabFocusReason);
    // Another window, whose own control holds the keyboard and the screen reader.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    auto *elsewhereField = new QLineEdit(&elsewhere);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    elsewhereField->setFocus(Qt::OtherFocusReason);

    f.services.models[0].progress.reset();
    f.services.models[0].downloaded = true;
    Q_EMIT f.services.readinessChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *focus = view.focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->property("modelName").toString(), QStringLiteral("turbo-q5"));
}

// Tab stops at each model row: the keyboard's place shows as the kit's ring, which a click
// leaves off; Space choosing the row remakes it, and the ring stays on the row the keyboard is on.
void tst_OnboardingContainer::theModelRowTheKeyboardIsOnWearsTheRing()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true),
                         model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"))};
    OnboardingContainerView &view = f.make(S::SpeechModel);
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    const auto row = [&](const QString &name) -> QAbstractButton * {
        for (auto *b : step->findChildren<QAbstractButton *>())
            if (b->property("modelName").toString() == name && b->isVisible())
                return b;
        return nullptr;
    };
    QAbstractButton *light = row(QStringLiteral("base"));
    QVERIFY(light);
    QVERIFY(light->focusPolicy() & Qt::TabFocus);
    light->setFocus(Qt::MouseFocusReason);
    QVERIFY(light->hasFocus());
    const QImage clicked = light->grab().toImage();
    QVERIFY(!QHFocusRing::shows(light));
    light->clearFocus();
    light->setFocus(Qt::TabFocusReason);
    QVERIFY(QHFocusRing::shows(light));
    QVERIFY(light->grab().toImage() != clicked);

    QTest::keyClick(light, Qt::Key_Space);
    QCOMPARE(step->chosen(), QStringLiteral("base"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *focus = view.focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->property("modelName").toString(), QStringLiteral("base"));
    QVERIFY2(focus == light, "the row chosen is the row the keyboard was on, not one made anew");
    QVERIFY2(QHFocusRing::shows(focus), "the keyboard that chose the row is still shown on it");

    // Chosen by a click instead, the row that comes takes the keyboard without the ring.
    QAbstractButton *balanced = row(QStringLiteral("turbo-q5"));
    QVERIFY(balanced);
    QTest::mouseClick(balanced, Qt::LeftButton);
    QCOMPARE(step->chosen(), QStringLiteral("turbo-q5"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    focus = view.focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->property("modelName").toString(), QStringLiteral("turbo-q5"));
    QVERIFY(!QHFocusRing::shows(focus));
}

// A model row is a plain button with the kit's hover fill: the pointing hand, and a fill over
// the whole row that comes in on the quick hover spring of the step's clock; a row held back
// while another model downloads shows neither.
void tst_OnboardingContainer::aModelRowHoversWithTheKitsFill()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true),
                         model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"))};
    OnboardingContainerView &view = f.make(S::SpeechModel);
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    const auto row = [&](const QString &name) -> QAbstractButton * {
        for (auto *b : step->findChildren<QAbstractButton *>())
            if (b->property("modelName").toString() == name && b->isVisible())
                return b;
        return nullptr;
    };
    const auto hover = [](QWidget *w) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &enter);
    };
    const auto hand = [](const QWidget *w) { return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor; };
    const auto later = [&f](QHHoverFill *fill) {
        f.clock.advance(std::chrono::milliseconds(500));
        for (QHAnimator *animator : fill->findChildren<QHAnimator *>())
            animator->tick();
    };
    QAbstractButton *light = row(QStringLiteral("base"));
    QVERIFY(light);
    QVERIFY(hand(light));
    auto *fill = light->findChild<QHHoverFill *>();
    QVERIFY2(fill, "the row draws the kit's hover fill");
    hover(light);
    QVERIFY(fill->isHovered());
    QCOMPARE(fill->strength(), 0.0);
    later(fill);
    QCOMPARE(fill->strength(), 1.0);

    // The pointer goes on to Download and Balanced downloads: the other row is out of reach,
    // with no hand and no fill.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(light, &leave);
    f.services.models[0].progress = 0.5;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY((light = row(QStringLiteral("base"))) && !light->isEnabled());
    QVERIFY(!hand(light));
    fill = light->findChild<QHHoverFill *>();
    QVERIFY(fill);
    hover(light);
    later(fill);
    QCOMPARE(fill->strength(), 0.0);
    QVERIFY(hand(row(QStringLiteral("turbo-q5"))));
}

// The store reports a download's start, its progress, a wait for the connection, a failure and
// its end while the pointer rests on the chosen row and the keyboard is on it: the rows stay the
// same, so the fill stays full rather than fading in again, a press held across reports ends in a
// click, and the keyboard and a reader keep their place; each row still shows its state as a
// step opened on that state would.
void tst_OnboardingContainer::theModelRowsStayUnderThePointerAndTheKeyboardAsADownloadGoes()
{
    const QList<OnboardingModel> catalogue = {
        model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true),
        model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"))};
    const QString failure = QStringLiteral("The model could not be downloaded. Check your internet connection.");
    const auto rowOf = [](QWidget *step, const QString &name) -> QAbstractButton * {
        for (auto *b : step->findChildren<QAbstractButton *>())
            if (b->property("modelName").toString() == name && b->isVisible())
                return b;
        return nullptr;
    };
    const auto hover = [](QWidget *w) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &enter);
    };
    const auto settle = [](Fixture &fixture, QHHoverFill *fill) {
        fixture.clock.advance(std::chrono::milliseconds(500));
        for (QHAnimator *animator : fill->findChildren<QHAnimator *>())
            animator->tick();
    };
    // Where the state icon sits, clear of the focus ring at the row's edge.
    const auto icon = [](QWidget *row) { return row->grab(QRect(12, 9, 22, 20)).toImage(); };

    Fixture f;
    f.services.models = catalogue;
    OnboardingContainerView &view = f.make(S::SpeechModel);
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    QPointer<QAbstractButton> balanced = rowOf(step, QStringLiteral("turbo-q5"));
    QPointer<QAbstractButton> light = rowOf(step, QStringLiteral("base"));
    QVERIFY(balanced && light);
    balanced->setFocus(Qt::TabFocusReason);
    auto *fill = balanced->findChild<QHHoverFill *>();
    QVERIFY(fill);
    hover(balanced);
    settle(f, fill);
    QCOMPARE(fill->strength(), 1.0);

    using Phase = OnboardingModel::Phase;
    struct Report {
        const char *what;
        std::optional<double> progress;
        Phase phase;
        bool downloaded;
        bool failed;
    };
    const Report reports[] = {
        {"starts", 0.0, Phase::downloading, false, false},
        {"goes on", 0.4, Phase::downloading, false, false},
        {"waits for the connection", 0.45, Phase::reconnecting, false, false},
        {"fails", std::nullopt, Phase::downloading, false, true},
        {"starts again", 0.0, Phase::downloading, false, false},
        {"ends", std::nullopt, Phase::downloading, true, false},
    };
    for (const Report &report : reports) {
        const auto apply = [&report, &failure](OnboardingModel &m) {
            m.progress = report.progress;
            m.phase = report.phase;
            m.downloaded = report.downloaded;
            m.failure = report.failed ? std::optional<QString>(failure) : std::nullopt;
        };
        apply(f.services.models[0]);
        // A press on the chosen row held across the report ends in a click.
        QSignalSpy clicked(balanced.data(), &QAbstractButton::clicked);
        QTest::mousePress(balanced, Qt::LeftButton);
        Q_EMIT f.services.readinessChanged();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(balanced && light, report.what);
        QTest::mouseRelease(balanced, Qt::LeftButton);
        QVERIFY2(clicked.size() == 1, report.what);
        QVERIFY2(rowOf(step, QStringLiteral("turbo-q5")) == balanced, report.what);
        QVERIFY2(rowOf(step, QStringLiteral("base")) == light, report.what);
        QVERIFY2(balanced->hasFocus() && QHFocusRing::shows(balanced), report.what);
        QVERIFY2(fill->isHovered() && fill->strength() == 1.0, report.what);
        QVERIFY2(balanced->isEnabled(), report.what);
        QVERIFY2(light->isEnabled() == !report.progress, report.what);
        QVERIFY2(QAccessible::queryAccessibleInterface(balanced)->state().selected, report.what);

        // The same state in a step opened on it, the pointer resting on the same row.
        Fixture opened;
        opened.services.models = catalogue;
        apply(opened.services.models[0]);
        opened.flow = std::make_unique<OnboardingFlow>(opened.defaults, opened.services, opened.clock, S::SpeechModel);
        opened.view = std::make_unique<OnboardingContainerView>(*opened.flow, opened.clock);
        opened.view->setAttribute(Qt::WA_DontShowOnScreen);
        opened.view->resize(view.size());
        opened.view->show();
        auto *openedStep = opened.view->stepView()->findChild<OnboardingSpeechModelView *>();
        QVERIFY(openedStep);
        QAbstractButton *openedBalanced = rowOf(openedStep, QStringLiteral("turbo-q5"));
        QAbstractButton *openedLight = rowOf(openedStep, QStringLiteral("base"));
        QVERIFY(openedBalanced && openedLight);
        hover(openedBalanced);
        settle(opened, openedBalanced->findChild<QHHoverFill *>());
        QVERIFY2(icon(balanced) == icon(openedBalanced), report.what);
        QVERIFY2(icon(light) == icon(openedLight), report.what);
    }
    // A row that goes out of reach while the keyboard is on it hands the keyboard to the chosen
    // row, not to whatever follows in the window.
    light->setFocus(Qt::TabFocusReason);
    f.services.models[0].progress = 0.0;
    f.services.models[0].downloaded = false;
    Q_EMIT f.services.readinessChanged();
    QVERIFY(!light->isEnabled());
    QVERIFY(balanced->hasFocus());
    QVERIFY(QHFocusRing::shows(balanced));
}

// The status area and the model file's line are made anew only when what they offer changes:
// Cancel held while the computer goes offline (and the model file's way on comes) still cancels,
// and the keyboard on "Use a Model File…" stays on that button as the Download line comes to
// name a model downloaded meanwhile.
void tst_OnboardingContainer::theStatusControlsStayWhileWhatTheyDoStaysTheSame()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true),
                         model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"))};
    f.services.models[0].progress = 0.3;
    OnboardingContainerView &view = f.make(S::SpeechModel);
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    const auto button = [&](const QString &text) -> QAbstractButton * {
        for (auto *b : step->findChildren<QAbstractButton *>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    };
    const auto report = [&] {
        Q_EMIT f.services.readinessChanged();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QPointer<QAbstractButton> cancel = button(QStringLiteral("Cancel"));
    QVERIFY(cancel);
    QTest::mousePress(cancel, Qt::LeftButton);
    f.services.models[0].offline = true;
    f.services.models[0].phase = OnboardingModel::Phase::reconnecting;
    report();
    QVERIFY(cancel);
    QCOMPARE(button(QStringLiteral("Cancel")), cancel.data());
    QTRY_VERIFY(button(QStringLiteral("Use a Model File…")));
    QVERIFY(texts(step).contains(QStringLiteral("This computer seems to be offline. Waiting for the connection to keep downloading…")));
    QTest::mouseRelease(cancel, Qt::LeftButton);
    QCOMPARE(f.services.cancels, QStringList{QStringLiteral("turbo-q5")});

    f.services.models[0].progress.reset();
    f.services.models[0].offline = false;
    report();
    QTRY_VERIFY(button(QStringLiteral("Download")));
    QPointer<QAbstractButton> useFile = button(QStringLiteral("Use a Model File…"));
    QVERIFY(useFile);
    useFile->setFocus(Qt::TabFocusReason);
    f.services.models[1].downloaded = true;
    report();
    QVERIFY(texts(step).contains(QStringLiteral("Lightweight is already downloaded, so you can also continue.")));
    QVERIFY(useFile);
    QCOMPARE(button(QStringLiteral("Use a Model File…")), useFile.data());
    QVERIFY(useFile->hasFocus());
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
    // A use case too long for one line wraps whole: its row grows instead of cutting it.
    f.services.models[1].useCase = QStringLiteral("A small download for any language, less accurate than the others, "
                                                  "for a computer with little memory to spare.");
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(step).contains(f.services.models[1].useCase));
    QTRY_VERIFY([&] {
        for (ListText *text : step->findChildren<ListText *>())
            if (text->text() == f.services.models[1].useCase && text->isVisible())
                return text->height() >= text->heightForWidth(text->width())
                    && text->heightForWidth(text->width()) > int(QHTextStyle::caption.lineBoxHeight());
        return false;
    }());

    // Assistive technology reads the chosen row as selected, the other not, also after a click
    // on the chosen row; a row is a button to choose by, no switch that is on or off.
    const auto rowStates = [&] {
        QList<QAccessible::State> states;
        for (QAbstractButton *row : step->findChildren<QAbstractButton *>())
            if (row->isVisible() && (row->accessibleName() == QStringLiteral("Balanced") || row->accessibleName() == QStringLiteral("Lightweight")))
                states << QAccessible::queryAccessibleInterface(row)->state();
        return states;
    };
    for (const bool clickedChosen : {false, true}) {
        if (clickedChosen)
            button(QStringLiteral("Balanced"))->click();
        QList<bool> selected;
        for (const QAccessible::State &state : rowStates()) {
            selected << bool(state.selected);
            QVERIFY(!state.checkable);
            QVERIFY(!state.checked);
        }
        QCOMPARE(selected, (QList<bool>{true, false}));
    }

    // The recommended model carries its badge; no other row does.
    const QList<QHBadge *> badges = step->findChildren<QHBadge *>();
    QCOMPARE(badges.size(), 1);
    QCOMPARE(badges.first()->text(), QStringLiteral("Recommended"));
    QVERIFY(button(QStringLiteral("Download Balanced")));
    button(QStringLiteral("Download Balanced"))->click();
    QCOMPARE(f.services.downloads, QStringList{QStringLiteral("turbo-q5")});

    // The store reports progress: Continue opens, other rows wait, Cancel reaches the store.
    f.services.models[0].progress = 0.25;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(button(QStringLiteral("Lightweight")));
    QVERIFY(!button(QStringLiteral("Lightweight"))->isEnabled());
    // A waiting row is drawn out of reach, badge and all, at the kit's disabled opacity; the
    // downloading one stays as it was.
    const auto dimming = [&](const QString &row) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button(row)->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    QCOMPARE(dimming(QStringLiteral("Lightweight")), 0.5);
    QCOMPARE(dimming(QStringLiteral("Balanced")), 1.0);
    // The download's own progress line, 200 to 260 wide, with the phase's caption.
    ModelDownloadProgressView *progress = nullptr;
    QTRY_VERIFY((progress = step->findChild<ModelDownloadProgressView *>()));
    QCOMPARE(progress->progress(), 0.25);
    QVERIFY(!progress->cancelButton());
    QTRY_VERIFY(progress->width() >= 200 && progress->width() <= 260);
    QVERIFY(texts(step).contains(QStringLiteral("You can continue while it downloads.")));
    f.services.models[0].phase = OnboardingModel::Phase::reconnecting;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(step).contains(QStringLiteral("Waiting for the connection to keep downloading…")));
    QVERIFY(!button(QStringLiteral("Use a Model File…")));
    // Offline before the server answered: said at once, with the way on without a connection,
    // while the download waits for one.
    f.services.models[0].offline = true;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(step).contains(
        QStringLiteral("This computer seems to be offline. Waiting for the connection to keep downloading…")));
    QTRY_VERIFY(button(QStringLiteral("Use a Model File…")));
    QVERIFY(step->findChild<ModelDownloadProgressView *>());
    f.services.models[0].offline = false;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(!button(QStringLiteral("Use a Model File…")));
    QTRY_VERIFY(button(QStringLiteral("Cancel")));
    // Each report moves the bar and rewrites the line under it in place, a new phase too: a
    // press on Cancel held across reports ends in a click.
    QPointer<QAbstractButton> cancel = button(QStringLiteral("Cancel"));
    QPointer<ModelDownloadProgressView> bar = step->findChild<ModelDownloadProgressView *>(QStringLiteral("downloadProgress"));
    QVERIFY(bar);
    QTest::mousePress(cancel, Qt::LeftButton);
    using Phase = OnboardingModel::Phase;
    const std::pair<double, Phase> reports[] = {{0.3, Phase::reconnecting}, {0.32, Phase::resuming}, {0.35, Phase::resuming}};
    for (const auto &[reported, phase] : reports) {
        f.services.models[0].progress = reported;
        f.services.models[0].phase = phase;
        Q_EMIT f.services.readinessChanged();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(cancel && bar);
        QCOMPARE(bar->progress(), reported);
        QVERIFY(texts(step).contains(OnboardingSpeechModelView::downloadingCaption(phase)));
    }
    QTest::mouseRelease(cancel, Qt::LeftButton);
    QCOMPARE(f.services.cancels, QStringList{QStringLiteral("turbo-q5")});

    // Done: "… is ready." and the other model may be chosen again.
    f.services.models[0].progress.reset();
    f.services.models[0].downloaded = true;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(step).contains(QStringLiteral("Balanced is ready.")));
    // The ready line is the kit's label: its check and its words in the success text colour.
    QHLabel *readyLine = nullptr;
    for (QHLabel *label : step->findChildren<QHLabel *>())
        if (label->title() == QStringLiteral("Balanced is ready.") && label->isVisible())
            readyLine = label;
    QVERIFY(readyLine);
    QCOMPARE(readyLine->icon(), QHIconName::check);
    QCOMPARE(&readyLine->color(), &QHColor::successText);
    QTRY_VERIFY(button(QStringLiteral("Lightweight")) && button(QStringLiteral("Lightweight"))->isEnabled());
    QCOMPARE(dimming(QStringLiteral("Lightweight")), 1.0);
    button(QStringLiteral("Lightweight"))->click();
    QCOMPARE(step->chosen(), QStringLiteral("base"));
    QTRY_VERIFY(texts(step).contains(QStringLiteral("Balanced is already downloaded, so you can also continue.")));
    // With two on the computer the caption names the one dictation uses, not the first listed.
    OnboardingModel own = model(QStringLiteral("mine"), QStringLiteral("My Model"), QStringLiteral("1 GB"));
    own.downloaded = true;
    own.selected = true;
    f.services.models.append(own);
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(step).contains(QStringLiteral("My Model is already downloaded, so you can also continue.")));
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
    // The hint is led by the settings icon: its column is drawn on. It is the kit's label, in the
    // secondary caption colour.
    auto *hint = view.stepView()->findChild<QWidget *>(QStringLiteral("languagesHint"));
    QVERIFY(hint);
    QCOMPARE(hint->accessibleName(), QStringLiteral("You can change them anytime in Settings."));
    auto *label = qobject_cast<QHLabel *>(hint);
    QVERIFY(label);
    QCOMPARE(label->icon(), QHIconName::settings);
    QCOMPARE(&label->color(), &QHColor::neutral500);
    const QImage picture = hint->grab().toImage();
    QSet<QRgb> iconColumn;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 14 * picture.devicePixelRatio(); ++x)
            iconColumn.insert(picture.pixel(x, y));
    QVERIFY(iconColumn.size() > 1);

    // Ticking Spanish and unticking English is saved at once, and the practice reads Spanish.
    list->rowFor(QStringLiteral("es"))->click();
    list->rowFor(QStringLiteral("en"))->click();
    QCOMPARE(f.services.languages, QSet<QString>{QStringLiteral("es")});
    // German added elsewhere (the tray's menu) shows in the list; the next tick keeps it.
    f.services.languages = {QStringLiteral("es"), QStringLiteral("de")};
    Q_EMIT f.services.selectedLanguagesChanged();
    QVERIFY(list->rowFor(QStringLiteral("de"))->isSelected());
    list->rowFor(QStringLiteral("fr"))->click();
    QCOMPARE(f.services.languages, (QSet<QString>{QStringLiteral("es"), QStringLiteral("de"), QStringLiteral("fr")}));
    list->rowFor(QStringLiteral("fr"))->click();
    f.services.languages = {QStringLiteral("es")};
    Q_EMIT f.services.selectedLanguagesChanged();
    f.flow->goTo(S::Practice, true);
    QTRY_VERIFY(texts(view.stepView()).contains(practiceSampleText(PracticeExercise::Message, true)));
    // English alone chosen elsewhere while the exercise shows: the sample follows at once.
    f.services.languages = {QStringLiteral("en")};
    Q_EMIT f.services.selectedLanguagesChanged();
    QVERIFY(visibleTexts(view.stepView()).contains(practiceSampleText(PracticeExercise::Message, false)));
    QVERIFY(!visibleTexts(view.stepView()).contains(practiceSampleText(PracticeExercise::Message, true)));
    // A change elsewhere that leaves the sample's language as it was tells a reader nothing.
    auto *sample = view.stepView()->findChild<ListText *>(QStringLiteral("practiceSample"));
    QVERIFY(sample);
    test::AccessibilityEvents events;
    f.services.languages = {QStringLiteral("en"), QStringLiteral("de")};
    Q_EMIT f.services.selectedLanguagesChanged();
    QCOMPARE(sample->text(), practiceSampleText(PracticeExercise::Message, false));
    QCOMPARE(events.objects(QAccessible::NameChanged).count(sample), 0);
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
    QVERIFY(!visibleTexts(f.view->stepView()).contains(waiting));

    // With the settings' key menu in place of the name: a key chosen there brings the test row.
    f.services.pickers = true;
    f.flow->goTo(S::Languages, false);
    f.flow->goTo(S::DictationKey, true);
    QTRY_VERIFY(f.view->stepView()->findChild<QWidget *>(QStringLiteral("keyPicker")));
    QVERIFY(!texts(f.view->stepView()).contains(QStringLiteral("None")));
    QVERIFY(!visibleTexts(f.view->stepView()).contains(waiting));
    f.services.key = QStringLiteral("Right Alt");
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(visibleTexts(f.view->stepView()).contains(
        QStringLiteral("Quillhaven detects your key. Here, pressing it won’t start a dictation.")));

    // The microphone step: the menu's card, the level test's words and the advice.
    f.flow->goTo(S::Microphone, false);
    QTRY_VERIFY(f.view->stepView()->findChild<QWidget *>(QStringLiteral("microphonePicker")));
    QVERIFY(texts(f.view->stepView()).contains(QStringLiteral("Built-in and wired microphones understand you best.")));
}


// The key test answers a press outside the focus (which stays on the key menu or wherever the
// user left it): its second line is heard once, at the first press; the first line, shown with
// the step, and later presses say nothing.
void tst_OnboardingContainer::keyTestRowIsHeardWhenTheKeyIsFirstDetected()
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
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    const QString waiting = QStringLiteral("Press your key now. Does it light up on the right?");
    const QString detected = QStringLiteral("Quillhaven detects your key. Here, pressing it won’t start a dictation.");
    QTRY_VERIFY(visibleTexts(f.view->stepView()).contains(waiting));
    QSignalSpy said(QHAnnouncer::of(f.view->stepView()->window()), &QHAnnouncer::announced);
    QCoreApplication::processEvents();
    test.setPressCount(1);
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.last().first().toString(), detected);
    ListText *words = nullptr;
    for (ListText *text : f.view->stepView()->findChildren<ListText *>())
        if (text->text() == detected)
            words = text;
    QVERIFY(words);
    // Later presses leave the words as they are: nothing is told again, not even as a new name.
    test::AccessibilityEvents events;
    test.setPressCount(2);
    test.setPressCount(3);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(said.size(), 1);
    QCOMPARE(events.objects(QAccessible::NameChanged).count(words), 0);
}

// The key test's words turn to the detection with the row's short spring: the new words fade in
// instead of standing there at once; later presses leave them be.
void tst_OnboardingContainer::keyTestRowTurnsWithAFade()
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
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    const QString detected = QStringLiteral("Quillhaven detects your key. Here, pressing it won’t start a dictation.");
    QTRY_VERIFY(visibleTexts(f.view->stepView()).contains(QStringLiteral("Press your key now. Does it light up on the right?")));
    test.setPressCount(1);
    ListText *line = nullptr;
    for (auto *text : f.view->stepView()->findChildren<ListText *>())
        if (text->text() == detected)
            line = text;
    QVERIFY(line);
    QVERIFY(line->opacity() < 0.5);
    f.clock.advance(std::chrono::seconds(1));
    QTRY_COMPARE(line->opacity(), 1.0);
    test.setPressCount(2);
    QCoreApplication::processEvents();
    QCOMPARE(line->opacity(), 1.0);
}

// The notice follows the microphone test: none while it listens, the no-device, no-signal and
// unavailable ones as the test finds them, gone again once sound comes.
void tst_OnboardingContainer::microphoneNoticeFollowsTheTest()
{
    Fixture f;
    f.flow = std::make_unique<OnboardingFlow>(f.defaults, f.services, f.clock, S::Microphone);
    auto owned = std::make_unique<FakeRecorder>();
    FakeRecorder *recorder = owned.get();
    MicrophoneLevelMonitor monitor(std::move(owned));
    std::unique_ptr<QWidget> view(OnboardingStepViews::make(S::Microphone, *f.flow, QString(), false, nullptr, &monitor));
    view->resize(577, 700);
    view->show();
    const auto notices = [&] {
        QStringList out;
        for (const QString &text : visibleTexts(view.get()))
            if (text.endsWith(QLatin1String("choose another one.")) || text.startsWith(QLatin1String("No microphone"))
                || text.startsWith(QLatin1String("Bluetooth")))
                out << text;
        return out;
    };
    QCOMPARE(notices(), QStringList());
    monitor.start(0, MicrophonePermission::Authorized);
    QCOMPARE(notices(), QStringList{QStringLiteral("No microphone is connected. Connect one, or use the computer’s own.")});
    monitor.start(3, MicrophonePermission::Authorized);
    QTRY_COMPARE(monitor.state(), MicrophoneLevelMonitor::State::Listening);
    QCOMPARE(notices(), QStringList());
    for (int i = 0; i < 12; ++i) // 3 s of silence
        recorder->deliver(std::vector<float>(4096, 0.0f));
    QTRY_COMPARE(notices(), QStringList{QStringLiteral("Nothing is coming from this microphone. Check that it isn’t muted, or choose another one.")});
    recorder->deliver(std::vector<float>(4096, 0.3f));
    QTRY_COMPARE(notices(), QStringList());

    // A Bluetooth microphone that works is warned about while the bars move and after the test;
    // a problem with it says what is wrong instead.
    const QString bluetooth = QStringLiteral("Bluetooth microphones cut the first words and sound worse. If you can, use the computer’s own or a wired one.");
    f.services.bluetooth = true;
    Q_EMIT f.services.microphoneChanged();
    QCOMPARE(notices(), QStringList{bluetooth});
    monitor.start(0, MicrophonePermission::Authorized);
    QCOMPARE(notices(), QStringList{QStringLiteral("No microphone is connected. Connect one, or use the computer’s own.")});
    monitor.start(3, MicrophonePermission::Authorized);
    QTRY_COMPARE(monitor.state(), MicrophoneLevelMonitor::State::Listening);
    QCOMPARE(notices(), QStringList{bluetooth});
    monitor.stop();
    f.services.bluetooth = false;
    Q_EMIT f.services.microphoneChanged();
    QCOMPARE(notices(), QStringList());
}

// At the step column's width the longest notice takes two lines: the notice is as tall as both
// with its padding, in a view with height to spare, and no taller.
void tst_OnboardingContainer::microphoneNoticeKeepsItsWrappedText()
{
    Fixture f;
    f.flow = std::make_unique<OnboardingFlow>(f.defaults, f.services, f.clock, S::Microphone);
    MicrophoneLevelMonitor monitor(std::make_unique<FakeRecorder>());
    monitor.start(1, MicrophonePermission::Denied);
    std::unique_ptr<QWidget> view(OnboardingStepViews::make(S::Microphone, *f.flow, QString(), false, nullptr, &monitor));
    const int column = OnboardingContainerView::columnWidth - 2 * 104;
    view->resize(column, 700);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    ListText *text = nullptr;
    for (auto *candidate : view->findChildren<ListText *>())
        if (candidate->text().contains(QLatin1String("sound server")))
            text = candidate;
    QVERIFY(text);
    QVERIFY(text->heightForWidth(text->width()) > text->minimumSizeHint().height()); // wrapped
    QCOMPARE(text->height(), text->heightForWidth(text->width()));
    QCOMPARE(text->parentWidget()->height(), text->height() + 20);
}

// While the test cannot reach the sound server the step offers the desktop's sound settings
// under its notice; once the microphone is heard the button goes, and the keyboard on it moves on.
void tst_OnboardingContainer::microphoneStepOpensTheSoundSettings()
{
    Fixture f;
    MicrophoneLevelMonitor monitor(std::make_unique<FakeRecorder>());
    OnboardingContainerView &view = f.make(S::Microphone);
    view.setSceneInputsSource([&monitor] {
        OnboardingSceneInputs inputs;
        inputs.microphone = &monitor;
        return inputs;
    });
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto open = [&]() -> QHButton * {
        for (QHButton *b : view.stepView()->findChildren<QHButton *>())
            if (b->text() == QStringLiteral("Open Settings…") && b->isVisibleTo(&view))
                return b;
        return nullptr;
    };
    QVERIFY(!open());
    monitor.start(1, MicrophonePermission::Denied);
    QVERIFY(open());
    open()->click();
    QCOMPARE(f.services.microphoneSettingsCalls, 1);
    QPointer<QHButton> button = open();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    button->setFocus();
    QVERIFY(button->hasFocus());
    monitor.start(3, MicrophonePermission::Authorized);
    QTRY_COMPARE(monitor.state(), MicrophoneLevelMonitor::State::Listening);
    QVERIFY(!open());
    QVERIFY(view.focusWidget() && view.focusWidget() != button);
}

using StatusKind = OnboardingDownloadStatus::Kind;
Q_DECLARE_METATYPE(QList<qh::OnboardingModel>)

void tst_OnboardingContainer::downloadStatus_data()
{
    QTest::addColumn<QList<OnboardingModel>>("models");
    QTest::addColumn<StatusKind>("kind");
    QTest::addColumn<QString>("model");
    const OnboardingModel light = model(QStringLiteral("light"), QStringLiteral("Lightweight"), QStringLiteral("77 MB"));
    const OnboardingModel balanced = model(QStringLiteral("bal"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
    const OnboardingModel accurate = model(QStringLiteral("acc"), QStringLiteral("Most Accurate"), QStringLiteral("1.5 GB"));
    OnboardingModel lightDone = light;
    lightDone.downloaded = true;
    OnboardingModel accurateFailed = accurate;
    accurateFailed.failure = QStringLiteral("The download failed.");
    OnboardingModel balancedRunning = balanced;
    balancedRunning.progress = 0.5;
    OnboardingModel accurateRunning = accurate;
    accurateRunning.progress = 0.1;

    QTest::newRow("a downloaded model: nothing, though the recommended one is missing")
        << QList{lightDone, balanced, accurate} << StatusKind::nothing << QString();
    QTest::newRow("nothing there: the recommended one is offered")
        << QList{light, balanced, accurate} << StatusKind::needsAttention << QStringLiteral("bal");
    QTest::newRow("a failure comes before the recommended model")
        << QList{light, balanced, accurateFailed} << StatusKind::needsAttention << QStringLiteral("acc");
    QTest::newRow("a running download wins, the first in list order")
        << QList{lightDone, accurateRunning, balancedRunning} << StatusKind::downloading << QStringLiteral("acc");
    QTest::newRow("neither failed nor recommended: nothing") << QList{light, accurate} << StatusKind::nothing << QString();
    QTest::newRow("no models") << QList<OnboardingModel>{} << StatusKind::nothing << QString();
}

void tst_OnboardingContainer::downloadStatus()
{
    QFETCH(QList<OnboardingModel>, models);
    QFETCH(StatusKind, kind);
    QFETCH(QString, model);
    const auto content = OnboardingDownloadStatus::contentFor(models);
    QCOMPARE(content.kind, kind);
    if (kind != StatusKind::nothing)
        QCOMPARE(content.model.name, model);
}

void tst_OnboardingContainer::downloadStatusTexts()
{
    using P = OnboardingModel::Phase;
    const QString name = QStringLiteral("Balanced");
    QCOMPARE(OnboardingDownloadStatus::statusText(name, P::downloading),
             QStringLiteral("Downloading Balanced. You can keep going meanwhile."));
    QCOMPARE(OnboardingDownloadStatus::statusText(name, P::resuming), QStringLiteral("Downloading Balanced, from where it stopped."));
    QCOMPARE(OnboardingDownloadStatus::statusText(name, P::reconnecting),
             QStringLiteral("Waiting for the connection to keep downloading Balanced\u2026"));
    // A file of the user's being copied in downloads nothing, on the model step or another.
    QCOMPARE(OnboardingDownloadStatus::statusText(name, P::downloading, true), QStringLiteral("Importing the model\u2026"));
    OnboardingModel copying;
    copying.displayName = name;
    copying.progress = 0.4;
    copying.copying = true;
    QCOMPARE(OnboardingSpeechModelView::downloadingWords(copying), QStringLiteral("Importing the model\u2026"));
}

// The ready step's model row: the offer with its size, Try Again after a failure, then the
// running download's line; the block follows the store without a step change.
void tst_OnboardingContainer::readyStepOffersTheDownload()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("bal"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true)};
    f.services.ready.permissionsGranted = true;
    f.services.ready.dictationKeyReady = true;
    OnboardingContainerView &view = f.make(S::Ready);
    auto *status = view.findChild<OnboardingDownloadStatus *>();
    QVERIFY(status);
    // What the block says as it changes is heard; the offer it shows with the step is not.
    QSignalSpy said(QHAnnouncer::of(status->window()), &QHAnnouncer::announced);
    QCOMPARE(status->kind(), StatusKind::needsAttention);
    QVERIFY(texts(status).contains(QStringLiteral("Downloads 547 MB.")));
    auto *button = status->findChild<QHButton *>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Download Balanced"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.services.downloads, QStringList{QStringLiteral("bal")});

    f.services.models.first().failure = QStringLiteral("The download failed.");
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(texts(status).contains(QStringLiteral("The download failed.")));
    QTRY_COMPARE(status->findChild<QHButton *>()->text(), QStringLiteral("Try Again"));
    // The reason is the kit's warning label, wrapping with its mark by the first line.
    auto *reason = status->findChild<QHLabel *>();
    QVERIFY(reason);
    QCOMPARE(reason->title(), QStringLiteral("The download failed."));
    QCOMPARE(reason->icon(), QHIconName::triangleAlert);
    QVERIFY(reason->wraps());
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.last().first().toString(), QStringLiteral("The download failed."));

    f.services.models.first().failure.reset();
    f.services.models.first().progress = 0.25;
    f.services.models.first().phase = OnboardingModel::Phase::reconnecting;
    Q_EMIT f.services.readinessChanged();
    QCOMPARE(status->kind(), StatusKind::downloading);
    QTRY_VERIFY(!status->findChild<QHButton *>());
    QVERIFY(texts(status).contains(QStringLiteral("Waiting for the connection to keep downloading Balanced\u2026")));
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.last().first().toString(), QStringLiteral("Waiting for the connection to keep downloading Balanced\u2026"));
    f.services.models.first().progress = 0.5;
    Q_EMIT f.services.readinessChanged();
    QCOMPARE(said.size(), 2); // a running figure is not read at each step

    f.services.models.first().progress.reset();
    f.services.models.first().downloaded = true;
    Q_EMIT f.services.readinessChanged();
    QCOMPARE(status->kind(), StatusKind::nothing);
    QVERIFY(status->isHidden());
}

// Tab takes the ready step as it reads: the model's offer, then open at login below it, also
// once the offer turned into Try Again.
void tst_OnboardingContainer::readyStepTabsAsItReads()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("bal"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true)};
    f.services.ready.permissionsGranted = true;
    f.services.ready.dictationKeyReady = true;
    OnboardingContainerView &view = f.make(S::Ready);
    auto *status = view.findChild<OnboardingDownloadStatus *>();
    auto *login = view.stepView()->findChild<QHSwitch *>();
    QVERIFY(status && login);
    const auto tabbedBefore = [&](QWidget *first, QWidget *second) {
        QWidget *window = first->window();
        for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
            if (w == first)
                return true;
            if (w == second)
                return false;
        }
        return false;
    };
    QVERIFY(status->findChild<QHButton *>());
    QVERIFY(tabbedBefore(status->findChild<QHButton *>(), login));
    f.services.models.first().failure = QStringLiteral("The download failed.");
    Q_EMIT f.services.readinessChanged();
    QTRY_COMPARE(status->findChild<QHButton *>()->text(), QStringLiteral("Try Again"));
    QVERIFY(tabbedBefore(status->findChild<QHButton *>(), login));
}

// A download that ends while another item is still open ("Almost Ready" stays) takes its row
// away without a step change.
void tst_OnboardingContainer::readyStepDropsTheModelOnceItArrives()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("bal"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true)};
    f.services.ready.isDownloadingModel = true;
    f.services.ready.dictationKeyReady = true;
    OnboardingContainerView &view = f.make(S::Ready);
    QVERIFY(texts(view.stepView()).contains(QStringLiteral("Speech model")));
    QVERIFY(texts(view.stepView()).contains(QStringLiteral("Permissions")));
    f.services.ready.isDownloadingModel = false;
    f.services.ready.hasSpeechModel = true;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(!visibleTexts(view.stepView()).contains(QStringLiteral("Speech model")));
    QVERIFY(visibleTexts(view.stepView()).contains(QStringLiteral("Permissions")));
    QVERIFY(visibleTexts(view.stepView()).contains(QStringLiteral("Almost Ready")));
}

// The ready step's heading and rows by what is still open: the pending rows in their order, or,
// with nothing open, what Quillhaven does now.
void tst_OnboardingContainer::readyStepReadsWhatIsOpen_data()
{
    QTest::addColumn<OnboardingReadiness>("ready");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    const QString anyApp = QStringLiteral("Mail, Slack, Notes, your browser or your terminal: the text lands where you’re typing.");
    const QString tour = QStringLiteral("Next, see where your transcripts appear and where to change settings.");
    const QString permissions = QStringLiteral("Allow the microphone, Accessibility, and pasting in Settings › General.");
    const QString key = QStringLiteral("Finish setting up your key in Settings › General.");
    QTest::newRow("all set") << OnboardingReadiness{true, false, true, true, true}
                             << QStringList{QStringLiteral("You’re All Set"),
                                            QStringLiteral("Go to any app, hold your dictation key and start talking."),
                                            QStringLiteral("Any app"), anyApp, QStringLiteral("A short guided tour"), tour}
                             << QStringList{QStringLiteral("Permissions"), QStringLiteral("Dictation key")};
    QTest::newRow("permissions and key open") << OnboardingReadiness{true, false, false, false, true}
                                              << QStringList{QStringLiteral("Almost Ready"),
                                                             QStringLiteral("Finish these anytime. Home shows what’s left."),
                                                             QStringLiteral("Permissions"), permissions,
                                                             QStringLiteral("Dictation key"), key}
                                              << QStringList{QStringLiteral("Any app"), QStringLiteral("Speech model")};
}

void tst_OnboardingContainer::readyStepReadsWhatIsOpen()
{
    QFETCH(OnboardingReadiness, ready);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    Fixture f;
    f.services.ready = ready;
    OnboardingContainerView &view = f.make(S::Ready);
    const QStringList seen = visibleTexts(&view);
    for (const QString &text : shown)
        QVERIFY2(seen.contains(text), qPrintable(text));
    for (const QString &text : absent)
        QVERIFY2(!seen.contains(text), qPrintable(text));
}

// With every permission there the step thanks the user, and says what Quillhaven can now do.
void tst_OnboardingContainer::permissionsTitleThanksOnceAllowed()
{
    Fixture f;
    f.services.permissions = {true, true, true, {}};
    f.services.ready.permissionsGranted = true;
    OnboardingContainerView &view = f.make(S::Permissions);
    QCOMPARE(OnboardingStepViews::title(S::Permissions, *f.flow), QStringLiteral("Thanks for Trusting Us"));
    QVERIFY(texts(&view).contains(QStringLiteral("Thanks for Trusting Us")));
    QVERIFY(texts(&view).contains(QStringLiteral("Quillhaven can hear you and type for you. Your audio stays on this computer.")));
    // Its wrapped title and subtitle keep all their lines (the heading is measured at the 360
    // it gets, not at the column's width).
    QCoreApplication::processEvents();
    for (auto *t : view.stepView()->findChildren<ListText *>())
        QVERIFY2(t->height() >= t->heightForWidth(t->width()), qPrintable(t->text()));
    f.services.ready.permissionsGranted = false;
    QCOMPARE(OnboardingStepViews::title(S::Permissions, *f.flow), QStringLiteral("Allow Access"));
}

// A help hint that comes under the row still current (assistive technologies refused) fades in
// as a change of row does, rather than appearing at once.
void tst_OnboardingContainer::aHelpHintFadesIn()
{
    Fixture f;
    f.services.permissions = {true, false, false, {}};
    f.services.accessibilityAccepts = false;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!rows->frame()->isReplacing());
    QHButton *allow = rows->findChild<QHButton *>();
    QVERIFY(allow);
    allow->click();
    QVERIFY(texts(rows).join(QLatin1Char('|')).contains(QStringLiteral("Turn on assistive technologies")));
    QVERIFY(rows->frame()->isReplacing());
    f.clock.advance(std::chrono::seconds(2));
    QTRY_VERIFY(!rows->frame()->isReplacing());
}

// The optional Screen Recording card stands 6 px further from the rows than they stand from
// each other.
void tst_OnboardingContainer::theOptionalCardStandsApart()
{
    Fixture f;
    f.services.permissions = {true, true, true, {}};
    f.services.screenRecording = true;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    QList<PermissionRowCard *> cards = rows->findChildren<PermissionRowCard *>();
    QCOMPARE(cards.size(), 3);
    QWidget *optional = nullptr;
    for (QWidget *w : rows->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("Screen Recording (Optional)") && !qobject_cast<PermissionRowCard *>(w))
            optional = w;
    QVERIFY(optional);
    const auto top = [rows](QWidget *w) { return w->mapTo(rows, QPoint()).y(); };
    const auto bottom = [rows](QWidget *w) { return w->mapTo(rows, QPoint(0, w->height())).y(); };
    QCOMPARE(top(cards.at(1)) - bottom(cards.at(0)), 8);
    QCOMPARE(top(optional) - bottom(cards.at(2)), 14);
}

// The flexible space before the card's "Allowed" mark has the row's 12 points on both sides of
// its own 8: the texts wrap 32 points short of the mark, not 20.
void tst_OnboardingContainer::theOptionalCardKeepsItsTextsClearOfTheMark()
{
    Fixture f;
    f.services.permissions = {true, true, true, {}};
    f.services.screenRecording = true;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    ListText *detail = nullptr;
    for (ListText *text : rows->findChildren<ListText *>())
        if (text->text().startsWith(QStringLiteral("So AI Enhancement")) && text->isVisibleTo(rows))
            detail = text;
    QVERIFY(detail);
    auto *mark = detail->parentWidget()->findChild<OnboardingGrantedLabel *>();
    QVERIFY(mark);
    const int textEnd = detail->mapTo(rows, QPoint(detail->width(), 0)).x();
    QCOMPARE(mark->mapTo(rows, QPoint()).x() - textEnd, 32);
}

namespace {
// Answers an onboarding text asked under a key with that key; leaves the others untranslated.
class OnboardingKeyEcho final : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *, const char *key, int) const override
    {
        if (qstrcmp(context, "Onboarding") != 0 || !key || !*key)
            return {};
        return QString::fromUtf8(key);
    }
};
} // namespace

// The serif title has a key of its own, so that its translation (two short lines) is kept apart
// from any other text with the same words; untranslated, it reads as written.
void tst_OnboardingContainer::welcomeTitleIsLookedUpUnderItsKey()
{
    Fixture f;
    f.make(S::Welcome);
    QCOMPARE(OnboardingStepViews::title(S::Welcome, *f.flow), QStringLiteral("Talk,\ndon’t type."));
    OnboardingKeyEcho echo;
    QCoreApplication::installTranslator(&echo);
    const QString asked = OnboardingStepViews::title(S::Welcome, *f.flow);
    QCoreApplication::removeTranslator(&echo);
    QCOMPARE(asked, QStringLiteral("onboarding.welcome.title"));
}

// The practice steps' texts have keys of their own: the intro's "Hold to talk" and "Tap for
// hands-free" are also the key step's rows, with other details, which a language may need to put
// apart; untranslated, each reads as written.
void tst_OnboardingContainer::practiceTextsAreLookedUpUnderTheirKeys_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("intro") << int(S::PracticeIntro) << QStringLiteral("onboarding.practiceIntro.title") << QString()
                           << QStringList{"onboarding.practiceIntro.hold", "onboarding.practiceIntro.holdDetail",
                                          "onboarding.practiceIntro.handsFree", "onboarding.practiceIntro.handsFreeDetail",
                                          "onboarding.practiceIntro.paste", "onboarding.practiceIntro.pasteDetail"};
    QTest::newRow("message") << int(S::Practice) << QStringLiteral("onboarding.practice.message.title")
                             << QStringLiteral("onboarding.practice.message.subtitle") << QStringList{};
    QTest::newRow("email") << int(S::PracticeEmail) << QStringLiteral("onboarding.practice.email.title")
                           << QStringLiteral("onboarding.practice.email.subtitle") << QStringList{};
    QTest::newRow("list") << int(S::PracticeList) << QStringLiteral("onboarding.practice.list.title")
                          << QStringLiteral("onboarding.practice.list.subtitle") << QStringList{};
}

void tst_OnboardingContainer::practiceTextsAreLookedUpUnderTheirKeys()
{
    QFETCH(int, step);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QStringList, rows);
    Fixture f;
    f.make(S(step));
    const QString english = OnboardingStepViews::title(S(step), *f.flow);
    OnboardingKeyEcho echo;
    QCoreApplication::installTranslator(&echo);
    const QString askedTitle = OnboardingStepViews::title(S(step), *f.flow);
    const QString askedSubtitle = OnboardingStepViews::subtitle(S(step), *f.flow, QString());
    QStringList askedRows;
    {
        std::unique_ptr<QWidget> shown(OnboardingStepViews::make(S(step), *f.flow, QString(), false, nullptr, nullptr));
        for (OnboardingFeatureRow *row : shown->findChildren<OnboardingFeatureRow *>())
            askedRows << row->accessibleName() << row->accessibleDescription();
    }
    QCoreApplication::removeTranslator(&echo);
    QCOMPARE(askedTitle, title);
    if (!subtitle.isEmpty())
        QCOMPARE(askedSubtitle, subtitle);
    QCOMPARE(askedRows, rows);
    QVERIFY(!english.startsWith(QStringLiteral("onboarding.")));
}

// The welcome step's three features, in their order, each heard as its title with its detail.
void tst_OnboardingContainer::welcomeNamesItsThreeFeaturesInOrder()
{
    Fixture f;
    OnboardingContainerView &view = f.make(S::Welcome);
    QList<QPair<QString, QString>> heard;
    for (OnboardingFeatureRow *row : view.stepView()->findChildren<OnboardingFeatureRow *>()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
        QVERIFY(face);
        heard.append({face->text(QAccessible::Name), face->text(QAccessible::Description)});
    }
    QCOMPARE(heard.size(), 3);
    QCOMPARE(heard.at(0), qMakePair(QStringLiteral("Private & Local"), QStringLiteral("Your audio never leaves your computer.")));
    QCOMPARE(heard.at(1), qMakePair(QStringLiteral("One Key, Any App"),
                                    QStringLiteral("Hold your dictation key to talk, and the text is pasted where you’re typing.")));
    QCOMPARE(heard.at(2).first, QStringLiteral("AI Enhancement"));
    // Only the text leaves the computer, never the audio.
    QVERIFY(heard.at(2).second.contains(QStringLiteral("never your audio")));
}

// "Use a Model File…" shows while nothing downloads; the imported model becomes the choice, a
// refused file shows why, a cancelled dialog changes nothing.
void tst_OnboardingContainer::modelStepImportsAModelFile()
{
    Fixture f;
    f.services.models = {model(QStringLiteral("bal"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true)};
    OnboardingContainerView &view = f.make(S::SpeechModel);
    auto *step = view.stepView()->findChild<OnboardingSpeechModelView *>();
    QVERIFY(step);
    // Rebuilt rows go on a later turn: the button is the one shown.
    const auto useFile = [step]() -> QHButton * {
        for (QHButton *b : step->findChildren<QHButton *>(QStringLiteral("useModelFile")))
            if (b->isVisibleTo(step))
                return b;
        return nullptr;
    };
    QTRY_VERIFY(useFile());

    f.services.imports = {std::nullopt};
    useFile()->click();
    QCOMPARE(step->chosen(), QStringLiteral("bal"));
    f.services.imports = {OnboardingModelImport{std::nullopt, QStringLiteral("“notes.bin” is not a Whisper model.")}};
    useFile()->click();
    QTRY_VERIFY(visibleTexts(step).contains(QStringLiteral("“notes.bin” is not a Whisper model.")));

    OnboardingModel mine = model(QStringLiteral("mine"), QStringLiteral("mine"), QStringLiteral("80 MB"));
    mine.useCase.clear();
    mine.builtIn = false;
    mine.downloaded = true;
    f.services.models << mine;
    f.services.imports = {OnboardingModelImport{QStringLiteral("mine"), {}}};
    useFile()->click();
    QCOMPARE(step->chosen(), QStringLiteral("mine"));
    QTRY_VERIFY(visibleTexts(step).contains(QStringLiteral("mine is ready.")));
    QVERIFY(!visibleTexts(step).contains(QStringLiteral("“notes.bin” is not a Whisper model.")));
    // The imported model is the one in use, but the list offers the catalogue's downloads alone.
    QStringList rows;
    for (QAbstractButton *row : step->findChildren<QAbstractButton *>())
        if (!row->property("modelName").toString().isEmpty() && row->isVisibleTo(step))
            rows << row->property("modelName").toString();
    QCOMPARE(rows, QStringList{QStringLiteral("bal")});
    QVERIFY(!visibleTexts(step).contains(QStringLiteral("A Whisper model you imported.")));

    // While a download runs there is nothing to import into.
    f.services.models.first().progress = 0.5;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(!useFile());
}

void tst_OnboardingContainer::practiceStartStop_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("processing");
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<bool>("hasModel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    // "blocker", "download" or empty: what explains a refused start.
    QTest::addColumn<QString>("problem");
    const QString none;
    const QString noModel = QStringLiteral("No speech model is selected.");
    QTest::newRow("ready") << false << false << none << true << "Start" << true << none;
    QTest::newRow("recording") << true << false << none << true << "Stop" << true << none;
    QTest::newRow("transcribing") << false << true << none << true << "Start" << false << none;
    QTest::newRow("refused with a model on disk") << false << false << noModel << true << "Start" << false << "blocker";
    QTest::newRow("refused without a model") << false << false << noModel << false << "Start" << false << "download";
}

void tst_OnboardingContainer::practiceStartStop()
{
    QFETCH(bool, recording);
    QFETCH(bool, processing);
    QFETCH(QString, blocker);
    QFETCH(bool, hasModel);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    QFETCH(QString, problem);
    Fixture f;
    f.services.ready.hasSpeechModel = hasModel;
    f.services.models = {model(QStringLiteral("base"), QStringLiteral("Base"), QStringLiteral("142 MB"), true)};
    OnboardingContainerView &view = f.make(S::PracticeEmail);
    auto *toggle = view.stepView()->findChild<QHButton *>(QStringLiteral("practiceToggle"));
    QVERIFY(toggle);
    // The step follows the dictation in place; the button's new words are told to a reader once
    // (not the old ones again as well).
    {
        const QString before = toggle->text();
        test::AccessibilityEvents told;
        f.services.dictating = {recording, processing, blocker.isEmpty() ? std::nullopt : std::optional(blocker)};
        Q_EMIT f.services.dictationChanged();
        QCOMPARE(told.objects(QAccessible::NameChanged).count(toggle), before == title ? 0 : 1);
    }
    // The scene says so too: "Listening…" and its pill lit while the dictation records.
    QCOMPARE(view.scenePanel()->inputs().isListening, recording);
    QCOMPARE(toggle->text(), title);
    QCOMPARE(toggle->leadingIcon(), std::optional(recording ? QHIconName::square : QHIconName::mic));
    QCOMPARE(toggle->isEnabled(), enabled);
    auto *text = view.stepView()->findChild<ListText *>(QStringLiteral("practiceStartProblem"));
    auto *download = view.stepView()->findChild<OnboardingDownloadStatus *>();
    QVERIFY(text && download);
    QCOMPARE(text->isVisibleTo(view.stepView()), problem == QLatin1String("blocker"));
    if (problem == QLatin1String("blocker"))
        QCOMPARE(text->text(), blocker);
    QCOMPARE(download->isVisibleTo(view.stepView()), problem == QLatin1String("download"));
    {
        // The same state told again renames nothing: a reader would speak the button again.
        test::AccessibilityEvents told;
        Q_EMIT f.services.dictationChanged();
        Q_EMIT f.services.readinessChanged();
        QVERIFY(!told.objects(QAccessible::NameChanged).contains(toggle));
        QVERIFY(!told.objects(QAccessible::NameChanged).contains(text));
    }
    if (enabled) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(f.services.toggles, 1);
    }
}

void tst_OnboardingContainer::practiceSampleHintAndSpeedCard()
{
    Fixture f;
    f.services.ready.hasSpeechModel = true;
    f.flow = std::make_unique<OnboardingFlow>(f.defaults, f.services, f.clock, S::Practice);
    f.view = std::make_unique<OnboardingContainerView>(*f.flow, f.clock);
    f.view->setSceneInputsSource([] {
        OnboardingSceneInputs inputs;
        inputs.keyLabel = QStringLiteral("Right Ctrl");
        return inputs;
    });
    f.view->show();
    QWidget *step = f.view->stepView();
    QVERIFY(texts(step).contains(QStringLiteral("Say:")));
    auto *sample = step->findChild<ListText *>(QStringLiteral("practiceSample"));
    QVERIFY(sample);
    QVERIFY(sample->style().spec.italic);
    QCOMPARE(sample->style().spec.weight, 550.0);
    auto *hint = step->findChild<ListText *>(QStringLiteral("practiceHint"));
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("or hold Right Ctrl while you speak"));

    // The list's result brings the speed card, entering from 90 % and transparent; the
    // message step shows none, though the speed already counts the list.
    const PracticeDictationResult list{QStringLiteral("For tomorrow the slides the signed contract and two chargers"), {}, 4, 4};
    f.flow->goTo(S::PracticeList, true);
    QVERIFY(!f.view->stepView()->findChild<OnboardingSpeedCard *>());
    f.flow->practice().record(list);
    auto *card = f.view->stepView()->findChild<OnboardingSpeedCard *>();
    QVERIFY(card);
    QCOMPARE(card->transitionState(), (QHTransitionState{0.9, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(card->transitionState(), QHTransitionState{}, 10000);
    // A new list result with no speed takes the card away as it came: it shrinks and fades
    // before it goes, rather than vanishing.
    QPointer<OnboardingSpeedCard> leaving(card);
    f.flow->practice().record(PracticeDictationResult{QStringLiteral("Two words"), {}, 4, 4});
    QVERIFY(leaving);
    QVERIFY(leaving->isLeaving());
    QCOMPARE(leaving->entrance().target(), 0.0);
    QVERIFY(leaving->entrance().isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!leaving, 10000);
    // The speed back, a card enters again.
    f.flow->practice().record(list);
    card = f.view->stepView()->findChild<OnboardingSpeedCard *>();
    QVERIFY(card);
    QVERIFY(!card->isLeaving());
    QTRY_COMPARE_WITH_TIMEOUT(card->transitionState(), QHTransitionState{}, 10000);
    f.flow->goTo(S::Practice, false);
    QVERIFY(!f.view->stepView()->findChild<OnboardingSpeedCard *>());
    // Opened with the result there, the card is simply in place.
    f.flow->goTo(S::PracticeList, true);
    card = f.view->stepView()->findChild<OnboardingSpeedCard *>();
    QVERIFY(card);
    QCOMPARE(card->transitionState(), QHTransitionState{});

    // Without a key there is no hint.
    f.view->setSceneInputsSource([] { return OnboardingSceneInputs{}; });
    QVERIFY(!f.view->stepView()->findChild<ListText *>(QStringLiteral("practiceHint")));
}

// The dictation key chosen anew while a step that names it is shown (Settings, opened from the
// floating widget) is the key the step names: the intro's sentence and the practice hint say it.
void tst_OnboardingContainer::aKeyChosenMeanwhileIsTheKeyNamed_data()
{
    QTest::addColumn<S>("step");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("intro") << S::PracticeIntro
                           << QStringLiteral("Quillhaven listens while you hold Right Ctrl and pastes what you said the moment you let go, in whatever app you are typing in.")
                           << QStringLiteral("Quillhaven listens while you hold Left Alt and pastes what you said the moment you let go, in whatever app you are typing in.");
    QTest::newRow("message") << S::Practice << QStringLiteral("or hold Right Ctrl while you speak")
                             << QStringLiteral("or hold Left Alt while you speak");
    QTest::newRow("list") << S::PracticeList << QStringLiteral("or hold Right Ctrl while you speak")
                          << QStringLiteral("or hold Left Alt while you speak");
}

void tst_OnboardingContainer::aKeyChosenMeanwhileIsTheKeyNamed()
{
    QFETCH(S, step);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Fixture f;
    f.services.ready.hasSpeechModel = true;
    f.flow = std::make_unique<OnboardingFlow>(f.defaults, f.services, f.clock, step);
    f.view = std::make_unique<OnboardingContainerView>(*f.flow, f.clock);
    auto key = std::make_shared<QString>(QStringLiteral("Right Ctrl"));
    f.view->setSceneInputsSource([key] {
        OnboardingSceneInputs inputs;
        inputs.keyLabel = *key;
        return inputs;
    });
    f.view->show();
    QVERIFY(texts(f.view->stepView()).contains(before));
    *key = QStringLiteral("Left Alt");
    Q_EMIT f.services.readinessChanged();
    QVERIFY(!texts(f.view->stepView()).contains(before));
    QVERIFY(texts(f.view->stepView()).contains(after));
    // Nothing else changing, the step stays the view it is.
    QPointer<QWidget> shown = f.view->stepView();
    Q_EMIT f.services.readinessChanged();
    QCOMPARE(f.view->stepView(), shown.data());
}

// Tabbed to the practice's Start, Return presses Start, as a button with the focus does on this
// desktop: it does not take the default beside it and skip the step. On the primary itself
// Return is the primary's.
void tst_OnboardingContainer::returnPressesTheButtonTheKeyboardIsOn()
{
    Fixture f;
    f.services.ready.hasSpeechModel = true;
    OnboardingContainerView &view = f.make(S::Practice);
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *start = view.stepView()->findChild<QHButton *>(QStringLiteral("practiceToggle"));
    QVERIFY(start && start->isEnabled());
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(f.services.toggles, 1);
    QCOMPARE(f.flow->step(), S::Practice);

    view.primaryButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.primaryButton(), Qt::Key_Return);
    QCOMPARE(f.services.toggles, 1);
    QCOMPARE(f.flow->step(), S::PracticeEmail);
}

void tst_OnboardingContainer::speedCountUp_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QList<int>>("sequence");
    QTest::newRow("150") << 150 << QList<int>{50, 58, 66, 75, 83, 91, 100, 108, 116, 125, 133, 141, 150};
    QTest::newRow("61") << 61 << QList<int>{20, 23, 26, 30, 33, 37, 40, 43, 47, 50, 54, 57, 61};
}

void tst_OnboardingContainer::speedCountUp()
{
    QFETCH(int, target);
    QFETCH(QList<int>, sequence);
    QCOMPARE(OnboardingSpeedCard::countUpSequence(target), sequence);
}

void tst_OnboardingContainer::speedCardCountsUpToTheFinalValue()
{
    const PracticeSpeed speed{150, 3.74};
    QCOMPARE(OnboardingSpeedCard::factorText(speed), QStringLiteral("That\u2019s 3.7\u00d7 faster than typing."));
    QCOMPARE(OnboardingSpeedCard::factorText({492, 12.3}), QStringLiteral("That\u2019s 12\u00d7 faster than typing."));

    QWidget host;
    auto *card = new OnboardingSpeedCard(speed, &host);
    host.show();
    QCOMPARE(card->displayedValue(), 50);
    QVERIFY(card->isCounting());
    QCOMPARE(card->accessibleName(), QStringLiteral("You speak at 150 words per minute"));
    QCOMPARE(card->accessibleDescription(), OnboardingSpeedCard::factorText(speed));
    // Each step rolls the digits in with the quick spring; the roll settles on the last number.
    QCOMPARE(OnboardingSpeedCard::stepAnimation(false), QHAnimation::spring(0.07905, 1));
    QCOMPARE(OnboardingSpeedCard::stepAnimation(true), QHAnimation::timingCurve(QHMotion::easeOut, 0.12));
    QVERIFY(card->rollProgress() < 1);
    QVERIFY(!card->grab().isNull()); // a frame mid-roll draws
    QTRY_VERIFY_WITH_TIMEOUT(!card->isCounting(), 10000);
    QCOMPARE(card->displayedValue(), 150);
    QTRY_COMPARE_WITH_TIMEOUT(card->rollProgress(), 1.0, 10000);
    // Its window coming back from minimised shows the number as it was: no count-up again.
    host.setWindowState(Qt::WindowMinimized);
    host.setWindowState(Qt::WindowNoState);
    QVERIFY(card->isVisible());
    QVERIFY(!card->isCounting());
    QCOMPARE(card->displayedValue(), 150);
    // The count-up follows the words per minute: a new factor alone does not count again, a new
    // number does.
    card->setSpeed({150, 3.76});
    QVERIFY(!card->isCounting());
    QCOMPARE(card->accessibleDescription(), OnboardingSpeedCard::factorText({150, 3.76}));
    card->setSpeed({151, 3.78});
    QVERIFY(card->isCounting());
    QCOMPARE(card->displayedValue(), 50);
    // Minimised mid-count, it counts on once the window is back: never left on a number short
    // of the speed.
    host.setWindowState(Qt::WindowMinimized);
    host.setWindowState(Qt::WindowNoState);
    QVERIFY(card->isCounting());
    QTRY_VERIFY_WITH_TIMEOUT(!card->isCounting(), 10000);
    QCOMPARE(card->displayedValue(), 151);
    // A result that rounds to the same words tells a reader on the card nothing again (the
    // sentinel fails a name or description told again unchanged).
    card->setSpeed({151, 3.81});
    QVERIFY(!card->isCounting());
    QCOMPARE(card->accessibleName(), QStringLiteral("You speak at 151 words per minute"));

    // Under reduce motion the final number shows at once.
    QWidget still;
    env::set(&still, qhReduceMotion, true);
    auto *calm = new OnboardingSpeedCard(speed, &still);
    still.show();
    QVERIFY(!calm->isCounting());
    QCOMPARE(calm->displayedValue(), 150);
    QCOMPARE(calm->rollProgress(), 1.0);
}


namespace {

struct GuideFixture {
    ManualClock clock;
    bool granted = false;
    QList<GuidedPermission> opened;
    QList<GuidedPermission> grants;
    PermissionGuide guide{{[this](GuidedPermission) { return granted; }, [this](GuidedPermission p) { opened << p; }}, clock};
    Q_DISABLE_COPY_MOVE(GuideFixture)
    GuideFixture()
    {
        guide.onGranted = [this](GuidedPermission p) { grants << p; };
    }
};

} // namespace

void tst_OnboardingContainer::guideLifecycle()
{
    {
        // Granted already: nothing shows, nothing opens, no callback.
        GuideFixture f;
        f.granted = true;
        f.guide.guide(GuidedPermission::accessibility, QPoint(10, 10));
        QVERIFY(!f.guide.isShown());
        QVERIFY(!f.guide.isWaiting());
    }
    GuideFixture f;
    f.guide.guide(GuidedPermission::accessibility, QPoint(10, 10));
    QVERIFY(f.guide.isShown());
    PermissionGuidePanel *panel = f.guide.panel();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->windowFlags() & Qt::Tool);
    QCOMPARE(panel->accessibleDescription(), GuidedPermissions::instruction(GuidedPermission::accessibility));
    QVERIFY(f.opened.isEmpty());
    // Settings opens by itself after 1.5 s while nothing was granted.
    QTRY_COMPARE_WITH_TIMEOUT(f.opened, QList{GuidedPermission::accessibility}, 10000);

    // Asked again for another permission: the words change, the panel stays where it is.
    const QRect where = panel->geometry();
    f.guide.showPanel(GuidedPermission::inputMonitoring, QPoint(5000, 5000));
    QCOMPARE(f.guide.panel(), panel);
    QCOMPARE(panel->geometry(), where);
    QCOMPARE(panel->instructionText(), GuidedPermissions::instruction(GuidedPermission::inputMonitoring));

    // "Open Settings" opens the current permission's page; the panel stays.
    QTest::mouseClick(panel->openSettingsButton(), Qt::LeftButton);
    QCOMPARE(f.opened.last(), GuidedPermission::inputMonitoring);
    QVERIFY(f.guide.isShown());

    // The grant is seen at a one-second check: closed, then the callback, once.
    f.granted = true;
    QTRY_VERIFY_WITH_TIMEOUT(!f.guide.isShown(), 10000);
    QCOMPARE(f.grants, QList{GuidedPermission::inputMonitoring});
    QVERIFY(!f.guide.isWaiting());
    f.guide.close();
    f.guide.close();
    QCOMPARE(f.grants.size(), 1);
}

// Shown without the focus, the panel is heard once, from the window the user asked in; asked
// again it changes its words without a second announcement.
void tst_OnboardingContainer::guideIsHeardOnce()
{
    ManualClock clock;
    QWidget asking;
    asking.show();
    QVERIFY(QTest::qWaitForWindowExposed(&asking));
    PermissionGuide guide({[](GuidedPermission) { return false; }, {}}, clock, &asking);
    QSignalSpy said(QHAnnouncer::of(&asking), &QHAnnouncer::announced);
    guide.showPanel(GuidedPermission::accessibility, QPoint(10, 10));
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.first().first().toString(),
             QStringLiteral("Turn it on in Settings. ") + GuidedPermissions::instruction(GuidedPermission::accessibility));
    guide.showPanel(GuidedPermission::inputMonitoring);
    QCOMPARE(said.size(), 1);
    // Shown anew after a close, it is heard anew.
    guide.close();
    guide.showPanel(GuidedPermission::accessibility);
    QCOMPARE(said.size(), 2);
}

void tst_OnboardingContainer::guideEnds_data()
{
    QTest::addColumn<bool>("hide");
    QTest::newRow("Hide") << true;
    QTest::newRow("ten minutes") << false;
}

void tst_OnboardingContainer::guideEnds()
{
    QFETCH(bool, hide);
    GuideFixture f;
    // showPanel alone never opens Settings.
    f.guide.showPanel(GuidedPermission::accessibility);
    QVERIFY(f.guide.isWaiting());
    if (hide) {
        QTest::mouseClick(f.guide.panel()->hideButton(), Qt::LeftButton);
        QVERIFY(!f.guide.isShown());
    } else {
        f.clock.advance(599s);
        QTest::qWait(1200);
        QVERIFY(f.guide.isShown());
        f.clock.advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(!f.guide.isShown(), 10000);
    }
    // No callback, no Settings, and no check is left running.
    QVERIFY(!f.guide.isWaiting());
    QVERIFY(f.grants.isEmpty());
    QVERIFY(f.opened.isEmpty());
}

void tst_OnboardingContainer::guidePlacement_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("centred above the bottom") << QRect(0, 0, 1920, 1040) << QRect(730, 916, 460, 100);
    QTest::newRow("second screen") << QRect(1920, 30, 1280, 994) << QRect(2330, 900, 460, 100);
    QTest::newRow("narrower than the panel") << QRect(100, 0, 400, 600) << QRect(108, 476, 460, 100);
}

void tst_OnboardingContainer::guidePlacement()
{
    QFETCH(QRect, area);
    QFETCH(QRect, frame);
    QCOMPARE(PermissionGuide::placement(area, QSize(460, 100)), frame);
}

void tst_OnboardingContainer::guideComesIn_data()
{
    QTest::addColumn<bool>("fromPoint");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("staticRendering");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("slides in from where the user asked") << true << false << false << 550;
    QTest::newRow("reduce motion: fades in where it belongs") << true << true << false << 200;
    QTest::newRow("no point to come from: fades in where it belongs") << false << false << false << 200;
    QTest::newRow("static rendering: there at once") << true << false << true << 0;
}

// The panel fades in, sliding from the point the user asked from, to its place.
void tst_OnboardingContainer::guideComesIn()
{
    QFETCH(bool, fromPoint);
    QFETCH(bool, reduceMotion);
    QFETCH(bool, staticRendering);
    QFETCH(int, milliseconds);
    ManualClock clock;
    QWidget asking;
    env::set(&asking, qhReduceMotion, reduceMotion);
    env::set(&asking, qhStaticRendering, staticRendering);
    PermissionGuide guide({[](GuidedPermission) { return false; }, {}}, clock, &asking);
    QScreen *first = QGuiApplication::primaryScreen();
    const QPoint origin = first->availableGeometry().topLeft() + QPoint(300, 200);
    const QPoint at = fromPoint ? origin : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : first;
    guide.showPanel(GuidedPermission::accessibility, fromPoint ? std::optional(origin) : std::nullopt);
    PermissionGuidePanel *panel = guide.panel();
    QVERIFY(panel && guide.entrance());
    const QSize size = panel->geometry().size();
    const QRect target = PermissionGuide::placement(screen->availableGeometry(), size);
    if (staticRendering) {
        QCOMPARE(panel->windowOpacity(), 1.0);
        QCOMPARE(panel->geometry(), target);
        return;
    }
    const bool slides = fromPoint && !reduceMotion;
    const QRect start = slides ? QRect(origin - QPoint(size.width() / 2, size.height() / 2), size) : target;
    QCOMPARE(panel->windowOpacity(), 0.0);
    QCOMPARE(panel->geometry(), start);
    clock.advance(std::chrono::milliseconds(milliseconds / 2));
    guide.entrance()->tick();
    QVERIFY(panel->windowOpacity() > 0 && panel->windowOpacity() < 1);
    if (slides)
        QVERIFY(panel->geometry() != start && panel->geometry() != target);
    else
        QCOMPARE(panel->geometry(), target);
    clock.advance(std::chrono::milliseconds(milliseconds));
    guide.entrance()->tick();
    QCOMPARE(panel->windowOpacity(), 1.0);
    QCOMPARE(panel->geometry(), target);
    QVERIFY(!guide.entrance()->isRunning());
}

// Switching assistive technologies on was refused: the guide shows, opens the desktop's
// Settings, and closes once the switch is on.
void tst_OnboardingContainer::refusedAccessibilityShowsTheGuide()
{
    Fixture f;
    f.services.permissions = {true, false, true, {}};
    f.services.accessibilityAccepts = false;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    QHButton *allow = nullptr;
    for (auto *b : rows->findChildren<QHButton *>())
        if (b->text() == QStringLiteral("Allow…"))
            allow = b;
    QVERIFY(allow);
    QTest::mouseClick(allow, Qt::LeftButton);
    QVERIFY(rows->guide()->isShown());
    QTRY_COMPARE_WITH_TIMEOUT(f.services.settingsOpened, 1, 10000);
    f.services.permissions.accessibility = true;
    QTRY_VERIFY_WITH_TIMEOUT(!rows->guide()->isShown(), 10000);
    QCOMPARE(rows->rowTitles().at(1), QStringLiteral("Quillhaven knows where you type"));
}

// Hidden, the guide comes back from the row's hint, with the desktop's Settings opened beside it;
// it lives no longer than the step on screen.
void tst_OnboardingContainer::refusedAccessibilityOffersTheGuideAgain()
{
    Fixture f;
    f.services.permissions = {true, false, true, {}};
    f.services.accessibilityAccepts = false;
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.findChild<OnboardingPermissionsView *>();
    QVERIFY(rows);
    const auto button = [rows](const QString &text) -> QHButton * {
        for (auto *b : rows->findChildren<QHButton *>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    };
    QVERIFY(!button(QStringLiteral("Show the Guide Again")));
    QTest::mouseClick(button(QStringLiteral("Allow…")), Qt::LeftButton);
    QVERIFY(rows->guide()->isShown());
    rows->guide()->panel()->hideButton()->click();
    QVERIFY(!rows->guide()->isShown());
    QCOMPARE(f.services.settingsOpened, 0);
    QTRY_VERIFY(button(QStringLiteral("Show the Guide Again")));
    QTest::mouseClick(button(QStringLiteral("Show the Guide Again")), Qt::LeftButton);
    QVERIFY(rows->guide()->isShown());
    QCOMPARE(rows->guide()->permission(), GuidedPermission::accessibility);
    QCOMPARE(f.services.settingsOpened, 1);
    // The window closed with the guide up: the guide goes with the step, not left on the screen.
    view.window()->hide();
    QVERIFY(!rows->guide()->isShown());
}

void tst_OnboardingContainer::systemAudioCardFollowsTheSetup_data()
{
    QTest::addColumn<OnboardingSystemAudio>("state");
    QTest::addColumn<QString>("trailing"); // button label, "spinner" or "Allowed"
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("checks"); // after pressing the button (or nothing to press)
    const QString usual = QStringLiteral("So the other people in a call appear in your meeting notes, not only you.");
    using A = OnboardingSystemAudio;
    QTest::newRow("confirmed") << A::Confirmed << QStringLiteral("Allowed") << usual << 0;
    QTest::newRow("needed") << A::Needed << QStringLiteral("Allow…") << usual << 1;
    QTest::newRow("checking") << A::Checking << QStringLiteral("spinner") << QStringLiteral("Playing a short sound to check.") << 0;
    QTest::newRow("not confirmed") << A::NotConfirmed << QStringLiteral("Try Again")
                                   << QStringLiteral("Nothing was heard. Check that your sound plays through the default output, then try again.")
                                   << 1;
    QTest::newRow("unavailable") << A::Unavailable << QStringLiteral("Try Again") << usual << 1;
}

void tst_OnboardingContainer::systemAudioCardFollowsTheSetup()
{
    QFETCH(OnboardingSystemAudio, state);
    QFETCH(QString, trailing);
    QFETCH(QString, detail);
    QFETCH(int, checks);
    Services services;
    services.audio = state;
    OnboardingSystemAudioCard card(services);
    QCOMPARE(card.accessibleName(), QStringLiteral("Hear the Others in Meetings (Optional)"));
    QCOMPARE(card.accessibleDescription(), detail);
    QVERIFY(texts(&card).contains(detail));
    if (auto *button = qobject_cast<QHButton *>(card.trailing())) {
        QCOMPARE(button->text(), trailing);
        button->click();
        // A second press while the setup has not moved on yet asks again only once it answers.
        services.audio = OnboardingSystemAudio::Checking;
        button->click();
    } else if (trailing == QLatin1String("spinner")) {
        QVERIFY(qobject_cast<QHSpinner *>(card.trailing()));
        card.check(); // ignored while a check runs
    } else {
        auto *mark = qobject_cast<OnboardingGrantedLabel *>(card.trailing());
        QVERIFY(mark);
        QCOMPARE(mark->title(), trailing);
        QCOMPARE(mark->icon(), QHIconName::check);
        // Heard as the text it shows, the check saying nothing of its own.
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(mark);
        QCOMPARE(heard->role(), QAccessible::StaticText);
        QCOMPARE(heard->text(QAccessible::Name), trailing);
        QCOMPARE(heard->childCount(), 0);
        card.check(); // nothing to check once confirmed
    }
    QCOMPARE(services.audioChecks, checks);

    // The card shows whatever the setup says next, in place.
    services.audio = OnboardingSystemAudio::Confirmed;
    Q_EMIT services.systemAudioChanged();
    QCOMPARE(card.state(), OnboardingSystemAudio::Confirmed);
    QVERIFY(qobject_cast<OnboardingGrantedLabel *>(card.trailing()));
}

void tst_OnboardingContainer::systemAudioCardIsRevealedOnceDictationCanRun()
{
    Fixture f;
    f.services.permissions = {true, false, false, {}};
    OnboardingContainerView &view = f.make(S::Permissions);
    auto *rows = view.stepView()->findChild<OnboardingPermissionsView *>();
    QVERIFY(!rows->findChild<OnboardingSystemAudioCard *>()); // the feature offers no check

    f.services.audio = OnboardingSystemAudio::Needed;
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(rows->findChild<QHCollapsible *>());
    QVERIFY(!rows->findChild<QHCollapsible *>()->isExpanded());

    f.services.permissions = {true, true, true, {}};
    Q_EMIT f.services.readinessChanged();
    QTRY_VERIFY(rows->findChild<QHCollapsible *>() && rows->findChild<QHCollapsible *>()->isExpanded());
    QVERIFY(rows->findChild<OnboardingSystemAudioCard *>());
}

// "Allow…" gives way to the spinner while the check runs: the keyboard stays on the card, so a
// second Space is the ignored second press, not Continue; the answer's button takes it back.
void tst_OnboardingContainer::systemAudioCardKeepsTheKeyboardWhileItChecks()
{
    Fixture f;
    f.services.permissions = {true, true, true, {}};
    f.services.audio = OnboardingSystemAudio::Needed;
    OnboardingContainerView &view = f.make(S::Permissions);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *card = view.stepView()->findChild<OnboardingSystemAudioCard *>();
    QVERIFY(card);
    f.clock.advance(std::chrono::seconds(2));
    QTRY_VERIFY(card->trailing() && card->trailing()->isVisible());
    QWidget *allow = card->trailing();
    allow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(allow, Qt::Key_Space);
    QCOMPARE(f.services.audioChecks, 1);
    f.services.audio = OnboardingSystemAudio::Checking;
    Q_EMIT f.services.systemAudioChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *focus = view.focusWidget();
    QVERIFY(focus == card || card->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Space);
    QCOMPARE(f.flow->step(), S::Permissions);
    QCOMPARE(f.services.audioChecks, 1);

    f.services.audio = OnboardingSystemAudio::NotConfirmed;
    Q_EMIT f.services.systemAudioChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view.focusWidget(), card->trailing());
    QCOMPARE(qobject_cast<QHButton *>(card->trailing())->text(), QStringLiteral("Try Again"));
}

// A step opened where the user left off shows what is so at once: the header's bar stands at
// the step's progress and a check already confirmed is drawn, neither growing in on the spot.
void tst_OnboardingContainer::stepOpensWithItsStateDrawnNotGrowing()
{
    Fixture f;
    OnboardingContainerView &view = f.make(S::Ready);
    QCOMPARE(view.header()->shownProgress(), 0.8);
    // Later moves still spring.
    f.flow->goBack();
    QVERIFY(view.header()->shownProgress() > 0.75);
    f.clock.advance(std::chrono::seconds(2));
    QTRY_COMPARE(view.header()->shownProgress(), 0.75);

    Services services;
    services.audio = OnboardingSystemAudio::Confirmed;
    OnboardingSystemAudioCard card(services, nullptr, f.clock);
    auto *badge = card.findChild<OnboardingIcon *>();
    QVERIFY(badge);
    QCOMPARE(badge->doneProgress(), 1.0);
}

namespace {

// The permissions step with the microphone granted and the rest as given; the change is the
// scene's.
motion_check::Scene permissionsStep(OnboardingPermissionStates states, std::optional<OnboardingSystemAudio> audio,
                                    const std::function<QWidget *(OnboardingPermissionsView *)> &moves,
                                    const std::function<void(Services &)> &change)
{
    auto f = std::make_shared<Fixture>();
    f->services.permissions = states;
    f->services.audio = audio;
    f->make(S::Permissions);
    motion_check::Scene scene;
    scene.keep = f;
    scene.root = std::shared_ptr<QWidget>(f->view.release());
    (void)QTest::qWaitForWindowExposed(scene.root.get());
    auto *rows = scene.root->findChild<OnboardingPermissionsView *>();
    scene.moves = rows ? moves(rows) : nullptr;
    Services *services = &f->services;
    scene.change = [services, change] { change(*services); };
    return scene;
}

// The primary screen drawn small: the guide's panel where it stands, as opaque as it is (the
// panel is a window of its own, which no picture of another window holds).
class GuideScreen final : public QWidget {
public:
    GuideScreen() { setFixedSize(400, 400); }
    QPointer<PermissionGuide> guide;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!guide || !guide->panel() || !screen)
            return;
        const QRect area = screen->geometry();
        const double scale = std::min(double(width()) / area.width(), double(height()) / area.height());
        const QRect panel = guide->panel()->geometry().translated(-area.topLeft());
        painter.setOpacity(guide->panel()->windowOpacity());
        painter.fillRect(QRectF(panel.x() * scale, panel.y() * scale, panel.width() * scale, panel.height() * scale), Qt::black);
    }
};

// The guide asked for from a point near the screen's top left corner.
motion_check::Scene guideScene()
{
    auto clock = std::make_shared<ManualClock>();
    auto *screen = new GuideScreen;
    auto *guide = new PermissionGuide({[](GuidedPermission) { return false; }, {}}, *clock, screen);
    screen->guide = guide;
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(screen, {440, 440});
    scene.moves = screen;
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft() + QPoint(300, 200);
    scene.change = [guide, origin] { guide->showPanel(GuidedPermission::accessibility, origin); };
    QPointer<PermissionGuide> shown = guide;
    scene.brought = [shown]() -> QList<const QHAnimator *> {
        return shown && shown->entrance() ? QList<const QHAnimator *>{shown->entrance()} : QList<const QHAnimator *>{};
    };
    return scene;
}

// One of the step kit's views alone in a window, at rest; the change is the row's.
template <typename View>
motion_check::Scene kitView(View *view, QSize size, const std::function<void(View &)> &change)
{
    motion_check::Scene scene;
    scene.root = motion_check::window(view, size);
    scene.moves = view;
    QPointer<View> shown = view;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

const QList<motion_check::Row> &onboardingMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"onboarding badge", "its item is done", QHMotion::spring250(), "the circle out, the check in from 90 %",
         QHReducedMotion::Fade,
         [] { return kitView<OnboardingIcon>(new OnboardingIcon(QHIconName::mic), {80, 80}, [](OnboardingIcon &icon) { icon.setDone(true); }); }},
        {"onboarding badge", "its item is open again", QHMotion::spring250(), "the check out, the circle back",
         QHReducedMotion::Fade,
         [] { return kitView<OnboardingIcon>(new OnboardingIcon(QHIconName::mic, true), {80, 80}, [](OnboardingIcon &icon) { icon.setDone(false); }); }},
        {"progress header", "the step moves on", QHMotion::spring350(), "the bar's fill", QHReducedMotion::Instant,
         [] {
             return kitView<OnboardingProgressHeader>(new OnboardingProgressHeader, {1350, 100},
                                                      [](OnboardingProgressHeader &header) { header.setStep(S::SpeechModel); });
         }},
        {"speaking-speed card", "the list's first result brings it", QHMotion::spring350(), "the card, from 90 % and clear",
         QHReducedMotion::Fade,
         [] {
             auto f = std::make_shared<Fixture>();
             f->services.ready.hasSpeechModel = true;
             f->make(S::PracticeList);
             motion_check::Scene scene;
             scene.keep = f;
             scene.root = std::shared_ptr<QWidget>(f->view.release());
             (void)QTest::qWaitForWindowExposed(scene.root.get());
             scene.moves = static_cast<OnboardingContainerView *>(scene.root.get())->stepView();
             OnboardingFlow *flow = f->flow.get();
             scene.change = [flow] {
                 flow->practice().record({QStringLiteral("For tomorrow the slides the signed contract and two chargers"), {}, 4, 4});
             };
             // The scene's panel fades under reduce motion as the card does: the row reads the
             // entrance of the card that the result brings.
             QPointer<QWidget> root = scene.root.get();
             scene.brought = [root]() -> QList<const QHAnimator *> {
                 const auto *card = root ? root->findChild<OnboardingSpeedCard *>() : nullptr;
                 return card ? QList<const QHAnimator *>{&card->entrance()} : QList<const QHAnimator *>{};
             };
             return scene;
         }},
        // The count-up starts again from nothing: the number is replaced at once, then rolls.
        {"speaking-speed card", "a newer result changes the speed", QHMotion::spring150(), "the number's digits roll",
         QHReducedMotion::Instant,
         [] {
             auto *card = new OnboardingSpeedCard({150, 3.74});
             card->setFixedWidth(360);
             motion_check::Scene scene = kitView<OnboardingSpeedCard>(card, {420, 200}, [](OnboardingSpeedCard &shown) {
                 shown.setSpeed({160, 3.74});
             });
             if (!QTest::qWaitFor([card] { return !card->isCounting() && card->rollProgress() >= 1; }, 10000))
                 scene.root.reset();
             return scene;
         },
         std::nullopt, {QRect(20, 16, 90, 44)}},
        {"PermissionGuide panel", "the guide is shown", PermissionGuide::slideIn(),
         "the panel, from the asking point to its place as it fades in", QHReducedMotion::Keep, [] { return guideScene(); },
         PermissionGuide::fadeIn()},
        {"permissions step", "the current permission is granted", QHMotion::spring350(),
         "the rows: the granted row empties, the next fills", QHReducedMotion::Fade,
         [] {
             return permissionsStep({true, false, false, {}}, std::nullopt,
                                    [](OnboardingPermissionsView *rows) { return rows; },
                                    [](Services &services) {
                                        services.permissions.accessibility = true;
                                        Q_EMIT services.readinessChanged();
                                    });
         }},
        {"permissions step", "the last permission is granted", QHMotion::spring350(),
         "the rows, and the system-audio card coming in", QHReducedMotion::Fade,
         [] {
             return permissionsStep({true, true, false, {}}, OnboardingSystemAudio::Needed,
                                    [](OnboardingPermissionsView *rows) { return rows; },
                                    [](Services &services) {
                                        services.permissions.pasting = true;
                                        Q_EMIT services.readinessChanged();
                                    });
         }},
        {"system-audio card", "the check starts", QHMotion::spring150(), "the card's detail and trailing control",
         QHReducedMotion::Fade,
         [] {
             return permissionsStep({true, true, true, {}}, OnboardingSystemAudio::Needed,
                                    [](OnboardingPermissionsView *rows) { return rows->findChild<OnboardingSystemAudioCard *>(); },
                                    [](Services &services) {
                                        services.audio = OnboardingSystemAudio::Checking;
                                        Q_EMIT services.systemAudioChanged();
                                    });
         }},
        {"system-audio card", "the check hears nothing", QHMotion::spring150(), "the card's detail and trailing control",
         QHReducedMotion::Fade,
         [] {
             return permissionsStep({true, true, true, {}}, OnboardingSystemAudio::Checking,
                                    [](OnboardingPermissionsView *rows) { return rows->findChild<OnboardingSystemAudioCard *>(); },
                                    [](Services &services) {
                                        services.audio = OnboardingSystemAudio::NotConfirmed;
                                        Q_EMIT services.systemAudioChanged();
                                    });
         }},
    };
    return table;
}

} // namespace

void tst_OnboardingContainer::motion_data()
{
    motion_check::addRows(onboardingMotion());
}

void tst_OnboardingContainer::motion()
{
    QFETCH(int, row);
    const motion_check::Row &shown = onboardingMotion().at(row);
    const QString fault = motion_check::check(shown);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

namespace {

// A step shown in its window, the fixture kept with it.
keep_check::Scene shownStep(const std::shared_ptr<Fixture> &f, S step)
{
    f->make(step);
    keep_check::Scene scene;
    scene.keep = f;
    scene.root = std::shared_ptr<QWidget>(f->view.release());
    (void)QTest::qWaitForWindowExposed(scene.root.get());
    return scene;
}

// The steps that follow a running download, ten reports a second, with their rows and buttons.
const QList<keep_check::Row> &onboardingKeeping()
{
    static const QList<keep_check::Row> table{
        {"permissions step", "a model download reports",
         [] {
             auto f = std::make_shared<Fixture>();
             f->services.permissions = {true, false, false, {}};
             f->services.audio = OnboardingSystemAudio::Needed;
             keep_check::Scene scene = shownStep(f, S::Permissions);
             auto *rows = scene.root->findChild<OnboardingPermissionsView *>();
             auto *card = rows ? rows->findChildren<PermissionRowCard *>().value(1) : nullptr;
             scene.pressed = card ? card->findChild<QHButton *>() : nullptr;
             scene.focused = scene.pressed;
             Services *services = &f->services;
             scene.publish = [services] { Q_EMIT services->readinessChanged(); };
             return scene;
         }},
        {"model step", "the download reports its next percent",
         [] {
             auto f = std::make_shared<Fixture>();
             OnboardingModel balanced = model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
             balanced.progress = 0.25;
             f->services.models = {balanced, model(QStringLiteral("base"), QStringLiteral("Lightweight"), QStringLiteral("142 MB"))};
             keep_check::Scene scene = shownStep(f, S::SpeechModel);
             auto *models = scene.root->findChild<OnboardingSpeechModelView *>();
             for (auto *button : models ? models->findChildren<QHButton *>() : QList<QHButton *>())
                 if (button->text() == QStringLiteral("Cancel"))
                     scene.pressed = button;
             scene.focused = scene.pressed;
             Services *services = &f->services;
             scene.publish = [services] {
                 *services->models[0].progress += 0.05;
                 Q_EMIT services->readinessChanged();
             };
             return scene;
         }},
        {"permissions step's system audio", "the readiness and the system audio are reported again",
         [] {
             auto f = std::make_shared<Fixture>();
             f->services.permissions = {true, true, true, {}};
             f->services.audio = OnboardingSystemAudio::Needed;
             keep_check::Scene scene = shownStep(f, S::Permissions);
             auto *card = scene.root->findChild<OnboardingSystemAudioCard *>();
             scene.pressed = card ? card->findChild<QHButton *>() : nullptr;
             scene.focused = scene.pressed;
             Services *services = &f->services;
             scene.publish = [services] {
                 Q_EMIT services->readinessChanged();
                 Q_EMIT services->systemAudioChanged();
             };
             return scene;
         }},
        {"ready step's download", "the readiness is published again",
         [] {
             auto f = std::make_shared<Fixture>();
             OnboardingModel balanced = model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
             balanced.failure = QStringLiteral("The download stopped.");
             f->services.models = {balanced};
             keep_check::Scene scene = shownStep(f, S::Ready);
             auto *status = scene.root->findChild<OnboardingDownloadStatus *>();
             scene.pressed = status ? status->findChild<QHButton *>() : nullptr;
             scene.focused = scene.pressed;
             Services *services = &f->services;
             scene.publish = [services] { Q_EMIT services->readinessChanged(); };
             return scene;
         }},
        {"ready step", "the permissions are found allowed, the last item but the download",
         [] {
             auto f = std::make_shared<Fixture>();
             OnboardingModel balanced = model(QStringLiteral("turbo-q5"), QStringLiteral("Balanced"), QStringLiteral("547 MB"), true);
             f->services.models = {balanced};
             f->services.ready.dictationKeyReady = true;
             keep_check::Scene scene = shownStep(f, S::Ready);
             auto *view = static_cast<OnboardingContainerView *>(scene.root.get());
             auto *status = view->stepView()->findChild<OnboardingDownloadStatus *>();
             scene.pressed = status ? status->findChild<QHButton *>() : nullptr;
             scene.focused = view->stepView()->findChild<QHSwitch *>();
             Services *services = &f->services;
             scene.publish = [services] {
                 services->ready.permissionsGranted = true;
                 Q_EMIT services->readinessChanged();
             };
             return scene;
         }},
        {"ready step", "the model arrives, nothing is left open",
         [] {
             auto f = std::make_shared<Fixture>();
             f->services.ready = {false, true, true, true, true};
             keep_check::Scene scene = shownStep(f, S::Ready);
             auto *view = static_cast<OnboardingContainerView *>(scene.root.get());
             scene.pressed = view->stepView()->findChild<QHSwitch *>();
             scene.focused = scene.pressed;
             Services *services = &f->services;
             scene.publish = [services] {
                 services->ready = {true, false, true, true, true};
                 Q_EMIT services->readinessChanged();
             };
             return scene;
         }},
        {"list practice's speed card", "a new result changes the speed",
         [] {
             auto f = std::make_shared<Fixture>();
             f->services.ready.hasSpeechModel = true;
             keep_check::Scene scene = shownStep(f, S::PracticeList);
             auto *view = static_cast<OnboardingContainerView *>(scene.root.get());
             OnboardingFlow *flow = f->flow.get();
             flow->practice().record({QStringLiteral("For tomorrow the slides the signed contract and two chargers"), {}, 4, 4});
             // The card is painted only: it holds the pointer's press, and the start button the keyboard.
             scene.pressed = view->stepView()->findChild<OnboardingSpeedCard *>();
             scene.focused = view->stepView()->findChild<QWidget *>(QStringLiteral("practiceToggle"));
             scene.publish = [flow] {
                 flow->practice().record({QStringLiteral("For tomorrow the slides the signed contract and two chargers"), {}, 2, 2});
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

void tst_OnboardingContainer::keeping_data()
{
    keep_check::addRows(onboardingKeeping());
}

void tst_OnboardingContainer::keeping()
{
    QFETCH(int, row);
    const QString fault = keep_check::check(onboardingKeeping().at(row));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(tst_OnboardingContainer)
#include "tst_OnboardingContainer.moc"
