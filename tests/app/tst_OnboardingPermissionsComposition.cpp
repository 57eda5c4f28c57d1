// The onboarding's permissions as the application composes them: the real service root and main
// window, with the platform's answers (the accessibility switch, XTest, the sound server) set
// here. The onboarding reads the microphone as the settings' permissions do: Quillhaven hears the
// user while the sound server answers.

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "ai/EnhancementService.h"
#include "audio/MicrophoneLevelMonitor.h"
#include "core/AppDefaults.h"
#include "input/InputPermissions.h"
#include "ui/design/controls/QHButton.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/container/OnboardingPermissionsView.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/onboarding/services/LiveOnboardingServices.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_OnboardingPermissionsComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MainWindow> m_window;
    bool m_soundServer = false;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(OnboardingFlow::stepKey, int(OnboardingStep::Permissions));
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        m_services = std::make_unique<AppServices>(*m_defaults, false, AppPlatform{});
        // Accessibility and XTest granted; the sound server as each test sets it.
        InputPermissions::setChecks({[] { return true; }, [] { return true; }, [] { return true; }, [this] { return m_soundServer; }});
        m_window = std::make_unique<MainWindow>(*m_defaults);
        m_window->setServices(m_services.get());
        m_window->show();
        QVERIFY(m_window->showsOnboarding());
    }

    // Without a sound server the microphone row is the one to act on, with its way to the sound
    // settings, and the step does not count as done; once the server answers (the step's own
    // poll), the row is granted and Continue is offered.
    void theMicrophoneFollowsTheSoundServer()
    {
        auto *container = m_window->findChild<OnboardingContainerView *>();
        auto *onboarding = m_window->findChild<LiveOnboardingServices *>();
        QVERIFY(container && onboarding);
        OnboardingFlow &flow = container->flow();
        QCOMPARE(flow.step(), OnboardingStep::Permissions);

        m_soundServer = false;
        onboarding->refreshInputPermissions();
        QVERIFY(!onboarding->permissionStates().microphone);
        QVERIFY(onboarding->permissionStates().accessibility);
        QVERIFY(!flow.canContinue());
        QVERIFY(flow.showsSetUpLater());
        const auto *rows = container->stepView()->findChild<OnboardingPermissionsView *>();
        QVERIFY(rows);
        // What the three rows offer (the system-audio card below them has its own).
        const auto buttonTexts = [rows] {
            QStringList texts;
            for (const PermissionRowCard *row : rows->findChildren<PermissionRowCard *>())
                for (const QHButton *button : row->findChildren<QHButton *>())
                    texts << button->text();
            return texts;
        };
        QTRY_COMPARE(buttonTexts(), QStringList{QStringLiteral("Open Settings…")});

        m_soundServer = true;
        QTRY_VERIFY_WITH_TIMEOUT(onboarding->permissionStates().microphone, 5000);
        QVERIFY(flow.canContinue());
        QVERIFY(!flow.showsSetUpLater());
        QTRY_VERIFY(buttonTexts().isEmpty());
    }

    // The microphone step's level test says the sound server is gone rather than listening to
    // nothing, and listens again once it is back.
    void theMicrophoneTestFollowsTheSoundServer()
    {
        auto *container = m_window->findChild<OnboardingContainerView *>();
        auto *onboarding = m_window->findChild<LiveOnboardingServices *>();
        QVERIFY(container && onboarding);
        container->flow().goTo(OnboardingStep::Microphone, true);
        MicrophoneLevelMonitor *monitor = onboarding->microphoneMonitor();
        QVERIFY(monitor);

        m_soundServer = false;
        onboarding->refreshInputPermissions();
        QTRY_COMPARE(monitor->state(), MicrophoneLevelMonitor::State::NeedsPermission);
        QVERIFY(!container->flow().readiness().microphoneReady);

        m_soundServer = true;
        onboarding->refreshInputPermissions();
        QTRY_VERIFY(monitor->state() != MicrophoneLevelMonitor::State::NeedsPermission);
    }

    // The Screen Recording card is there only while AI enhancement is on and its service within
    // reach: turning it off (or the service going) redraws the step at once, not at some later
    // change of the flow.
    void theStepFollowsAiEnhancement()
    {
        auto *onboarding = m_window->findChild<LiveOnboardingServices *>();
        EnhancementService *enhancement = m_services->enhancementService();
        QVERIFY(onboarding && enhancement);
        const bool was = enhancement->isEnabled();
        enhancement->setEnabled(true);
        QSignalSpy redraws(onboarding, &OnboardingServices::readinessChanged);
        enhancement->setEnabled(false);
        QVERIFY(!redraws.isEmpty());
        QVERIFY(!onboarding->showsScreenRecordingCard());
        redraws.clear();
        enhancement->setEnabled(true);
        QVERIFY(!redraws.isEmpty());
        enhancement->setEnabled(was);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_services.reset();
        InputPermissions::resetForTesting();
    }
};

QTEST_MAIN(tst_OnboardingPermissionsComposition)
#include "tst_OnboardingPermissionsComposition.moc"
