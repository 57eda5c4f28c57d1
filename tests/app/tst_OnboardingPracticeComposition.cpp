// The onboarding's practice as the application composes it: the real service root and main
// window over the sound server of scripts/test-env (its virtual microphone), a model file of the
// user's own. What the practice scene says while the practice dictation records.

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "core/AppDefaults.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "ui/design/controls/QHButton.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"
#include "ui/onboarding/services/LiveOnboardingServices.h"
#include "../audio/PulseTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

// Runs one practice dictation through the real main window: a model file is imported, the step's
// own button starts the recording and the controller cancels it. The text the scene would show is
// compared before, during and after. Defaults, services and window are built in that order, each
// from the one before, and the test reaches the onboarding's objects by searching the window's
// children.
class tst_OnboardingPracticeComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Members are destroyed in reverse order, so the window goes before the services and the
    // services before the defaults they were given by reference.
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MainWindow> m_window;

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        // Both variables are set before the first AppDirectories call and before the services
        // exist, so that paths taken from them lie in the temporary home.
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        // Stored before the window is built from these defaults, as the number of the step.
        m_defaults->setValue(OnboardingFlow::stepKey, int(OnboardingStep::Practice));
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        m_services = std::make_unique<AppServices>(*m_defaults, false, AppPlatform{});
        m_window = std::make_unique<MainWindow>(*m_defaults);
        m_window->setServices(m_services.get());
        m_window->show();
        QVERIFY(m_window->showsOnboarding());
    }

    // While the practice dictation records the scene says "Listening…" with its pill lit; once it
    // stops, its placeholder is back.
    void thePracticeSceneSaysWhenItListens()
    {
        auto *container = m_window->findChild<OnboardingContainerView *>();
        auto *onboarding = m_window->findChild<LiveOnboardingServices *>();
        QVERIFY(container && onboarding);
        // A model of the user's own, so that only the microphone could refuse a start.
        const QString model = m_home.filePath(QStringLiteral("my-whisper.bin"));
        QFile file(model);
        // write returns the bytes written, 10 for this text, or -1 on failure; closing then
        // flushes them before the import reads the file.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("lmgg model") > 0);
        file.close();
        onboarding->setModelFileChooser([model](QWidget *) { return std::optional<QString>(model); });
        std::optional<OnboardingModelImport> imported;
        // Connected before the import begins, so its result cannot be missed; the optional stays
        // empty until one arrives.
        connect(onboarding, &OnboardingServices::modelFileImported, this, [&imported](const OnboardingModelImport &r) { imported = r; });
        QVERIFY(!onboarding->importModelFile(nullptr)); // copied in off the main thread
        // A result without a name does not end this wait, so a failed import shows as a timeout
        // here.
        QTRY_VERIFY(imported && imported->name);
        container->flow().goTo(OnboardingStep::Practice, true);

        LocalTranscriptionController *controller = m_services->dictationController();
        const OnboardingScenePanel *scene = container->scenePanel();
        const auto shown = [scene] {
            return StepScenes::practiceShownText(scene->inputs().practice, PracticeExercise::Message, scene->inputs().isListening);
        };
        QCOMPARE(shown(), QStringLiteral("Your words appear here."));
        // Looks the button up afresh on each call and gives null while there is no step view, so
        // the wait below can keep polling.
        const auto toggle = [container] {
            QWidget *step = container->stepView();
            return step ? step->findChild<QHButton *>(QStringLiteral("practiceToggle")) : nullptr;
        };
        const auto blocker = [controller] {
            const auto refused = controller->recordingStartReadiness().blocker;
            return refused ? refused->message() : QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(toggle() && toggle()->isEnabled(), qPrintable(blocker()), 20000);
        toggle()->click();
        QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), DictationPhase::Recording, 20000);
        // Neither check waits: the scene must already have followed when the phase is seen as
        // Recording.
        QVERIFY(scene->inputs().isListening);
        QCOMPARE(shown(), QStringLiteral("Listening\u2026"));

        QCoro::waitFor(controller->cancelDictation(false));
        QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), DictationPhase::Idle, 20000);
        QVERIFY(!scene->inputs().isListening);
        QCOMPARE(shown(), QStringLiteral("Your words appear here."));
    }

    void cleanupTestCase()
    {
        // The window holds a plain pointer to the services, so it goes first. After a skipped
        // set-up both are null and reset does nothing.
        m_window.reset();
        m_services.reset();
    }
};

QTEST_MAIN(tst_OnboardingPracticeComposition)
#include "tst_OnboardingPracticeComposition.moc"
