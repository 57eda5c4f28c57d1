#include "ui/onboarding/services/LiveOnboardingServices.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/QuillhavenApp.h"
#include "shell/MainWindowPresenter.h"
#include "core/AppDefaults.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "ui/main/settings/FnHotkeyStatusView.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/container/OnboardingDownloadStatus.h"
#include "ui/onboarding/container/OnboardingSpeechModelView.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "speech/models/LocalModelStore.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "meetings/feature/MeetingsSetupChecklist.h"
#include "shell/InteractiveTourController.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"
#include "ui/meetings/setup/MeetingsSetupCard.h"
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"
#include "ui/onboarding/tour/CoachMark.h"
#include "ui/main/shell/MainWindowTypes.h"
#include "ui/main/shell/MainWindowView.h"

#include <QAction>
#include <QMenuBar>
#include <QApplication>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using widget::WidgetOnboardingPresence;

// The application object on a first run (no completion flag, no personal dictionary), relaunched
// in the middle of onboarding on its first practice step: what closing the onboarding window
// leaves behind, what completing onboarding gives the widget, and what the first tours give the
// meetings setup card. One application object per process, as in the application itself.
class tst_QuillhavenAppFirstRun : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<QuillhavenApp> m_app;

    widget::FloatingWidgetManager &widget() const { return *m_app->services()->floatingWidget(); }
    // The one menu bar the main window shows.
    QMenuBar *shownMenuBar() const
    {
        QList<QMenuBar *> shown;
        for (QMenuBar *bar : m_app->mainWindow()->findChildren<QMenuBar *>())
            if (bar->isVisible())
                shown << bar;
        return shown.size() == 1 ? shown.constFirst() : nullptr;
    }
    QList<QUrl> m_caughtUrls;

public:
    // Where the desktop would open an address.
    Q_INVOKABLE void catchUrl(const QUrl &url) { m_caughtUrls << url; }

private:
    bool practiceRegistered() const { return m_app->services()->dictationController()->practiceReceiver() != nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
        AppDefaults::shared().setValue(OnboardingFlow::stepKey, int(OnboardingStep::Practice));
        m_app = std::make_unique<QuillhavenApp>(QStringList{QStringLiteral("quillhaven")}, QProcessEnvironment());
        QVERIFY(m_app->services()->floatingWidget());
        QVERIFY(m_app->mainWindow() && m_app->mainWindow()->showsOnboarding());
        QTRY_COMPARE(widget().onboardingPresence(), WidgetOnboardingPresence::practice);
        QVERIFY(practiceRegistered());
    }

    // With no tray the widget away and no window would leave nothing on screen: the window goes
    // to the taskbar instead, and a second launch (a minimised window is visible to Qt) brings it
    // back as it was.
    void closingWithoutATrayKeepsOnboardingInTheTaskbar()
    {
        m_app->setTrayAvailability([] { return false; });
        const QPointer<MainWindow> window = m_app->mainWindow();
        QVERIFY(!window->close());
        QCoreApplication::processEvents();
        QVERIFY(window);
        QVERIFY(window->isMinimized());
        m_app->reopen();
        QTRY_VERIFY(window && !window->isMinimized() && window->isVisible());
        QCOMPARE(m_app->mainWindow(), window.data());
    }

    // With a tray the window closes: its practice ends, so the widget no longer shows practice;
    // a reopen (the tray, the next launch) resumes onboarding at the saved step.
    void closingWithATrayEndsThePracticeAndReopensAtTheSavedStep()
    {
        m_app->setTrayAvailability([] { return true; });
        QVERIFY(m_app->mainWindow());
        QVERIFY(m_app->mainWindow()->close());
        QTRY_VERIFY(!m_app->mainWindow());
        QCOMPARE(widget().onboardingPresence(), WidgetOnboardingPresence::hidden);
        QVERIFY(!practiceRegistered());
        MainWindowPresenter::shared().show();
        QTRY_VERIFY(m_app->mainWindow() && m_app->mainWindow()->isVisible());
        QVERIFY(m_app->mainWindow()->showsOnboarding());
        QTRY_COMPARE(widget().onboardingPresence(), WidgetOnboardingPresence::practice);
        QVERIFY(practiceRegistered());
    }

    // The dictation-key step shows the Fn status as the card that can offer a restart after
    // "Allow…", not the settings' compact row.
    void theKeyStepShowsTheFnStatusCard()
    {
        auto *container = m_app->mainWindow()->findChild<OnboardingContainerView *>();
        QVERIFY(container);
        container->flow().goTo(OnboardingStep::DictationKey, true);
        QTRY_VERIFY(container->stepView() && container->stepView()->findChild<FnHotkeyStatusView *>());
        QVERIFY(!container->stepView()->findChild<FnHotkeyStatusView *>()->isEmbedded());
        container->flow().goTo(OnboardingStep::Practice, false);
    }

    // The practice step's Start follows the real controller: with no model on disk a start is
    // refused and the step offers the download in place of the refusal's text.
    void thePracticeStartSaysWhyItCannotStart()
    {
        auto *container = m_app->mainWindow()->findChild<OnboardingContainerView *>();
        QVERIFY(container);
        QCOMPARE(container->flow().step(), OnboardingStep::Practice);
        QVERIFY(m_app->services()->dictationController()->recordingStartReadiness().blocker);
        QWidget *step = container->stepView();
        auto *toggle = step->findChild<QHButton *>(QStringLiteral("practiceToggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Start"));
        QVERIFY(!toggle->isEnabled());
        QVERIFY(step->findChild<OnboardingDownloadStatus *>()->isVisibleTo(step));
        QVERIFY(!step->findChild<QWidget *>(QStringLiteral("practiceStartProblem"))->isVisibleTo(step));
    }

    // Offline the model step still leads on: "Use a Model File…" imports the user's own Whisper
    // file, which becomes the dictation model and opens Continue; a file that is no model says why.
    void theModelStepTakesAModelFile()
    {
        auto *container = m_app->mainWindow()->findChild<OnboardingContainerView *>();
        auto *services = m_app->mainWindow()->findChild<LiveOnboardingServices *>();
        QVERIFY(container && services);
        QTemporaryDir files;
        const auto write = [&files](const char *name, const QByteArray &bytes) {
            QFile file(files.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName() : QString();
        };
        const QString notAModel = write("notes.bin", "just some notes");
        const QString model = write("my-whisper.bin", "lmgg model");
        QString chosen = notAModel;
        services->setModelFileChooser([&chosen](QWidget *) { return std::optional<QString>(chosen); });
        container->flow().goTo(OnboardingStep::SpeechModel, true);
        // Rebuilt rows go on a later turn: the button is the one shown.
        const auto useFile = [container]() -> QHButton * {
            QWidget *view = container->stepView();
            for (QHButton *b : view ? view->findChildren<QHButton *>(QStringLiteral("useModelFile")) : QList<QHButton *>())
                if (b->isVisibleTo(view))
                    return b;
            return nullptr;
        };
        QTRY_VERIFY(useFile());
        QVERIFY(!container->flow().canContinue());
        useFile()->click();
        QTRY_VERIFY(container->stepView()->findChild<QWidget *>(QStringLiteral("importFailure")));
        QVERIFY(!container->flow().canContinue());
        QTRY_VERIFY(useFile());
        chosen = model;
        useFile()->click();
        // The file is copied in off the main thread (the step may go on meanwhile, as it may
        // during a download), then made the model in use.
        QTRY_VERIFY(m_app->services()->localModelStore()->selectedModel());
        QVERIFY(container->flow().canContinue());
        const auto selected = m_app->services()->localModelStore()->selectedModel();
        QCOMPARE(selected->name, QStringLiteral("my-whisper"));
        auto *step = container->stepView()->findChild<OnboardingSpeechModelView *>();
        QVERIFY(step);
        QCOMPARE(step->chosen(), QStringLiteral("my-whisper"));
        services->setModelFileChooser({});
        container->flow().goTo(OnboardingStep::Practice, false);
        // With the model there, whatever still refuses a start is said in words.
        QWidget *practice = container->stepView();
        auto *toggle = practice->findChild<QHButton *>(QStringLiteral("practiceToggle"));
        QVERIFY(toggle);
        QVERIFY(!practice->findChild<OnboardingDownloadStatus *>()->isVisibleTo(practice));
        const auto blocker = m_app->services()->dictationController()->recordingStartReadiness().blocker;
        QCOMPARE(toggle->isEnabled(), !blocker);
        auto *problem = practice->findChild<ListText *>(QStringLiteral("practiceStartProblem"));
        QCOMPARE(problem->isVisibleTo(practice), bool(blocker));
        if (blocker)
            QCOMPARE(problem->text(), blocker->message());
    }

    // The window's menus stand over the onboarding too: with no page to show yet, only the
    // three links and the quit are on (Settings… waits for the onboarding, and this copy cannot
    // check for updates), and a link opens its address at once.
    void theOnboardingHasTheMenusWithOnlyTheLinksOn()
    {
        MainWindow *window = m_app->mainWindow();
        QVERIFY(window && window->showsOnboarding());
        QMenuBar *bar = shownMenuBar();
        QVERIFY(bar);
        QStringList menus, on;
        QHash<QString, QAction *> items;
        for (QAction *menu : bar->actions()) {
            menus << QString(menu->text()).remove(QLatin1Char('&'));
            for (QAction *item : menu->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                items.insert(item->text(), item);
                QVERIFY2(!item->isChecked(), qPrintable(item->text()));
                if (item->isEnabled())
                    on << item->text();
            }
        }
        QCOMPARE(menus, (QStringList{QStringLiteral("Quillhaven"), QStringLiteral("View"), QStringLiteral("Help")}));
        QCOMPARE(items.size(), 19);
        QVERIFY(items.contains(QStringLiteral("Settings…")) && items.contains(QStringLiteral("Check for Updates…")));
        QCOMPARE(on, (QStringList{QStringLiteral("Quit Quillhaven"), QStringLiteral("Release Notes"),
                                  QStringLiteral("Contact Support"), QStringLiteral("Quillhaven Website")}));
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "catchUrl");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
        items.value(QStringLiteral("Quillhaven Website"))->trigger();
        QCOMPARE(m_caughtUrls, (QList<QUrl>{HelpLinks::websiteURL()}));
    }

    // The flag that completes onboarding (the flow's last write) hands the widget over at once,
    // without a restart: the resting pill and its input shape come with `completed`. "Settings…"
    // waits for it: until then Ctrl+, stays with the onboarding's fields.
    // Finishing onboarding with "Open at login" turns it on after the launch read it off: a
    // settings pane opened later, before its own read is back, shows it on.
    void onboardingsLoginItemReachesTheSettings()
    {
        auto *services = m_app->mainWindow()->findChild<LiveOnboardingServices *>();
        QVERIFY(services);
        QTRY_VERIFY(m_app->services()->cachedLaunchAtLogin().has_value());
        QVERIFY(!*m_app->services()->cachedLaunchAtLogin());
        services->setLaunchAtLogin(true);
        AppUpdatesSettingsPane pane(AppUpdatesSettingsPane::Services{});
        QVERIFY(pane.launchAtLoginShown());
        services->setLaunchAtLogin(false);
        AppUpdatesSettingsPane later(AppUpdatesSettingsPane::Services{});
        QVERIFY(!later.launchAtLoginShown());
    }

    void completionGivesTheWidgetItsPlace()
    {
        auto *settings = m_app->findChild<QAction *>(QStringLiteral("settingsCommand"));
        QVERIFY(settings);
        QVERIFY(!settings->isEnabled());
        AppDefaults::shared().setValue(QuillhavenApp::hasCompletedOnboardingKey, true);
        QCOMPARE(widget().onboardingPresence(), WidgetOnboardingPresence::completed);
        QVERIFY(m_app->mainWindow() && !m_app->mainWindow()->showsOnboarding());
        QVERIFY(settings->isEnabled());
        // The same menus go on over the content: its page shown checked, the pages on.
        QCOMPARE(shownMenuBar(), m_app->mainWindow()->content()->menuBar());
        QAction *home = m_app->mainWindow()->content()->pageAction(SidebarPage::Home);
        QVERIFY(home->isEnabled() && home->isChecked());
    }

    // A new user's first look at meetings, in the application as it launches after onboarding:
    // the launch tour gone through to Done, the sidebar's setup card taken up ("Take a Look"
    // where it still invites), its "Take the tour" row pressed and the meetings tour gone through
    // to Done tick the row on the card shown, at once, without a relaunch.
    void theSetupCardTicksTheToursEndOnAFirstRun()
    {
        using Kind = MeetingsSetupChecklist::State::Kind;
        MainWindow *window = m_app->mainWindow();
        QVERIFY(window && window->content());
        // At the window's first size on a screen with room for it (the test screen is lower):
        // the card takes its place only where the sidebar has room for it.
        QVERIFY(window->content()->menuBar());
        window->resize(MainWindow::defaultSize + QSize(0, window->content()->menuBar()->height()));
        InteractiveTourController *tours = m_app->services()->interactiveTourController();
        const auto throughTheCards = [&] {
            while (tours->session()) {
                CoachMarkCard *coach = nullptr;
                QTRY_VERIFY((coach = window->findChild<CoachMarkCard *>()) && coach->isVisible());
                const InteractiveTourController::Session before = *tours->session();
                coach->nextButton()->click();
                QTRY_VERIFY(!tours->session() || tours->session()->index != before.index
                            || tours->session()->steps.size() != before.steps.size());
            }
        };
        QTRY_VERIFY(tours->session());
        QCOMPARE(tours->session()->kind, TourKind::App);
        throughTheCards();
        auto *card = window->findChild<MeetingsSetupCard *>();
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        if (MeetingsExploreCard *explore = card->exploreCard())
            explore->lookButton()->click();
        QTRY_VERIFY(card->checklistCard());
        MeetingsSetupChecklistRow *row = card->checklistCard()->row(MeetingsSetupChecklist::Step::Tour);
        QVERIFY(row);
        QCOMPARE(row->state().kind, Kind::Pending);
        row->mainPart()->click();
        QTRY_VERIFY(tours->session().has_value());
        QCOMPARE(tours->session()->kind, TourKind::Meetings);
        throughTheCards();
        QCOMPARE(tours->lastEndReason(), InteractiveTourController::EndReason::Finished);
        auto *shown = window->findChild<MeetingsSetupCard *>();
        QTRY_VERIFY(shown && shown->isVisible() && shown->checklistCard());
        QCOMPARE(shown->checklistCard()->row(MeetingsSetupChecklist::Step::Tour)->state().kind, Kind::Done);
    }

    void cleanupTestCase()
    {
        m_app.reset();
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tst_QuillhavenAppFirstRun test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_QuillhavenAppFirstRun.moc"
