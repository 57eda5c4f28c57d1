// The General tab over a real hotkey manager (inert listeners, a Fn service whose status the
// test sets), a real microphone manager on a device list the test gives, the paused-apps list
// and the dictation activity, all in temporary defaults.
#include "doubles/FixedDictation.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "ui/main/settings/GeneralSettingsPane.h"

#include "shell/DictationActivity.h"
#include "shell/PausedApps.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "input/FnHotkeyCoordinator.h"
#include "input/HotkeyManager.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include "ui/design/controls/QHIconButton.h"
#include "ui/scratchpad/page/ScratchpadScreenHotkeys.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/main/settings/FnHotkeyStatusView.h"
#include "ui/main/settings/MouseButtonRow.h"
#include "ui/main/settings/ScratchpadSettingsSection.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsPermissions.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/main/settings/WritingContextSection.h"
#include "insertion/context/WritingContextPreferences.h"

#include "keeping/KeepCheck.h"
#include "design/AccessibilityEvents.h"
#include "doubles/FixedMicrophones.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QNetworkAccessManager>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {
class IdleDictation final : public DictationControlling {
public:
    DictationPhase phase() const override { return DictationPhase::Idle; }
    bool insertionWorkInProgress() const override { return false; }
    std::optional<QUuid> currentOperationId() const override { return std::nullopt; }
    void toggleRecording(std::function<void()> done) override { done(); }
    void cancelDictation(bool, std::function<void()> done) override { done(); }
    void showStillBusyNotice() override {}
    bool showHandsFreeLockHint(const QString &, const QUuid &) override { return false; }
    void dismissHandsFreeLockHint() override {}
};

class FakeFnService final : public FnHotkeyServing {
public:
    void setEventHandler(std::function<void(FnHotkeyInputEvent)>) override {}
    void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> handler) override { m_handler = std::move(handler); }
    FnHotkeyMonitoringStatus status() const override { return m_status; }
    bool isRunning() const override { return running; }
    bool systemActionIsReady() const override { return true; }
    void start() override { running = true; }
    void stop() override { running = false; }
    // Like the real coordinator, a try answers with its new status at once, inside the press.
    void retry() override { answerNow(); }
    void authorizeSystemAction() override { answerNow(); }
    void releaseSystemAction() override {}
    void releaseForTermination() override {}
    void publish(FnHotkeyMonitoringStatus status)
    {
        m_status = status;
        if (m_handler)
            m_handler(status);
    }
    bool running = false;
    std::optional<FnHotkeyMonitoringStatus> answer;

private:
    void answerNow()
    {
        if (answer)
            publish(*answer);
    }
    std::function<void(FnHotkeyMonitoringStatus)> m_handler;
    FnHotkeyMonitoringStatus m_status;
};


class StoredShortcut final : public NamedShortcuts {
public:
    std::optional<QString> stored = QStringLiteral("Ctrl+Alt+D");
    std::optional<QString> description(const QString &) const override { return stored; }
    bool record(const QString &, quint32, quint32) override { return true; }
    void clear(const QString &name) override
    {
        stored.reset();
        Q_EMIT changed(name);
    }
    void store(const QString &text)
    {
        stored = text;
        Q_EMIT changed(QStringLiteral("toggleRecording"));
    }
};

// What the keeping scenes stand on: temporary defaults, a microphone manager over a device list
// the scene sets, a named shortcut.
struct Grounds {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T")};
    FixedMicrophones microphones;
    AudioInputManager audio{defaults, QStringLiteral("T"), microphones, [](auto) { return std::make_unique<UnwatchedMicrophones>(); }};
    StoredShortcut shortcuts;
    ManualClock clock;
    PausedApps paused{defaults, nullptr, false};
    WritingContextPreferences writingContext{defaults};
    // No desktop entries: an application is named by its id.
    ApplicationInfoCache applications{{dir.filePath(QStringLiteral("applications"))}};
    void plug(QList<AudioInputDevice> devices)
    {
        microphones.current.availableDevices = std::move(devices);
        audio.refreshDevices();
    }
};

// The scene's button by what it says; a scene without it has nothing to hold and fails.
void holdButton(keep_check::Scene &scene, QWidget *view, const QString &said)
{
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(view) && (button->text() == said || button->accessibleName() == said))
            scene.pressed = scene.focused = button;
    if (!scene.pressed)
        scene.root.reset();
}

keep_check::Scene microphoneScene(std::function<void(Grounds &)> change)
{
    auto g = std::make_shared<Grounds>();
    g->plug({fixedMicrophone(1, QStringLiteral("Desk Mic")), fixedMicrophone(2, QStringLiteral("Headset"))});
    auto *picker = new MicrophonePickerList(g->audio);
    keep_check::Scene scene;
    scene.keep = g;
    scene.root = keep_check::window(picker, {420, 360});
    holdButton(scene, picker, QStringLiteral("Headset"));
    scene.publish = [g, change] { change(*g); };
    return scene;
}

// A list of applications with two listed: the second's remove button is held, the Add App… menu
// opened, while `change` lists or unlists another application.
keep_check::Scene appListScene(std::function<QWidget *(Grounds &)> build, std::function<void(Grounds &)> change)
{
    auto g = std::make_shared<Grounds>();
    QWidget *view = build(*g);
    keep_check::Scene scene;
    scene.keep = g;
    scene.root = keep_check::window(view, {640, 480});
    if (scene.root)
        new QHOverlayHost(scene.root.get(), g->clock); // where the Add App… menu shows
    holdButton(scene, view, QStringLiteral("Remove org.example.B"));
    auto *add = view->findChild<AddAppButton *>();
    scene.openMenu = [add] {
        add->press();
        return add->isMenuOpen();
    };
    scene.menuIsOpen = [add = QPointer<AddAppButton>(add)] { return add && add->isMenuOpen(); };
    scene.publish = [g, change] { change(*g); };
    return scene;
}

// A hotkey manager with Fn chosen over a Fn service whose status the scene sets.
struct FnGrounds {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T")};
    ManualClock clock;
    IdleDictation controller;
    FakeFnService fn;
    std::unique_ptr<HotkeyManager> hotkeys;
    FnGrounds()
    {
        HotkeyManager::Listeners listeners;
        listeners.fnHotkeyService = &fn;
        hotkeys = std::make_unique<HotkeyManager>(controller, defaults, clock, false, listeners);
        hotkeys->setSelectedHotkey(HotkeyOption::Fn);
        fn.publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::EventTapUnavailable));
    }
};

// The Fn row's Try Again held while Fn fails again for another reason, which offers it again.
keep_check::Scene fnStatusScene(bool embedded)
{
    auto g = std::make_shared<FnGrounds>();
    auto *view = new FnHotkeyStatusView(*g->hotkeys, embedded, {}, g->clock);
    keep_check::Scene scene;
    scene.keep = g;
    scene.root = keep_check::window(view, {640, 200});
    holdButton(scene, view, QStringLiteral("Try Again"));
    scene.publish = [g] { g->fn.publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionWriteFailed)); };
    return scene;
}

// The views of the General tab that a model change reaches while the user is on one of their rows.
const QList<keep_check::Row> &generalKeeping()
{
    // The two application lists, each with two apps listed.
    static const auto pausedApps = [](Grounds &g) -> QWidget * {
        g.paused.add(QStringLiteral("org.example.A"));
        g.paused.add(QStringLiteral("org.example.B"));
        return new PausedAppsSettingsSection(g.paused, {}, &g.applications);
    };
    static const auto neverRead = [](Grounds &g) -> QWidget * {
        g.writingContext.exclude(QStringLiteral("org.example.A"));
        g.writingContext.exclude(QStringLiteral("org.example.B"));
        return new WritingContextSection(g.writingContext, true, {}, &g.applications);
    };
    static const QList<keep_check::Row> table{
        {"Fn status row", "Fn fails again for another reason", [] { return fnStatusScene(true); }},
        {"Fn status card", "Fn fails again for another reason", [] { return fnStatusScene(false); }},
        {"shortcut recorder", "the shortcut is stored again from elsewhere", [] {
             auto g = std::make_shared<Grounds>();
             auto *recorder = new ShortcutRecorder(g->shortcuts, QStringLiteral("toggleRecording"));
             keep_check::Scene scene;
             scene.keep = g;
             scene.root = keep_check::window(recorder, {420, 120});
             holdButton(scene, recorder, QStringLiteral("Change"));
             scene.publish = [g] { g->shortcuts.store(QStringLiteral("Ctrl+Alt+E")); };
             return scene;
         }},
        {"microphone picker", "another microphone is plugged in",
         [] { return microphoneScene([](Grounds &g) {
                  g.plug({fixedMicrophone(1, QStringLiteral("Desk Mic")), fixedMicrophone(2, QStringLiteral("Headset")),
                          fixedMicrophone(3, QStringLiteral("Loopback"), AudioDeviceTransport::Kind::Virtual)});
              }); }},
        {"microphone picker", "another row is chosen", [] { return microphoneScene([](Grounds &g) { g.audio.selectDevice(1); }); }},
        {"paused apps", "another app is paused from elsewhere",
         [] { return appListScene(pausedApps, [](Grounds &g) { g.paused.add(QStringLiteral("org.example.C")); }); }},
        {"paused apps", "the app above is removed",
         [] { return appListScene(pausedApps, [](Grounds &g) { g.paused.remove(QStringLiteral("org.example.A")); }); }},
        {"writing context's apps", "another app is never read",
         [] { return appListScene(neverRead, [](Grounds &g) { g.writingContext.exclude(QStringLiteral("org.example.C")); }); }},
        {"writing context's apps", "the app above is read again", [] {
             return appListScene(neverRead, [](Grounds &g) { g.writingContext.removeExclusion(QStringLiteral("org.example.A")); });
         }},
        {"mouse button row", "another button is bound from elsewhere", [] {
             auto g = std::make_shared<FnGrounds>();
             g->hotkeys->setMouseButton(MouseButton{3});
             auto *view = new MouseButtonRow(*g->hotkeys, [] { return true; }, g->clock);
             keep_check::Scene scene;
             scene.keep = g;
             scene.root = keep_check::window(view, {640, 160});
             holdButton(scene, view->findChild<SettingsRow *>(), QStringLiteral("Remove the mouse button"));
             scene.publish = [g] { g->hotkeys->setMouseButton(MouseButton{4}); };
             return scene;
         }},
        {"permissions section", "the sound server comes back", [] {
             auto g = std::make_shared<Grounds>();
             InputPermissions::Snapshot missing;
             missing.accessibilityTrusted = true;
             auto *section = new PermissionsSettingsSection(GeneralSettingsServices{}, missing, {});
             keep_check::Scene scene;
             scene.keep = g;
             scene.root = keep_check::window(section, {640, 320});
             scene.pressed = scene.focused = section->findChild<QAbstractButton *>(QStringLiteral("allowPasting"));
             scene.publish = [section, missing]() mutable {
                 missing.audioServerReachable = true;
                 section->setSnapshot(missing);
             };
             return scene;
         }},
    };
    return table;
}
} // namespace

// The mouse button as XWayland sees it: over X11 windows only.
class X11WindowsOnlyMouse final : public MouseButtonMonitoring {
public:
    void setOnButton(std::function<void(bool, double)>) override {}
    void setButton(std::optional<MouseButton>) override {}
    void setSuspended(bool) override {}
    bool seesEveryWindow() const override { return false; }
};

// A hotkey manager listening for a mouse button through a monitor that hears nothing: the mouse
// button row's tests press its buttons themselves.
struct MouseButtonHotkeys {
    InertMouseButtonMonitor mouse;
    HotkeyManager hotkeys;

    MouseButtonHotkeys(DictationControlling &controller, AppDefaults &defaults, Clock &clock, FnHotkeyServing *fn)
        : hotkeys(controller, defaults, clock, true, listeners(fn, mouse))
    {
    }

    static HotkeyManager::Listeners listeners(FnHotkeyServing *fn, InertMouseButtonMonitor &mouse)
    {
        HotkeyManager::Listeners l;
        l.fnHotkeyService = fn;
        l.mouseMonitor = &mouse;
        return l;
    }
};

class GeneralPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void freshInstallation();
    void theKeyHintKeepsItsParts();
    void dictatingDisablesRows_data();
    void dictatingDisablesRows();
    void aRecordingEndsWhenTheRecorderCannotTakeKeys_data();
    void aRecordingEndsWhenTheRecorderCannotTakeKeys();
    void fnPanelFollowsTheStatus();
    void theRecordersMessageIsToldOnlyWhenItChanges();
    void fnRowKeepsItsTitleOnOneLine_data();
    void fnRowKeepsItsTitleOnOneLine();
    void fnStatusTextsReadAsOneElement_data();
    void fnStatusTextsReadAsOneElement();
    void fnStatusIconIsOnlyDrawn_data();
    void fnStatusIconIsOnlyDrawn();
    void fnStatusCardHasTheKitsCorners();
    void fnRowsNewButtonIsTabbedInPlace();
    void aNameSetAgainUnchangedIsNotTold_data();
    void aNameSetAgainUnchangedIsNotTold();
    void theKeyHintIsToldOnlyWhenItChanges_data();
    void theKeyHintIsToldOnlyWhenItChanges();
    void fnButtonThatGoesWithItsPressHandsTheKeyboardOn_data();
    void fnButtonThatGoesWithItsPressHandsTheKeyboardOn();
    void fnStatusChangeIsHeard();
    void microphoneDetail();
    void microphoneRowsWearTheFocusRing();
    void aMicrophoneRowHasTheKitsContinuousCorners();
    void aMicrophoneRowIsToldOnlyWhenItsNameChanges();
    void systemDefaultRowShowsAndTellsOnlyANameItHas_data();
    void systemDefaultRowShowsAndTellsOnlyANameItHas();
    void mouseButtonRecording();
    void mouseButtonSaysWhereItDictates_data();
    void mouseButtonSaysWhereItDictates();
    void mouseButtonStatusFollowsTheTrust_data();
    void mouseButtonStatusFollowsTheTrust();
    void mouseButtonHintIsHeard();
    void mouseButtonControlsKeepTheStandardWidth_data();
    void mouseButtonControlsKeepTheStandardWidth();
    void mouseButtonControlsKeepTheKeyboardInSight_data();
    void mouseButtonControlsKeepTheKeyboardInSight();
    void mouseButtonRecordingPassesOrSwallows_data();
    void mouseButtonRecordingPassesOrSwallows();
    void permissionRows_data();
    void permissionRows();
    void accessibilityAllow();
    void microphoneOpenSettings_data();
    void microphoneOpenSettings();
    void pastingAllow();
    void permissionsFollowAnotherRead();
    void pausedApps();
    void aRemovedAppLeavesTheKeyboardInTheList_data();
    void aRemovedAppLeavesTheKeyboardInTheList();
    void scratchpadOpenBehaviorShown_data();
    void scratchpadOpenBehaviorShown();
    void scratchpadOpenBehaviorDialog();
    void behaviorCardAnswersOnlyOnItsRoundedShape();
    void behaviorCardShowsTheKeyboardFocus();
    void languagesDialogFollowsTheService();
    void theOnboardingKeySectionAsksForTheKeyAlone();
    void theOnboardingKeyCardPadsEachRowItself();
    void theOnboardingKeyStepShowsTheFnStatusWhileFnIsTheKey_data();
    void theOnboardingKeyStepShowsTheFnStatusWhileFnIsTheKey();
    void keeping_data() { keep_check::addRows(generalKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(generalKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

private:
    void makePane();
    GeneralSettingsServices paneServices();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<IdleDictation> m_controller;
    std::unique_ptr<FakeFnService> m_fn;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<FixedMicrophones> m_microphones;
    std::unique_ptr<AudioInputManager> m_audio;
    std::unique_ptr<FixedDictation> m_phases;
    std::unique_ptr<DictationActivity> m_activity;
    std::unique_ptr<PausedApps> m_paused;
    std::unique_ptr<QHDialogCenter> m_dialogs;
    ScratchpadScreenHotkeys m_scratchpadHotkeys;
    std::unique_ptr<ScratchpadPreferences> m_scratchpad;
    std::unique_ptr<SettingsPermissions> m_permissions;
    NullPipelineTrace m_trace;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<EnhancementService> m_enhancement; // none unless a test makes one
    std::unique_ptr<GeneralSettingsPane> m_pane;
    InputPermissions::Snapshot m_snapshot;
    bool m_enableAnswer = true;
    int m_enables = 0;
    bool m_soundSettingsOpen = true; // what opening the sound settings answers
    int m_soundSettingsOpened = 0;
};

void GeneralPaneTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
    m_clock = std::make_unique<ManualClock>();
    m_controller = std::make_unique<IdleDictation>();
    m_fn = std::make_unique<FakeFnService>();
    HotkeyManager::Listeners listeners;
    listeners.fnHotkeyService = m_fn.get();
    m_hotkeys = std::make_unique<HotkeyManager>(*m_controller, *m_defaults, *m_clock, false, listeners);
    m_microphones = std::make_unique<FixedMicrophones>();
    m_audio = std::make_unique<AudioInputManager>(*m_defaults, QStringLiteral("T"), *m_microphones,
                                                  [](auto) { return std::make_unique<UnwatchedMicrophones>(); });
    m_phases = std::make_unique<FixedDictation>();
    m_activity = std::make_unique<DictationActivity>(*m_clock);
    m_activity->bind(m_phases.get());
    m_paused = std::make_unique<PausedApps>(*m_defaults, nullptr, false);
    m_dialogs = std::make_unique<QHDialogCenter>();
    m_snapshot = {};
    m_snapshot.accessibilityTrusted = m_snapshot.postEventTrusted = m_snapshot.audioServerReachable = true;
    m_enableAnswer = true;
    m_enables = 0;
    m_soundSettingsOpen = true;
    m_soundSettingsOpened = 0;
}

void GeneralPaneTest::cleanup()
{
    // Users before what they use.
    m_pane.reset();
    m_dialogs.reset();
    m_enhancement.reset();
    m_network.reset();
    m_scratchpad.reset();
    m_paused.reset();
    m_activity.reset();
    m_phases.reset();
    m_audio.reset();
    m_microphones.reset();
    m_hotkeys.reset();
    m_fn.reset();
    m_controller.reset();
    m_clock.reset();
    m_defaults.reset();
    // Last: settings saved on the way out would make the folder again.
    m_dir.reset();
}

// Remove pressed from the keyboard on a paused application: the keyboard goes to the row that
// takes its place, else to the row above, else to the section's add button; left to the window
// it went to the top of the pane, where the next Space opened the dictation key's dialog.
void GeneralPaneTest::aRemovedAppLeavesTheKeyboardInTheList_data()
{
    QTest::addColumn<QStringList>("apps");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("landsOn");
    QTest::newRow("the first of two") << QStringList{"zeta", "alpha"} << "zeta" << "Remove alpha";
    QTest::newRow("the last of two") << QStringList{"zeta", "alpha"} << "alpha" << "Remove zeta";
    QTest::newRow("the middle one") << QStringList{"zeta", "alpha", "mu"} << "alpha" << "Remove mu";
    QTest::newRow("the only one") << QStringList{"zeta"} << "zeta" << "";
}

void GeneralPaneTest::aRemovedAppLeavesTheKeyboardInTheList()
{
    QFETCH(QStringList, apps);
    QFETCH(QString, removed);
    QFETCH(QString, landsOn);
    makePane();
    for (const QString &app : apps)
        m_paused->add(app);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(m_pane.get());
    window.resize(800, 1600);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractButton *remove = nullptr;
    for (SettingsAppRow *row : m_pane->pausedApps()->appRows())
        if (row->applicationId() == removed)
            remove = static_cast<QAbstractButton *>(row->removeButton());
    QVERIFY(remove);
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Space);
    QVERIFY(!m_paused->applicationIds().contains(removed));
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused && focused->isVisible());
    QVERIFY(m_pane->pausedApps()->isAncestorOf(focused));
    if (landsOn.isEmpty())
        QVERIFY(m_pane->pausedApps()->addButton()->isAncestorOf(focused) || focused == m_pane->pausedApps()->addButton());
    else
        QCOMPARE(focused->accessibleName(), landsOn);
    column->removeWidget(m_pane.get());
    m_pane->setParent(nullptr); // the fixture deletes it
}

void GeneralPaneTest::makePane()
{
    m_pane.reset();
    m_pane = std::make_unique<GeneralSettingsPane>(paneServices());
}

GeneralSettingsServices GeneralPaneTest::paneServices()
{
    GeneralSettingsServices services;
    services.defaults = m_defaults.get();
    services.hotkeys = m_hotkeys.get();
    services.audio = m_audio.get();
    services.dictation = m_activity.get();
    services.pausedApps = m_paused.get();
    services.dialogs = m_dialogs.get();
    services.clock = m_clock.get();
    services.scratchpad = m_scratchpad.get();
    services.enhancement = m_enhancement.get();
    m_permissions = std::make_unique<SettingsPermissions>([this] { return m_snapshot; });
    services.permissions = m_permissions.get();
    services.requestAccessibility = [this] {
        ++m_enables;
        if (m_enableAnswer)
            m_snapshot.accessibilityTrusted = true;
        return m_enableAnswer ? std::nullopt : std::optional<QString>(QStringLiteral("Turn them on in your desktop's settings."));
    };
    services.openMicrophoneSettings = [this] {
        ++m_soundSettingsOpened;
        return m_soundSettingsOpen;
    };
    services.applications.windows = [] { return QList<RunningWindow>{}; };
    return services;
}

void GeneralPaneTest::freshInstallation()
{
    makePane();
    QCOMPARE(m_pane->themeSelect()->selection().toInt(), int(AppAppearance::system));
    QVERIFY(m_pane->pointerRow()->isOn());
    QCOMPARE(m_pane->pointerRow()->title(), QStringLiteral("Pointing hand on buttons"));
    QVERIFY(m_pane->soundsRow()->isOn());
    QVERIFY(!m_pane->muteRow()->isOn());
    QVERIFY(m_pane->permissions()->rowTitles().isEmpty());
    QVERIFY(m_pane->permissions()->isHidden());
    m_pane->themeSelect()->selectionChosen(int(AppAppearance::dark));
    QCOMPARE(m_defaults->stringValue(QStringLiteral("Quillhaven.Appearance")), QStringLiteral("dark"));
    m_hotkeys->setSelectedHotkey(HotkeyOption::None);
    QCOMPARE(m_pane->keyHint(), QStringLiteral("No key chosen yet."));
    m_hotkeys->setSelectedHotkey(HotkeyOption::Custom); // nothing recorded
    QCOMPARE(m_pane->keyHint(), QStringLiteral("No key chosen yet."));
    // A second dialog waits behind the first.
    m_pane->openMicrophoneDialog();
    m_pane->openLanguagesDialog();
    QCOMPARE(m_dialogs->current()->title, QStringLiteral("Microphone"));
    QCOMPARE(m_dialogs->queuedCount(), 0); // no enhancement service: no languages dialog
    m_pane->openDictationKeyDialog();
    QCOMPARE(m_dialogs->queuedCount(), 1);
}

// The row's hint follows the key in place: a dictation's phase or a microphone change, which
// resync the pane, leave the hint's parts (and what a screen reader holds of them) alone.
void GeneralPaneTest::theKeyHintKeepsItsParts()
{
    m_hotkeys->setSelectedHotkey(HotkeyOption::RightShift);
    makePane();
    QPointer<QHKeycap> keycap = m_pane->dictationKeyRow()->findChild<QHKeycap *>();
    QVERIFY(keycap);
    QCOMPARE(keycap->label(), *m_hotkeys->selectedHotkeyShortLabel());
    // A reader hears the hint once, as one sentence: its parts are not elements of their own.
    QWidget *hint = keycap->parentWidget();
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(hint);
    QVERIFY(heard);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Hold %1 and speak.").arg(*m_hotkeys->selectedHotkeyShortLabel()));
    QCOMPARE(heard->childCount(), 0);
    m_phases->publish(DictationPhase::Recording);
    m_microphones->current.availableDevices = {fixedMicrophone(1, QStringLiteral("Desk Mic"))};
    m_audio->refreshDevices();
    m_phases->publish(DictationPhase::Idle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(keycap);
    m_hotkeys->setSelectedHotkey(HotkeyOption::Fn);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(keycap);
    QCOMPARE(keycap->label(), *m_hotkeys->selectedHotkeyShortLabel());
    m_hotkeys->setSelectedHotkey(HotkeyOption::None);
    QVERIFY(keycap && keycap->isHidden());
    QCOMPARE(m_pane->keyHint(), QStringLiteral("No key chosen yet."));
}

void GeneralPaneTest::dictatingDisablesRows_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("recording") << int(DictationPhase::Recording) << false;
    QTest::newRow("transcribing") << int(DictationPhase::Transcribing) << false;
    QTest::newRow("enhancing") << int(DictationPhase::Enhancing) << false;
}

void GeneralPaneTest::dictatingDisablesRows()
{
    QFETCH(int, phase);
    QFETCH(bool, enabled);
    makePane();
    m_phases->publish(DictationPhase(phase));
    QCOMPARE(m_pane->dictationKeyButton()->isEnabled(), enabled);
    QCOMPARE(m_pane->microphoneButton()->isEnabled(), enabled);
    QCOMPARE(m_pane->mouseRow()->isEnabled(), enabled);
    QVERIFY(m_pane->themeSelect()->isEnabled());
    QVERIFY(m_pane->pointerRow()->isEnabled());
    m_phases->publish(DictationPhase::Idle);
    m_clock->advance(std::chrono::seconds(5)); // past the processing hold
    QTRY_VERIFY(m_pane->dictationKeyButton()->isEnabled());
    QVERIFY(m_pane->microphoneButton()->isEnabled());
    QVERIFY(m_pane->mouseRow()->isEnabled());
}

// The dictation-key dialog's recorders, recording a chord or a mouse button, are disabled by a
// dictation or put away: the keyboard grab and the hotkeys' pause end with the recording, so the
// dictation's paste and the user's typing go where they go, and a disabled row binds nothing.
void GeneralPaneTest::aRecordingEndsWhenTheRecorderCannotTakeKeys_data()
{
    QTest::addColumn<bool>("dictation");
    QTest::newRow("a dictation starts") << true;
    QTest::newRow("the recorder is put away") << false;
}

void GeneralPaneTest::aRecordingEndsWhenTheRecorderCannotTakeKeys()
{
    QFETCH(bool, dictation);
    StoredShortcut shortcuts;
    GeneralSettingsServices services = paneServices();
    services.shortcuts = &shortcuts;
    m_hotkeys->setSelectedHotkey(HotkeyOption::Custom);
    ShortcutSettingsSection section(services, QString());
    section.resize(540, 400);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    auto *recorder = section.findChild<ShortcutRecorder *>();
    QVERIFY(recorder);
    auto *mouse = section.findChild<MouseButtonRow *>();
    QVERIFY(mouse);
    recorder->startRecording();
    mouse->startRecording();
    QVERIFY(m_hotkeys->isCapturingShortcut());
    QVERIFY(m_hotkeys->isRecordingMouseButton());
    QCOMPARE(QWidget::keyboardGrabber(), recorder);

    if (dictation)
        m_phases->publish(DictationPhase::Recording);
    else
        section.hide();
    QVERIFY(!recorder->isRecording());
    QVERIFY(!m_hotkeys->isCapturingShortcut());
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    QVERIFY(!mouse->isRecording());
    QVERIFY(!m_hotkeys->isRecordingMouseButton());
}

// The recorder sets its message at each start and refusal: a reader hears it as the recorder's
// description only when it changes (the sentinel fails one told again unchanged).
void GeneralPaneTest::theRecordersMessageIsToldOnlyWhenItChanges()
{
    StoredShortcut shortcuts;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The keyboard elsewhere, so that a start hides no button it is on.
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    auto *recorder = new ShortcutRecorder(shortcuts, QStringLiteral("toggleRecording"));
    layout->addWidget(recorder);
    window.resize(420, 160);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    test::AccessibilityEvents told;
    const auto startAndCancel = [recorder](int key) {
        recorder->startRecording();
        if (key)
            recorder->handleKey(key, Qt::NoModifier, 0x61);
        recorder->handleKey(Qt::Key_Escape, Qt::NoModifier, 0);
    };
    startAndCancel(0);
    // A bare key is refused with words, which the next start clears.
    startAndCancel(Qt::Key_A);
    startAndCancel(0);
    startAndCancel(0);
    QCOMPARE(told.objects(QAccessible::DescriptionChanged).count(recorder), 2);
}

void GeneralPaneTest::fnPanelFollowsTheStatus()
{
    makePane();
    QVERIFY(!m_pane->fnPanel()->isExpanded());
    m_hotkeys->setSelectedHotkey(HotkeyOption::Fn);
    m_fn->publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Installing));
    QVERIFY(m_pane->fnPanel()->isExpanded());
    m_fn->publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));
    QVERIFY(!m_pane->fnPanel()->isExpanded());
    m_hotkeys->setSelectedHotkey(HotkeyOption::RightShift);
    m_fn->publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionRestoreFailed));
    QVERIFY(m_pane->fnPanel()->isExpanded());
}

// The embedded Fn row with its button: where the row is wide it stands beside the texts; where it
// would squeeze the title onto two lines it goes under the texts instead.
void GeneralPaneTest::fnRowKeepsItsTitleOnOneLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("beside");
    QTest::newRow("a dialog's row") << 430 << false;
    QTest::newRow("the pane's row") << 800 << true;
}

void GeneralPaneTest::fnRowKeepsItsTitleOnOneLine()
{
    QFETCH(int, width);
    QFETCH(bool, beside);
    m_hotkeys->setSelectedHotkey(HotkeyOption::Fn);
    m_fn->publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::SystemActionRequired));
    FnHotkeyStatusView view(*m_hotkeys, true, {}, *m_clock);
    view.resize(width, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.resize(width, view.heightForWidth(width) > 0 ? view.heightForWidth(width) : view.sizeHint().height());
    QCoreApplication::processEvents();
    auto *title = view.findChild<ListText *>(QStringLiteral("fnTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Set up Fn for dictation"));
    QCOMPARE(title->height(), int(std::ceil(title->style().lineBoxHeight())));
    const QList<QHButton *> buttons = view.findChildren<QHButton *>();
    QCOMPARE(buttons.size(), 1);
    for (QHButton *button : buttons) {
        const QRect at(button->mapTo(&view, QPoint()), button->size());
        const QRect titleAt(title->mapTo(&view, QPoint()), title->size());
        if (beside) {
            QVERIFY2(at.left() > titleAt.right(), qPrintable(QDebug::toString(at) + QDebug::toString(titleAt)));
            // The row's 12, the space of at least 12 and the row's 12 again between texts and buttons.
            const auto *texts = view.findChild<FnStatusTexts *>();
            QVERIFY(texts);
            QCOMPARE(at.left() - (texts->mapTo(&view, QPoint()).x() + texts->width()), 12 + 12 + 12);
        }
        else
            QVERIFY2(at.top() > titleAt.bottom(), qPrintable(QDebug::toString(at) + QDebug::toString(titleAt)));
    }
}

// The status's title and explanation are one element to a reader, named by both: neither text
// is met again on its own, in either layout.
void GeneralPaneTest::fnStatusTextsReadAsOneElement_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("embedded") << true;
    QTest::newRow("standalone") << false;
}

void GeneralPaneTest::fnStatusTextsReadAsOneElement()
{
    QFETCH(bool, embedded);
    m_fn->publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));
    FnHotkeyStatusView view(*m_hotkeys, embedded, {}, *m_clock);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString title = QStringLiteral("Fn is ready");
    QStringList named; // the names of the elements that carry the title
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node)
            return;
        if (node->text(QAccessible::Name).contains(title))
            named << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&view));
    QCOMPARE(named.size(), 1);
    QVERIFY2(named.first().startsWith(title + QLatin1Char(' ')) && named.first().contains(QStringLiteral("does nothing else")),
             qPrintable(named.first()));
}

// The status's icon is a picture beside the words that say the same: no element of a reader's
// tree in either layout. On the card it stands one point below the title's top, beside its line.
void GeneralPaneTest::fnStatusIconIsOnlyDrawn_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("embedded") << true;
    QTest::newRow("standalone") << false;
}

void GeneralPaneTest::fnStatusIconIsOnlyDrawn()
{
    QFETCH(bool, embedded);
    m_fn->publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::SystemActionRequired));
    FnHotkeyStatusView view(*m_hotkeys, embedded, {}, *m_clock);
    view.resize(520, 160);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *icon = view.statusIcon();
    QVERIFY(icon);
    QList<QObject *> heard;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node)
            return;
        heard << node->object();
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&view));
    QVERIFY(heard.contains(view.findChild<FnStatusTexts *>()));
    QVERIFY(!heard.contains(icon));
    if (!embedded) {
        auto *title = view.findChild<ListText *>(QStringLiteral("fnTitle"));
        QVERIFY(title);
        QCOMPARE(icon->mapTo(&view, QPoint()).y(), title->mapTo(&view, QPoint()).y() + 1);
        // The 18-point glyph itself, drawn centred in its frame, starts that one point lower:
        // the frame is 20 wide and as tall as the glyph.
        QCOMPARE(icon->mapTo(&view, QPoint()).y() + (icon->height() - 18) / 2.0, title->mapTo(&view, QPoint()).y() + 1.0);
        // The texts end the card's 12 of padding and the row's 12 before the space at its end.
        const auto *texts = view.findChild<FnStatusTexts *>();
        QVERIFY(texts);
        QCOMPARE(view.width() - (texts->mapTo(&view, QPoint()).x() + texts->width()), 12 + 12);
    }
}

// The tinted card's corners are the kit's continuous curve, as every other card's.
void GeneralPaneTest::fnStatusCardHasTheKitsCorners()
{
    m_fn->publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::SystemActionRequired));
    FnHotkeyStatusView view(*m_hotkeys, false, {}, *m_clock);
    view.resize(520, 160);
    QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage expected(view.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(view.rect()), 8), QColor(0, 0, 0));
    }
    // The padding's corner holds nothing but the card: its coverage is the shape's, within what
    // the tint's faint alpha can tell apart (a circular corner is 0.2 off where the edge bends).
    const int opaque = qAlpha(drawn.pixel(12, 12));
    QVERIFY(opaque > 0);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const double coverage = qAlpha(drawn.pixel(x, y)) / double(opaque);
            const double shape = qAlpha(expected.pixel(x, y)) / 255.0;
            QVERIFY2(std::abs(coverage - shape) < 0.1, qPrintable(QStringLiteral("corner pixel %1,%2: %3 drawn, %4 in the shape")
                                                                       .arg(x).arg(y).arg(coverage).arg(shape)));
        }
    }
}

// A button the Fn row offers once Fn fails is Tabbed to in the row, before what stands below it.
void GeneralPaneTest::fnRowsNewButtonIsTabbedInPlace()
{
    FnGrounds g;
    g.fn.publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new FnHotkeyStatusView(*g.hotkeys, true, {}, g.clock, &window);
    column->addWidget(view);
    auto *below = new QPushButton(QStringLiteral("Below"), &window);
    column->addWidget(below);
    window.show();
    QVERIFY(view->findChildren<QHButton *>().isEmpty());
    g.fn.publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::EventTapUnavailable));
    const QList<QHButton *> buttons = view->findChildren<QHButton *>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("Try Again"));
    QWidget *tabbed = nullptr;
    for (QWidget *w = window.nextInFocusChain(); w != &window && !tabbed; w = w->nextInFocusChain())
        if (w == below || w == buttons.first())
            tabbed = w;
    QCOMPARE(tabbed, buttons.first());
}

// Each name set is told to a reader, so a row's title or the Fn status's words set again at a
// refresh unchanged tell nothing; new ones are told once.
void GeneralPaneTest::aNameSetAgainUnchangedIsNotTold_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("told");
    QTest::newRow("settings row, same title") << QStringLiteral("row") << false << 0;
    QTest::newRow("settings row, new title") << QStringLiteral("row") << true << 1;
    // Reading and writing the Fn setting fail with the same words.
    QTest::newRow("fn status, same words") << QStringLiteral("fn") << false << 0;
    QTest::newRow("fn status, new words") << QStringLiteral("fn") << true << 1;
}

void GeneralPaneTest::aNameSetAgainUnchangedIsNotTold()
{
    QFETCH(QString, site);
    QFETCH(bool, changed);
    QFETCH(int, told);
    test::AccessibilityEvents events;
    FnGrounds g;
    g.fn.publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionReadFailed));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *row = new SettingsRow(QStringLiteral("Microphone"), std::nullopt, &window);
    column->addWidget(row);
    auto *view = new FnHotkeyStatusView(*g.hotkeys, true, {}, g.clock, &window);
    column->addWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *named = row;
    events.clear();
    if (site == u"row") {
        row->setTitle(changed ? QStringLiteral("Input") : QStringLiteral("Microphone"));
    } else {
        named = view->findChild<FnStatusTexts *>();
        QVERIFY(named);
        g.fn.publish(FnHotkeyMonitoringStatus::failed(changed ? FnHotkeyFailureReason::EventTapUnavailable
                                                              : FnHotkeyFailureReason::SystemActionWriteFailed));
    }
    QCOMPARE(events.objects(QAccessible::NameChanged).count(named), told);
}

// The pane refreshes at each dictation phase, microphone and language: the key hint keeps its
// words then, and a reader is told the hint again only when another key makes new ones.
void GeneralPaneTest::theKeyHintIsToldOnlyWhenItChanges_data()
{
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<int>("told");
    QTest::newRow("a dictation runs") << QStringLiteral("phase") << 0;
    QTest::newRow("a microphone comes") << QStringLiteral("microphone") << 0;
    QTest::newRow("another key") << QStringLiteral("key") << 1;
}

void GeneralPaneTest::theKeyHintIsToldOnlyWhenItChanges()
{
    QFETCH(QString, refresh);
    QFETCH(int, told);
    m_hotkeys->setSelectedHotkey(HotkeyOption::RightShift);
    makePane();
    test::AccessibilityEvents events;
    m_pane->resize(640, 1200);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QWidget *hint = m_pane->dictationKeyRow()->findChild<QHKeycap *>()->parentWidget();
    events.clear();
    if (refresh == u"phase") {
        m_phases->publish(DictationPhase::Recording);
        m_phases->publish(DictationPhase::Idle);
    } else if (refresh == u"microphone") {
        m_microphones->current.availableDevices = {fixedMicrophone(1, QStringLiteral("Desk Mic"))};
        m_audio->refreshDevices();
    } else {
        m_hotkeys->setSelectedHotkey(HotkeyOption::Fn);
    }
    QCOMPARE(events.objects(QAccessible::NameChanged).count(hint), told);
    QCOMPARE(hint->accessibleName(), m_pane->keyHint());
}

// A press on the Fn status's button that the status answers at once (Set Up Fn makes it "Setting
// up Fn…", Try Again another failure) takes that button away under the keyboard: the keyboard
// goes on to the status's new button, or to what follows the status when it offers none, never
// to nowhere.
void GeneralPaneTest::fnButtonThatGoesWithItsPressHandsTheKeyboardOn_data()
{
    using K = FnHotkeyMonitoringStatus::Kind;
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("landsOn");
    constexpr int failed = -1; // the Fn setting couldn't be written
    for (const bool embedded : {true, false}) {
        const char *layout = embedded ? "row" : "card";
        QTest::addRow("%s: set up, then setting up", layout)
            << embedded << int(K::SystemActionRequired) << QStringLiteral("Set Up Fn") << int(K::Preparing) << QStringLiteral("Below");
        QTest::addRow("%s: set up, then failed", layout)
            << embedded << int(K::Conflict) << QStringLiteral("Set Up Fn") << failed << QStringLiteral("Try Again");
        QTest::addRow("%s: try again, then setting up", layout)
            << embedded << failed << QStringLiteral("Try Again") << int(K::Installing) << QStringLiteral("Below");
    }
}

void GeneralPaneTest::fnButtonThatGoesWithItsPressHandsTheKeyboardOn()
{
    QFETCH(bool, embedded);
    QFETCH(int, before);
    QFETCH(QString, pressed);
    QFETCH(int, after);
    QFETCH(QString, landsOn);
    const auto status = [](int kind) {
        return kind < 0 ? FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionWriteFailed)
                        : FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind(kind));
    };
    FnGrounds g;
    g.fn.publish(status(before));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new FnHotkeyStatusView(*g.hotkeys, embedded, {}, g.clock, &window);
    column->addWidget(view);
    column->addWidget(new QPushButton(QStringLiteral("Below"), &window));
    window.resize(640, 260);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractButton *button = nullptr;
    for (QHButton *b : view->findChildren<QHButton *>())
        if (b->text() == pressed)
            button = b;
    QVERIFY(button);
    button->setFocus(Qt::TabFocusReason);
    g.fn.answer = status(after);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(g.fn.status(), status(after));
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    QVERIFY2(focused, "the keyboard went nowhere");
    QCOMPARE(focused->text(), landsOn);
    QVERIFY(focused->isVisible());
}

// The status changes while the keyboard is elsewhere (on the key menu that chose Fn, or passed on
// from a button the change took away): a reader hears the new status, titled and explained, once.
void GeneralPaneTest::fnStatusChangeIsHeard()
{
    using K = FnHotkeyMonitoringStatus::Kind;
    FnGrounds g;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new FnHotkeyStatusView(*g.hotkeys, true, {}, g.clock, &window);
    column->addWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHAnnouncer *announcer = QHAnnouncer::of(&window);
    QSignalSpy heard(announcer, &QHAnnouncer::announced);
    g.fn.publish(FnHotkeyMonitoringStatus::of(K::Preparing));
    QTRY_COMPARE(heard.count(), 1);
    QCOMPARE(heard.last().first().toString(), QStringLiteral("Setting up Fn…"));
    g.fn.publish(FnHotkeyMonitoringStatus::of(K::Active));
    QTRY_COMPARE(heard.count(), 2);
    QVERIFY(heard.last().first().toString().startsWith(QStringLiteral("Fn is ready While Quillhaven uses Fn")));
    // Preparing and installing read alike: nothing new to hear.
    g.fn.publish(FnHotkeyMonitoringStatus::of(K::Preparing));
    QTRY_COMPARE(heard.count(), 3);
    g.fn.publish(FnHotkeyMonitoringStatus::of(K::Installing));
    QCoreApplication::sendPostedEvents(); // the turn in which it would be said
    QCOMPARE(heard.count(), 3);
    // Another key chosen: Fn let go is no news to it.
    g.hotkeys->setSelectedHotkey(HotkeyOption::RightShift);
    g.fn.publish(FnHotkeyMonitoringStatus::of(K::Inactive));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(heard.count(), 3);
    // Unless Fn's old setting could not be put back: that is the user's to mend.
    g.fn.publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionRestoreFailed));
    QTRY_COMPARE(heard.count(), 4);
    QVERIFY(heard.last().first().toString().startsWith(QStringLiteral("Fn’s previous setting couldn’t be restored")));
}

void GeneralPaneTest::microphoneDetail()
{
    makePane();
    QCOMPARE(m_pane->microphoneRow()->detail(), QStringLiteral("No microphone available"));
    m_microphones->current.availableDevices = {fixedMicrophone(1, QStringLiteral("Desk Mic")), fixedMicrophone(2, QStringLiteral("Headset"))};
    m_microphones->current.defaultInputDeviceID = 2;
    m_audio->refreshDevices();
    QCOMPARE(m_pane->microphoneRow()->detail(), QStringLiteral("System Default (Headset)"));
    m_audio->selectDevice(1);
    QCOMPARE(m_pane->microphoneRow()->detail(), QStringLiteral("Desk Mic"));
    // The chosen microphone unplugged: the row follows what the manager uses instead.
    m_microphones->current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset"))};
    m_audio->refreshDevices();
    QCOMPARE(m_pane->microphoneRow()->detail(), qh::microphoneDetail(*m_audio));
    QVERIFY(m_pane->microphoneRow()->detail()->contains(QStringLiteral("Headset")));

    // The picker: the default row, the main devices, the others under their caption.
    m_microphones->current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset")),
                                               fixedMicrophone(3, QStringLiteral("Loopback"), AudioDeviceTransport::Kind::Virtual)};
    m_audio->refreshDevices();
    m_audio->useSystemDefault();
    MicrophonePickerList picker(*m_audio);
    QCOMPARE(picker.rowSummaries(), (QStringList{"System Default|Headset|selected", "Headset||",
                                                 "caption:Other Devices (1)", "Loopback||"}));
    // Assistive technology reads the chosen row as selected, the others as not.
    QList<bool> selected;
    for (QAbstractButton *row : picker.findChildren<QAbstractButton *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
        QVERIFY(accessible);
        selected << bool(accessible->state().selected);
    }
    QCOMPARE(selected, (QList<bool>{true, false, false}));
}

namespace {
// The picker alone in a window, shown.
MicrophonePickerList *showMicrophonePicker(QWidget &window, AudioInputManager &audio)
{
    auto *layout = new QVBoxLayout(&window);
    auto *picker = new MicrophonePickerList(audio);
    layout->addWidget(picker);
    window.resize(420, 360);
    window.show();
    return picker;
}

QAbstractButton *microphoneRow(QWidget &picker, const QString &name)
{
    for (QAbstractButton *button : picker.findChildren<QAbstractButton *>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}
} // namespace

// A refresh of the devices presents every row again: a reader on a row hears its name again
// only when the device's name changed.
void GeneralPaneTest::aMicrophoneRowIsToldOnlyWhenItsNameChanges()
{
    m_microphones->current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset"))};
    m_audio->refreshDevices();
    QWidget window;
    auto *picker = showMicrophonePicker(window, *m_audio);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAbstractButton *row = microphoneRow(*picker, QStringLiteral("Headset"));
    QVERIFY(row);
    test::AccessibilityEvents events;
    m_audio->refreshDevices();
    QCOMPARE(events.objects(QAccessible::NameChanged).count(row), 0);
    m_microphones->current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset (USB)"))};
    m_audio->refreshDevices();
    QCOMPARE(events.objects(QAccessible::NameChanged).count(row), 1);
    QCOMPARE(row->accessibleName(), QStringLiteral("Headset (USB)"));
}

// A microphone row's fill stands on the kit's continuous r 6 outline, as its focus ring does:
// in the corner the hovered row's coverage is the shape's (a circular corner is about 0.2 off
// where the edge bends).
void GeneralPaneTest::aMicrophoneRowHasTheKitsContinuousCorners()
{
    m_microphones->current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset"))};
    m_audio->refreshDevices();
    m_audio->useSystemDefault();
    QWidget window;
    auto *picker = showMicrophonePicker(window, *m_audio);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAbstractButton *row = microphoneRow(*picker, QStringLiteral("Headset"));
    QVERIFY(row);
    // Under the pointer: the fill alone, without the chosen row's outline.
    row->setAttribute(Qt::WA_UnderMouse, true);
    QImage drawn(row->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    row->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    row->setAttribute(Qt::WA_UnderMouse, false);
    QImage expected(row->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(row->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6), QColor(0, 0, 0));
    }
    const int opaque = qAlpha(drawn.pixel(8, 8));
    QVERIFY(opaque > 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const double coverage = qAlpha(drawn.pixel(x, y)) / double(opaque);
            const double shape = qAlpha(expected.pixel(x, y)) / 255.0;
            QVERIFY2(std::abs(coverage - shape) < 0.1, qPrintable(QStringLiteral("corner pixel %1,%2: %3 drawn, %4 in the shape")
                                                                       .arg(x).arg(y).arg(coverage).arg(shape)));
        }
    }
}

// A microphone row the keyboard reaches wears the focus ring round its shape; one a click
// focused, or that the keyboard left, wears none. Without it Tab walks the rows unseen.
void GeneralPaneTest::microphoneRowsWearTheFocusRing()
{
    m_microphones->current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset"))};
    m_audio->refreshDevices();
    m_audio->useSystemDefault();
    QWidget window;
    auto *picker = showMicrophonePicker(window, *m_audio);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // the unselected device row: no outline of its own
    QAbstractButton *row = microphoneRow(*picker, QStringLiteral("Headset"));
    QVERIFY(row);
    const QPoint edge(row->width() / 2, 1);
    const auto drawn = [&] { return row->grab().toImage().pixel(edge); };
    row->setFocus(Qt::MouseFocusReason);
    QVERIFY(row->hasFocus());
    const QRgb plain = drawn();
    row->clearFocus();
    row->setFocus(Qt::TabFocusReason);
    QVERIFY(row->hasFocus());
    QVERIFY(drawn() != plain);
    row->clearFocus();
    QCOMPARE(drawn(), plain);
}

// The "System Default" row carries the default microphone's name under its title, and tells a
// reader of it, only when there is one: a source the sound server names with no description, or no microphone at all,
// leaves the row one line high, as the device rows are, not with an empty second line.
void GeneralPaneTest::systemDefaultRowShowsAndTellsOnlyANameItHas_data()
{
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    QTest::newRow("named default") << true << QStringLiteral("Headset") << 2;
    QTest::newRow("default without a name") << true << QString() << 1;
    QTest::newRow("no microphone") << false << QString() << 1;
}

void GeneralPaneTest::systemDefaultRowShowsAndTellsOnlyANameItHas()
{
    QFETCH(bool, plugged);
    QFETCH(QString, name);
    QFETCH(int, lines);
    m_microphones->current.availableDevices.clear();
    if (plugged)
        m_microphones->current.availableDevices.append(fixedMicrophone(1, name));
    m_microphones->current.defaultInputDeviceID = plugged ? std::optional<uint32_t>(1) : std::nullopt;
    m_audio->refreshDevices();
    m_audio->useSystemDefault();
    MicrophonePickerList picker(*m_audio);
    auto *row = picker.findChild<QAbstractButton *>(QStringLiteral("microphone.default"));
    QVERIFY(row);
    int shown = 0;
    for (ListText *text : row->findChildren<ListText *>())
        shown += text->isVisibleTo(row) ? 1 : 0;
    QCOMPARE(shown, lines);
    // A reader on the row hears the microphone it stands for, as the eye reads it under the title.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("System Default"));
    QCOMPARE(accessible->text(QAccessible::Description), name);
}

// In a Wayland session the button dictates only over X11 apps: the row says so where the button
// is chosen, instead of promising that it never goes back in the browser.
void GeneralPaneTest::mouseButtonSaysWhereItDictates_data()
{
    QTest::addColumn<bool>("everyWindow");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("status");
    QTest::newRow("X11, none") << true << false << QStringLiteral("Dictate with a mouse button too, as with your key.");
    QTest::newRow("X11, bound") << true << true
                                << QStringLiteral("While it dictates, this button won’t go back or forward in your browser.");
    QTest::newRow("Wayland, none")
        << false << false
        << QStringLiteral("Dictate with a mouse button too, as with your key (in this Wayland session, over X11 apps only).");
    QTest::newRow("Wayland, bound")
        << false << true
        << QStringLiteral("In this Wayland session the button dictates only over X11 apps; over other apps it keeps its usual action.");
}

void GeneralPaneTest::mouseButtonSaysWhereItDictates()
{
    QFETCH(bool, everyWindow);
    QFETCH(bool, bound);
    QFETCH(QString, status);
    X11WindowsOnlyMouse waylandMouse;
    InertMouseButtonMonitor x11Mouse;
    HotkeyManager::Listeners listeners;
    listeners.fnHotkeyService = m_fn.get();
    listeners.mouseMonitor = everyWindow ? static_cast<MouseButtonMonitoring *>(&x11Mouse) : &waylandMouse;
    HotkeyManager hotkeys(*m_controller, *m_defaults, *m_clock, true, listeners);
    if (bound)
        hotkeys.setMouseButton(MouseButton{3});
    MouseButtonRow row(hotkeys, [] { return true; }, *m_clock);
    QCOMPARE(row.statusText(), status);
}

void GeneralPaneTest::mouseButtonRecording()
{
    makePane();
    MouseButtonRow *row = m_pane->mouseRow();
    m_pane->resize(800, 1200);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QCOMPARE(row->state(), MouseButtonRow::State::idle);
    QCOMPARE(row->statusText(), QStringLiteral("Dictate with a mouse button too, as with your key."));

    // The back button binds as Mouse 4, and the bound button cannot dictate while recording.
    row->startRecording();
    QVERIFY(m_hotkeys->isRecordingMouseButton());
    QTest::mouseClick(m_pane->pointerRow(), Qt::BackButton);
    QCOMPARE(row->state(), MouseButtonRow::State::bound);
    QCOMPARE(m_hotkeys->mouseButton()->name(), QStringLiteral("Mouse 4"));
    QCOMPARE(m_defaults->value(QLatin1String(HotkeyManager::mouseButtonKey)).toInt(), 3);
    QVERIFY(!m_hotkeys->isRecordingMouseButton());
    QCOMPARE(row->statusText(), QStringLiteral("While it dictates, this button won’t go back or forward in your browser."));

    // Escape cancels and keeps the binding; another key keeps recording.
    row->removeButton();
    row->startRecording();
    QTest::keyClick(m_pane->pointerRow(), Qt::Key_A);
    QVERIFY(row->isRecording());
    QTest::keyClick(m_pane->pointerRow(), Qt::Key_Escape);
    QVERIFY(!row->isRecording());
    QCOMPARE(m_hotkeys->mouseButton(), std::nullopt);

    // A left click cancels; after 10 s without a button the hint shows.
    row->startRecording();
    m_clock->advance(std::chrono::seconds(10));
    QCOMPARE(row->state(), MouseButtonRow::State::recordingWithHint);
    QTest::mouseClick(m_pane->pointerRow(), Qt::LeftButton);
    QCOMPARE(row->state(), MouseButtonRow::State::idle);

    // The middle button binds; leaving the pane stops a recording.
    row->startRecording();
    QTest::mouseClick(m_pane->pointerRow(), Qt::MiddleButton);
    QCOMPARE(m_hotkeys->mouseButton()->name(), QStringLiteral("Middle Button"));
    row->removeButton();
    row->startRecording();
    m_pane->hide();
    QVERIFY(!row->isRecording());
    QVERIFY(!m_hotkeys->isRecordingMouseButton());
    QTRY_COMPARE(row->state(), MouseButtonRow::State::idle);

    // A pane that goes while recording hands the hotkeys their bound button back.
    m_pane->show();
    row->startRecording();
    QVERIFY(m_hotkeys->isRecordingMouseButton());
    m_pane.reset();
    QVERIFY(!m_hotkeys->isRecordingMouseButton());
}

// Accessibility allowed in the Permissions section above (or found allowed by a later read): the
// mouse-button row stops asking for it and says what the bound button does, in the pane and in
// the key dialog alike.
void GeneralPaneTest::mouseButtonStatusFollowsTheTrust_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("General pane") << false;
    QTest::newRow("dictation-key dialog") << true;
}

void GeneralPaneTest::mouseButtonStatusFollowsTheTrust()
{
    QFETCH(bool, dialog);
    m_snapshot.accessibilityTrusted = false;
    m_hotkeys->setMouseButton(MouseButton{2});
    std::unique_ptr<ShortcutSettingsSection> section;
    MouseButtonRow *row = nullptr;
    if (dialog) {
        section = std::make_unique<ShortcutSettingsSection>(paneServices(), QString());
        row = section->mouseRow();
    } else {
        makePane();
        row = m_pane->mouseRow();
    }
    QVERIFY(row);
    const QString ask = QStringLiteral("Allow Accessibility (under Permissions) so the button can dictate.");
    QCOMPARE(row->row()->detail(), ask);
    m_snapshot.accessibilityTrusted = true;
    m_permissions->refresh();
    const QString note = QStringLiteral("While it dictates, this button won’t open links in new tabs.");
    QCOMPARE(row->row()->detail(), note);
    QCOMPARE(row->row()->detailText()->text(), note);
    // Taken back (the session's switch turned off): it asks again.
    m_snapshot.accessibilityTrusted = false;
    m_permissions->refresh();
    QCOMPARE(row->row()->detail(), ask);
}

// The no-button hint turns up while the keyboard waits on Cancel: a reader hears it as it comes,
// once, and again in a later recording that comes to it; a recording that stops first says nothing.
void GeneralPaneTest::mouseButtonHintIsHeard()
{
    MouseButtonHotkeys listening(*m_controller, *m_defaults, *m_clock, m_fn.get());
    HotkeyManager &hotkeys = listening.hotkeys;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *row = new MouseButtonRow(hotkeys, [] { return true; }, *m_clock, &window);
    column->addWidget(row);
    window.resize(640, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy heard(QHAnnouncer::of(&window), &QHAnnouncer::announced);
    const QString hint = QStringLiteral("No mouse button reached Quillhaven. If a mouse utility changes this button, set it back to its default.");

    row->startRecording();
    m_clock->advance(std::chrono::seconds(9));
    row->stopRecording();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(heard.count(), 0);

    row->startRecording();
    m_clock->advance(std::chrono::seconds(10));
    QTRY_COMPARE(heard.count(), 1);
    QCOMPARE(heard.last().first().toString(), hint);
    // Bound elsewhere meanwhile: the row shows again, the hint is no news.
    hotkeys.setMouseButton(MouseButton{2});
    hotkeys.setMouseButton(std::nullopt);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(heard.count(), 1);

    row->stopRecording();
    row->startRecording();
    m_clock->advance(std::chrono::seconds(10));
    QTRY_COMPARE(heard.count(), 2);
    QCOMPARE(heard.last().first().toString(), hint);
}

// Whatever the row shows at its end (the record button, the keycap with its remove button, the
// recording's prompt), the column keeps the standard width of the settings' controls, so the
// status text wraps at the same place as the rows around it.
void GeneralPaneTest::mouseButtonControlsKeepTheStandardWidth_data()
{
    QTest::addColumn<int>("shownState");
    QTest::newRow("no button") << int(MouseButtonRow::State::idle);
    QTest::newRow("a button bound") << int(MouseButtonRow::State::bound);
    QTest::newRow("recording") << int(MouseButtonRow::State::recording);
}

void GeneralPaneTest::mouseButtonControlsKeepTheStandardWidth()
{
    QFETCH(int, shownState);
    const auto state = MouseButtonRow::State(shownState);
    MouseButtonHotkeys listening(*m_controller, *m_defaults, *m_clock, m_fn.get());
    HotkeyManager &hotkeys = listening.hotkeys;
    if (state == MouseButtonRow::State::bound)
        hotkeys.setMouseButton(MouseButton{3});
    MouseButtonRow row(hotkeys, [] { return true; }, *m_clock);
    row.resize(640, 120);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    if (state == MouseButtonRow::State::recording)
        row.startRecording();
    QCOMPARE(row.state(), state);
    auto *settingsRow = row.findChild<SettingsRow *>();
    QVERIFY(settingsRow && settingsRow->trailing());
    QTRY_VERIFY(settingsRow->trailing()->isVisible());
    QVERIFY2(settingsRow->trailing()->parentWidget()->width() >= minimumControlWidth(SettingsControlWidth::standard),
             qPrintable(QString::number(settingsRow->trailing()->parentWidget()->width())));
    row.stopRecording();
}

namespace {
// Counts what reaches it, as a text field under the pointer would take it (a middle press there
// pastes the selection, Escape in a dialog cancels it).
class EventTally final : public QWidget {
public:
    int presses = 0;
    int keys = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};
} // namespace

// While recording, what the row acts on: a left or right press stops and still reaches the
// window, Escape stops and goes no further, another key goes on, an extra button binds and is
// swallowed.
void GeneralPaneTest::mouseButtonRecordingPassesOrSwallows_data()
{
    QTest::addColumn<int>("button"); // Qt::NoButton: the key below instead
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("reachesTheWindow");
    QTest::addColumn<bool>("stillRecording");
    QTest::addColumn<QString>("bound");
    QTest::newRow("left press") << int(Qt::LeftButton) << 0 << true << false << QString();
    QTest::newRow("right press") << int(Qt::RightButton) << 0 << true << false << QString();
    QTest::newRow("middle press") << int(Qt::MiddleButton) << 0 << false << false << QStringLiteral("Middle Button");
    QTest::newRow("forward press") << int(Qt::ForwardButton) << 0 << false << false << QStringLiteral("Mouse 5");
    QTest::newRow("Escape") << int(Qt::NoButton) << int(Qt::Key_Escape) << false << false << QString();
    QTest::newRow("another key") << int(Qt::NoButton) << int(Qt::Key_A) << true << true << QString();
}

void GeneralPaneTest::mouseButtonRecordingPassesOrSwallows()
{
    QFETCH(int, button);
    QFETCH(int, key);
    QFETCH(bool, reachesTheWindow);
    QFETCH(bool, stillRecording);
    QFETCH(QString, bound);
    MouseButtonHotkeys listening(*m_controller, *m_defaults, *m_clock, m_fn.get());
    HotkeyManager &hotkeys = listening.hotkeys;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tally = new EventTally;
    tally->setFocusPolicy(Qt::StrongFocus);
    tally->setMinimumSize(200, 40);
    auto *row = new MouseButtonRow(hotkeys, [] { return true; }, *m_clock);
    layout->addWidget(tally);
    layout->addWidget(row);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    tally->setFocus(Qt::OtherFocusReason);
    row->startRecording();
    if (button != int(Qt::NoButton))
        QTest::mousePress(tally, Qt::MouseButton(button));
    else
        QTest::keyPress(tally, Qt::Key(key));
    QCOMPARE(tally->presses + tally->keys > 0, reachesTheWindow);
    QCOMPARE(row->isRecording(), stillRecording);
    QCOMPARE(hotkeys.isRecordingMouseButton(), stillRecording);
    QCOMPARE(hotkeys.mouseButton() ? hotkeys.mouseButton()->name() : QString(), bound);
    if (button != int(Qt::NoButton))
        QTest::mouseRelease(tally, Qt::MouseButton(button));
    row->stopRecording();
}

// The row's control changes under the press that changes the state: the next one takes the
// keyboard, and wears the kit's focus ring when the keyboard pressed (Space), none after a click.
void GeneralPaneTest::mouseButtonControlsKeepTheKeyboardInSight_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("successor");
    QTest::newRow("Record a Button… by keyboard") << false << true << QStringLiteral("cancelRecording");
    QTest::newRow("Record a Button… clicked") << false << false << QStringLiteral("cancelRecording");
    QTest::newRow("Remove by keyboard") << true << true << QStringLiteral("recordButton");
    QTest::newRow("Remove clicked") << true << false << QStringLiteral("recordButton");
}

void GeneralPaneTest::mouseButtonControlsKeepTheKeyboardInSight()
{
    QFETCH(bool, bound);
    QFETCH(bool, keyboard);
    QFETCH(QString, successor);
    MouseButtonHotkeys listening(*m_controller, *m_defaults, *m_clock, m_fn.get());
    HotkeyManager &hotkeys = listening.hotkeys;
    if (bound)
        hotkeys.setMouseButton(MouseButton{3});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *row = new MouseButtonRow(hotkeys, [] { return true; }, *m_clock, &window);
    layout->addWidget(before);
    layout->addWidget(row);
    window.resize(640, 160);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *pressed = row->findChild<QAbstractButton *>(bound ? QStringLiteral("removeButton") : QStringLiteral("recordButton"));
    QVERIFY(pressed);
    if (keyboard) {
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(pressed->hasFocus());
        QTest::keyClick(pressed, Qt::Key_Space);
    } else {
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    QTRY_VERIFY(row->findChild<QHButton *>(successor));
    auto *next = row->findChild<QHButton *>(successor);
    if (keyboard) {
        QTRY_VERIFY(next->hasFocus());
        QVERIFY(next->showsFocusRing());
    } else {
        QVERIFY(!next->showsFocusRing());
    }
    row->stopRecording();
}

void GeneralPaneTest::permissionRows_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("accessibility");
    QTest::addColumn<bool>("pasting");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("all") << true << true << true << QStringList{};
    QTest::newRow("pasting only") << true << true << false << QStringList{"Paste into apps"};
    QTest::newRow("no sound server") << false << true << true << QStringList{"Microphone"};
    QTest::newRow("none") << false << false << false << QStringList{"Microphone", "Accessibility", "Paste into apps"};
}

void GeneralPaneTest::permissionRows()
{
    QFETCH(bool, sound);
    QFETCH(bool, accessibility);
    QFETCH(bool, pasting);
    QFETCH(QStringList, rows);
    m_snapshot.audioServerReachable = sound;
    m_snapshot.accessibilityTrusted = accessibility;
    m_snapshot.postEventTrusted = pasting;
    makePane();
    QCOMPARE(m_pane->permissions()->rowTitles(), rows);
    QCOMPARE(m_pane->permissions()->isHidden(), rows.isEmpty());
}

// A read that another view asked for (the settings coming back to the front, the sound server
// returning) shows in the section at once, not when the tab is next built.
void GeneralPaneTest::permissionsFollowAnotherRead()
{
    m_snapshot.accessibilityTrusted = false;
    m_snapshot.audioServerReachable = false;
    makePane();
    QCOMPARE(m_pane->permissions()->rowTitles(), (QStringList{"Microphone", "Accessibility"}));
    m_snapshot.accessibilityTrusted = true;
    m_permissions->refresh();
    QCOMPARE(m_pane->permissions()->rowTitles(), QStringList{"Microphone"});
    m_snapshot.audioServerReachable = true;
    m_permissions->refresh();
    QVERIFY(m_pane->permissions()->rowTitles().isEmpty());
    QVERIFY(m_pane->permissions()->isHidden());
}

void GeneralPaneTest::accessibilityAllow()
{
    m_snapshot.accessibilityTrusted = false;
    m_enableAnswer = false;
    makePane();
    m_pane->permissions()->allowAccessibility();
    QCOMPARE(m_enables, 1);
    QVERIFY(m_pane->permissions()->guidance());
    QCOMPARE(m_pane->permissions()->rowTitles(), QStringList{"Accessibility"});
    // Allowed: the row goes, and so does the guidance of the failed attempt.
    m_enableAnswer = true;
    m_pane->permissions()->allowAccessibility();
    QCOMPARE(m_pane->permissions()->guidance(), std::nullopt);
    QVERIFY(m_pane->permissions()->rowTitles().isEmpty());
    QVERIFY(m_pane->permissions()->isHidden());
}

// The microphone row's "Open Settings…" on a desktop with sound settings we know opens them and
// leaves the guidance as it was; on one without (a bare window manager), it says nothing opened,
// as the Accessibility row does, rather than doing nothing.
void GeneralPaneTest::microphoneOpenSettings_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("guides");
    QTest::newRow("sound settings opened") << true << false;
    QTest::newRow("no sound settings") << false << true;
}

void GeneralPaneTest::microphoneOpenSettings()
{
    QFETCH(bool, opens);
    QFETCH(bool, guides);
    m_snapshot.audioServerReachable = false;
    m_soundSettingsOpen = opens;
    makePane();
    auto *button = m_pane->permissions()->findChild<QAbstractButton *>(QStringLiteral("allowMicrophone"));
    QVERIFY(button && button->isVisibleTo(m_pane.get()));
    button->click();
    QCOMPARE(m_soundSettingsOpened, 1);
    QCOMPARE(m_pane->permissions()->guidance().has_value(), guides);
    auto *callout = m_pane->permissions()->findChild<QHCallout *>();
    QVERIFY(callout);
    QCOMPARE(callout->isVisibleTo(m_pane.get()), guides);
    if (guides) {
        QCOMPARE(*m_pane->permissions()->guidance(),
                 QStringLiteral("Quillhaven couldn\u2019t open your sound settings. Check that your desktop\u2019s sound "
                                "server is running, then come back."));
    }
    QCOMPARE(m_pane->permissions()->rowTitles(), QStringList{"Microphone"});
}

// Pasting is asked for by reading again: while the display server still can't type the guidance
// says so; once a read finds that it can, the row and the guidance both go.
void GeneralPaneTest::pastingAllow()
{
    m_snapshot.postEventTrusted = false;
    makePane();
    m_pane->permissions()->allowPasting();
    QVERIFY(m_pane->permissions()->guidance());
    QCOMPARE(m_pane->permissions()->rowTitles(), QStringList{"Paste into apps"});
    m_snapshot.postEventTrusted = true;
    m_pane->permissions()->allowPasting();
    QCOMPARE(m_pane->permissions()->guidance(), std::nullopt);
    QVERIFY(m_pane->permissions()->rowTitles().isEmpty());
    QVERIFY(m_pane->permissions()->isHidden());
}

void GeneralPaneTest::pausedApps()
{
    makePane();
    QVERIFY(m_pane->pausedApps()->appRows().isEmpty());
    m_paused->add(QStringLiteral("zeta"));
    m_paused->add(QStringLiteral("alpha"));
    m_paused->add(QStringLiteral("zeta"));
    m_paused->add(PausedApps::ownApplicationId());
    QStringList shown;
    for (SettingsAppRow *row : m_pane->pausedApps()->appRows())
        shown << row->applicationId();
    QCOMPARE(shown, (QStringList{"zeta", "alpha"}));
    QCOMPARE(m_pane->pausedApps()->appRows().constFirst()->removeButton()->accessibleName(), QStringLiteral("Remove zeta"));
    static_cast<QAbstractButton *>(m_pane->pausedApps()->appRows().constFirst()->removeButton())->click();
    QCOMPARE(m_paused->applicationIds(), QStringList{"alpha"});
    QCOMPARE(m_pane->pausedApps()->appRows().size(), 1);
    // Listed applications show in the menu, disabled.
    const QList<QHMenuItem> items = m_pane->pausedApps()->addButton()->menuItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.constFirst().id(), QStringLiteral("choose"));
}

// The "Scratchpad open behavior" row and the dialog's chosen card show the stored behaviour; a
// value that is not one of the three raw values gives the default.
void GeneralPaneTest::scratchpadOpenBehaviorShown_data()
{
    QTest::addColumn<QString>("stored"); // empty: never written
    QTest::addColumn<QString>("title");
    QTest::newRow("never chosen") << QString() << QStringLiteral("Resume last note");
    QTest::newRow("new tab") << QStringLiteral("openInNewTab") << QStringLiteral("Open in new tab");
    QTest::newRow("pinned note") << QStringLiteral("openLastActivePinnedNote") << QStringLiteral("Open last active pinned note");
    QTest::newRow("other capitalisation") << QStringLiteral("OpenInNewTab") << QStringLiteral("Resume last note");
}

void GeneralPaneTest::scratchpadOpenBehaviorShown()
{
    QFETCH(QString, stored);
    QFETCH(QString, title);
    if (!stored.isEmpty())
        m_defaults->setValue(ScratchpadPreferences::openBehaviorKey, stored);
    m_scratchpad = std::make_unique<ScratchpadPreferences>(*m_defaults, m_scratchpadHotkeys, m_scratchpadHotkeys);
    makePane();
    ScratchpadSettingsSection *section = m_pane->scratchpad();
    QVERIFY(section);
    QCOMPARE(section->openBehaviorRow()->title(), QStringLiteral("Scratchpad open behavior"));
    QCOMPARE(section->openBehaviorRow()->detail(), std::optional<QString>(title));
    section->customizeButton()->click();
    QVERIFY(m_dialogs->current());
    QWidget host;
    auto *dialog = qobject_cast<ScratchpadOpenBehaviorDialog *>(m_dialogs->current()->content(&host));
    QVERIFY(dialog);
    QStringList selected;
    for (ScratchpadBehaviorCard *card : dialog->cards())
        if (card->isSelected())
            selected << card->text();
    QCOMPARE(selected, QStringList{title});
}

// A behaviour card is its rounded rectangle: in a corner it cuts away, where a press chooses
// nothing, the pointer neither lightens the ring nor shows the hand; on the card, both come.
void GeneralPaneTest::behaviorCardAnswersOnlyOnItsRoundedShape()
{
    m_scratchpad = std::make_unique<ScratchpadPreferences>(*m_defaults, m_scratchpadHotkeys, m_scratchpadHotkeys);
    makePane();
    m_pane->scratchpad()->customizeButton()->click();
    QVERIFY(m_dialogs->current());
    QWidget host;
    auto *dialog = qobject_cast<ScratchpadOpenBehaviorDialog *>(m_dialogs->current()->content(&host));
    QVERIFY(dialog);
    host.resize(538, 400);
    dialog->resize(538, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    ScratchpadBehaviorCard *card = dialog->cards().at(1);
    QVERIFY(!card->isSelected());
    const auto hand = [card] { return card->testAttribute(Qt::WA_SetCursor) && card->cursor().shape() == Qt::PointingHandCursor; };
    // A point one in from each corner (QTest takes a null point for the centre).
    const QPoint corners[] = {{1, 1}, {card->width() - 2, 1}, {1, card->height() - 2}, {card->width() - 2, card->height() - 2}};
    for (const QPoint &corner : corners) {
        QTest::mouseMove(card, corner);
        QTRY_VERIFY(card->underMouse());
        QVERIFY2(!card->isHovered(), qPrintable(QStringLiteral("hovered at %1,%2").arg(corner.x()).arg(corner.y())));
        QCOMPARE(&card->ringColor(), &QHColor::neutral800);
        QVERIFY(!hand());
        QTest::mouseClick(card, Qt::LeftButton, {}, corner);
        QVERIFY(!card->isSelected());
    }
    QTest::mouseMove(card, QPoint(4, card->height() / 2));
    QTRY_VERIFY(card->isHovered());
    QCOMPARE(&card->ringColor(), &QHColor::neutral500);
    QVERIFY(hand());
}

// Tab into the behaviour cards rings the focused card along its edge; a click that focuses it
// does not, and the ring goes with the focus.
void GeneralPaneTest::behaviorCardShowsTheKeyboardFocus()
{
    m_scratchpad = std::make_unique<ScratchpadPreferences>(*m_defaults, m_scratchpadHotkeys, m_scratchpadHotkeys);
    makePane();
    m_pane->scratchpad()->customizeButton()->click();
    QVERIFY(m_dialogs->current());
    QWidget host;
    auto *dialog = qobject_cast<ScratchpadOpenBehaviorDialog *>(m_dialogs->current()->content(&host));
    QVERIFY(dialog);
    host.resize(538, 400);
    dialog->resize(538, 400);
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    ScratchpadBehaviorCard *card = dialog->cards().at(1);
    const QPoint edge(card->width() / 2, 1);
    const auto drawn = [&] { return card->grab().toImage().pixel(edge); };
    card->setFocus(Qt::MouseFocusReason);
    QVERIFY(card->hasFocus());
    const QRgb plain = drawn();
    card->clearFocus();
    card->setFocus(Qt::TabFocusReason);
    QVERIFY(card->hasFocus());
    QVERIFY(drawn() != plain);
    card->clearFocus();
    QCOMPARE(drawn(), plain);
}

// The dialog: its record, a choice taking effect at once behind it while it stays open, the ring
// under the pointer, the close button leaving the choice as it is, and a second press queued.
void GeneralPaneTest::scratchpadOpenBehaviorDialog()
{
    m_scratchpad = std::make_unique<ScratchpadPreferences>(*m_defaults, m_scratchpadHotkeys, m_scratchpadHotkeys);
    makePane();
    ScratchpadSettingsSection *section = m_pane->scratchpad();
    // The pill follows the shortcut.
    QVERIFY(section->shortcutPill()->keycaps().isEmpty());
    QVERIFY(m_scratchpad->shortcutBinding().setShortcut(ScratchpadPreferences::suggestedShortcut()));
    QCOMPARE(section->shortcutPill()->keycaps(), (QStringList{"Alt", "Super", "N"}));

    m_pane->openDictationKeyDialog();
    section->customizeButton()->click();
    QCOMPARE(m_dialogs->queuedCount(), 1); // behind the dictation-key dialog
    m_dialogs->dismiss();
    const QHDialogCenter::Dialog record = *m_dialogs->current();
    QVERIFY(record.title.isEmpty());
    QCOMPARE(record.message, std::nullopt);
    QVERIFY(record.actions.isEmpty());
    QCOMPARE(record.width, std::optional<double>(538));
    QVERIFY(!record.showsCloseButton);
    QCOMPARE(record.dismissal, QHDialogCenter::Dismissal::Cancellable);

    QWidget host;
    auto *dialog = qobject_cast<ScratchpadOpenBehaviorDialog *>(record.content(&host));
    QVERIFY(dialog);
    host.resize(538, 400);
    dialog->resize(538, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QList<ScratchpadBehaviorCard *> cards = dialog->cards();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards[1]->accessibleDescription(), QStringLiteral("Start with an empty note every time."));

    // A click in the card's padding chooses it; the row behind follows and the dialog stays.
    QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(4, cards[1]->height() / 2));
    QCOMPARE(m_scratchpad->openBehavior(), ScratchpadOpenBehavior::OpenInNewTab);
    QCOMPARE(m_defaults->stringValue(ScratchpadPreferences::openBehaviorKey), QStringLiteral("openInNewTab"));
    QCOMPARE(section->openBehaviorRow()->detail(), std::optional<QString>(QStringLiteral("Open in new tab")));
    QVERIFY(!cards[0]->isSelected() && cards[1]->isSelected() && !cards[2]->isSelected());
    // Assistive technology reads every card as a button, the chosen one as selected.
    for (ScratchpadBehaviorCard *card : cards) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(bool(accessible->state().selected), card == cards[1]);
    }
    // Each card's title and detail are heard once, on the card: the texts it draws are no
    // elements of their own that a reader walking the dialog comes upon again.
    for (ScratchpadBehaviorCard *card : cards) {
        QStringList heard;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node)
                return;
            for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description})
                if (const QString text = node->text(t); !text.isEmpty() && (text == card->text() || text == card->accessibleDescription()))
                    heard << text;
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(dialog));
        QCOMPARE(heard, (QStringList{card->text(), card->accessibleDescription()}));
    }
    QCOMPARE(m_dialogs->current()->id, record.id);
    // The chosen card again: the same value, still open.
    cards[1]->click();
    QCOMPARE(m_scratchpad->openBehavior(), ScratchpadOpenBehavior::OpenInNewTab);
    QCOMPARE(m_dialogs->current()->id, record.id);

    // Under the pointer an unchosen card's ring lightens; the chosen one's does not.
    QCOMPARE(&cards[2]->ringColor(), &QHColor::neutral800);
    cards[2]->findChild<QHHoverTracker *>()->setHovered(true);
    QCOMPARE(&cards[2]->ringColor(), &QHColor::neutral500);
    cards[1]->findChild<QHHoverTracker *>()->setHovered(true);
    QCOMPARE(&cards[1]->ringColor(), &QHColor::neutral800);

    // Close: the dialog goes, the choice stays.
    dialog->closeButton()->click();
    QVERIFY(!m_dialogs->current());
    QCOMPARE(m_scratchpad->openBehavior(), ScratchpadOpenBehavior::OpenInNewTab);
    // Each press presents a dialog of its own.
    section->customizeButton()->click();
    QVERIFY(m_dialogs->current());
    QVERIFY(m_dialogs->current()->id != record.id);
}

// The languages dialog shows the service's languages as they are now: a change made elsewhere
// while it is open (the tray's language menu) shows in it, and a tick in it afterwards keeps that
// change rather than writing back what the dialog opened with.
void GeneralPaneTest::languagesDialogFollowsTheService()
{
    m_network = std::make_unique<QNetworkAccessManager>();
    m_enhancement = std::make_unique<EnhancementService>(*m_defaults, *m_clock, m_trace, *m_network, EnhancementService::Options{});
    const auto codes = [](const QString &list) {
        const QStringList parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return QSet<QString>(parts.begin(), parts.end());
    };
    m_enhancement->setSelectedLanguages(codes(QStringLiteral("en")));
    makePane();
    m_pane->openLanguagesDialog();
    QVERIFY(m_dialogs->current());
    QCOMPARE(m_dialogs->current()->title, QStringLiteral("Languages"));
    QWidget host;
    auto *list = qobject_cast<QHLanguageSelectionList *>(m_dialogs->current()->content(&host));
    QVERIFY(list);
    QCOMPARE(list->selection(), codes(QStringLiteral("en")));

    m_enhancement->setSelectedLanguages(codes(QStringLiteral("en,fr")));
    QCOMPARE(list->selection(), codes(QStringLiteral("en,fr")));
    QVERIFY(list->rowFor(QStringLiteral("fr"))->isSelected());

    list->rowFor(QStringLiteral("de"))->click();
    QCOMPARE(m_enhancement->selectedLanguages(), codes(QStringLiteral("en,fr,de")));
    list->rowFor(QStringLiteral("en"))->click();
    QCOMPARE(m_enhancement->selectedLanguages(), codes(QStringLiteral("fr,de")));
    QCOMPARE(list->selection(), codes(QStringLiteral("fr,de")));
}

// The onboarding's key step shows the key menu (and the custom shortcut's recorder) in its card,
// no mouse-button row, and the Fn status under the card while Fn is the key.
void GeneralPaneTest::theOnboardingKeySectionAsksForTheKeyAlone()
{
    {
        ShortcutSettingsSection step(paneServices(), QString(), nullptr, ShortcutSettingsSection::FnStatusLayout::standalone);
        QVERIFY(!step.mouseRow());
        QVERIFY(!step.findChild<MouseButtonRow *>());
        QVERIFY(step.keySelect());
        QVERIFY(step.section()->card()->isAncestorOf(step.customPanel()));
        QVERIFY(!step.section()->card()->isAncestorOf(step.fnPanel()));
        m_hotkeys->setSelectedHotkey(HotkeyOption::Custom);
        QVERIFY(step.customPanel()->isExpanded());
        m_hotkeys->setSelectedHotkey(HotkeyOption::Fn);
        QVERIFY(!step.customPanel()->isExpanded());
        QVERIFY(step.fnPanel()->isExpanded());
        QVERIFY(step.fnPanel()->findChild<FnHotkeyStatusView *>());
    }
    // One section at a time: each holds the permissions paneServices() makes anew.
    // The settings' own dialog keeps the mouse button and its Fn panel.
    ShortcutSettingsSection dialog(paneServices(), QString());
    QVERIFY(dialog.mouseRow());
    QVERIFY(dialog.section()->card()->isAncestorOf(dialog.fnPanel()));
}

// The key step's card is the onboarding's own: no padding of its own, each row padded 12 with
// its label in the semibold body style, and the custom shortcut's divider starting where the
// labels do (the settings' card keeps 20 around its rows).
void GeneralPaneTest::theOnboardingKeyCardPadsEachRowItself()
{
    ShortcutSettingsSection step(paneServices(), QString(), nullptr, ShortcutSettingsSection::FnStatusLayout::standalone);
    m_hotkeys->setSelectedHotkey(HotkeyOption::Custom);
    step.resize(577, step.sizeHint().height());
    step.show();
    QVERIFY(QTest::qWaitForWindowExposed(&step));
    QVERIFY(step.customPanel()->isExpanded());
    QWidget *card = step.section()->card();
    const auto labelNamed = [card](const QString &text) -> ListText * {
        for (ListText *label : card->findChildren<ListText *>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    for (const QString &text : {QStringLiteral("Dictation key"), QStringLiteral("Shortcut")}) {
        ListText *label = labelNamed(text);
        QVERIFY2(label, qPrintable(text));
        QCOMPARE(label->mapTo(card, QPoint()).x(), 12);
        QCOMPARE(&label->style(), &QHTextStyle::bodySemibold);
    }
    const QRect keys(step.keySelect()->mapTo(card, QPoint()), step.keySelect()->size());
    QCOMPARE(keys.top(), 12);
    QCOMPARE(card->width() - (keys.right() + 1), 12);
    QHDivider *divider = step.customPanel()->findChild<QHDivider *>();
    QVERIFY(divider);
    QCOMPARE(divider->mapTo(card, QPoint()).x(), 12);
    QCOMPARE(divider->mapTo(card, QPoint()).x() + divider->width(), card->width());
}

// On the onboarding's key step the Fn status belongs to Fn alone: it stays while Fn works ("Fn is
// ready" is what the user came to see there), and another key chosen there shows none, whatever
// the settings' own rule keeps open.
void GeneralPaneTest::theOnboardingKeyStepShowsTheFnStatusWhileFnIsTheKey_data()
{
    // The key as its stored number; a status of -1 is the failed restore of the Fn setting.
    using K = FnHotkeyMonitoringStatus::Kind;
    constexpr int restoreFailed = -1;
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("shown");
    QTest::newRow("fn setting up") << int(HotkeyOption::Fn) << int(K::Installing) << true;
    QTest::newRow("fn ready") << int(HotkeyOption::Fn) << int(K::Active) << true;
    QTest::newRow("fn restore failed") << int(HotkeyOption::Fn) << restoreFailed << true;
    QTest::newRow("other key, restore failed") << int(HotkeyOption::RightShift) << restoreFailed << false;
    QTest::newRow("other key, inactive") << int(HotkeyOption::RightShift) << int(K::Inactive) << false;
}

void GeneralPaneTest::theOnboardingKeyStepShowsTheFnStatusWhileFnIsTheKey()
{
    QFETCH(int, key);
    QFETCH(int, status);
    QFETCH(bool, shown);
    const auto option = HotkeyOption(key);
    ShortcutSettingsSection step(paneServices(), QString(), nullptr, ShortcutSettingsSection::FnStatusLayout::standalone);
    m_hotkeys->setSelectedHotkey(option);
    m_fn->publish(status < 0 ? FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionRestoreFailed)
                             : FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind(status)));
    QCOMPARE(step.fnPanel()->isExpanded(), shown);
    // The status standing first and the key chosen after come to the same.
    m_hotkeys->setSelectedHotkey(HotkeyOption::None);
    QVERIFY(!step.fnPanel()->isExpanded());
    m_hotkeys->setSelectedHotkey(option);
    QCOMPARE(step.fnPanel()->isExpanded(), shown);
}

QTEST_MAIN(GeneralPaneTest)
#include "tst_GeneralPane.moc"
