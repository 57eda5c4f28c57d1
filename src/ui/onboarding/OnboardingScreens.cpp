/*
 * Registers the onboarding's pictures with the screen catalogue: scene panels alone, whole steps
 * in their window, popups, announcement sheets and tour cards. Each entry is a name, a size and a
 * builder that returns a finished widget. The step screens go through container(), which puts a
 * real flow and view over StillServices, whose answers are fixed, so a screen describes its state
 * by setting fields before the flow is made. Microphone screens also run a real level monitor over
 * StillRecorder, and wait with reachState() where the state arrives later. What a builder makes
 * hangs from the widget it returns.
 */
#include "ui/onboarding/OnboardingScreens.h"

#include "audio/AudioInputManager.h"
#include "audio/AudioRecorder.h"
#include "audio/MicrophoneLevelMonitor.h"
#include "audio/RecordingController.h"
#include "core/AppDefaults.h"
#include "ui/design/tokens/AppAppearance.h"
#include "input/TripleTapDetector.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "speech/models/ModelCatalogue.h"
#include "speech/models/ModelDownloadAdvice.h"
#include "ui/scratchpad/page/ScratchpadScreenHotkeys.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/container/PermissionGuide.h"
#include "ui/onboarding/announcements/WhatsNewSheets.h"
#include "ui/onboarding/popups/ShortcutsPopup.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "ui/main/settings/SettingsScreens.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/onboarding/services/MicrophoneMenu.h"
#include "ui/onboarding/popups/VoiceCommandsPopup.h"
#include "ui/onboarding/tour/CoachMark.h"
#include "ui/onboarding/tour/TourSteps.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/onboarding/scenes/ConfettiBurst.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"
#include "ui/screens/ScreenCatalogue.h"
#include "doubles/FixedMicrophones.h"

#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace qh {

namespace {

// The loop over both sizes also compares against this one to decide which names get the "-small"
// suffix, and the tour screens work out their target rows from it.
const QSize windowSize(1350, 850);
const QSize smallWindow(1200, 720);
// The scene column of the onboarding window: its right half.
const QSize sceneColumn(675, 850);

// The scratchpad's shortcut as the screens have it: the suggested one, which the desktop lets
// it have.
struct ScreenScratchpadShortcut final : QObject {
    // Members are destroyed in reverse order, so the binding, the hotkeys and the settings are
    // gone before the folder that holds the settings file. Keep the folder first.
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("Screens")};
    ScratchpadScreenHotkeys hotkeys;
    // The one hotkeys object is handed over twice because it fills both of the binding's roles. It
    // is declared above the binding, so it outlives it.
    ScratchpadShortcutBinding binding{defaults, hotkeys, hotkeys};

    // Set on construction, so a popup given this binding already finds a shortcut in it.
    ScreenScratchpadShortcut() { binding.setShortcut(ScratchpadPreferences::suggestedShortcut()); }
};

// A practice session with results, for the practice scenes.
PracticeSession *practiceWith(QObject *owner, bool withResults)
{
    // The session belongs to `owner`, in the scene screens the panel itself, so it lives as long
    // as the panel that shows it.
    auto *session = new PracticeSession(owner);
    if (!withResults)
        return session;
    PracticeDictationResult message;
    message.text = QStringLiteral("Hi Zorur, does tomorrow work to go over the project?");
    message.stickers = {PracticeSticker::Formatted};
    // record() takes no exercise, so the one the result belongs to has to be set just before it.
    // Swapping the two calls would file the result under the wrong exercise.
    session->setExercise(PracticeExercise::Message);
    session->record(message);
    PracticeDictationResult email;
    email.text = QStringLiteral("Hi Dori,\n\nCan we meet on Friday at four?\n\nBest.");
    email.stickers = {PracticeSticker::Fixed, PracticeSticker::Formatted};
    session->setExercise(PracticeExercise::Email);
    session->record(email);
    // The session is handed out standing on the message exercise, although the email was recorded
    // last.
    session->setExercise(PracticeExercise::Message);
    return session;
}

// Builds the scene column alone, without the window's left half. `inputs` fills in the values the
// scene shows and gets the panel as an owner for objects it has to create, such as a key test or a
// practice session.
QWidget *scenePanel(ScreenContext &context, OnboardingStep step, std::function<void(OnboardingSceneInputs &, QWidget *)> inputs = {})
{
    auto *panel = new OnboardingScenePanel(context.clock());
    // Switched off before the panel gets its inputs and its step, so that the scene is set up
    // still from the start and the picture does not depend on when it is taken.
    env::set<bool>(panel, onboardingScenesAnimate, false);
    OnboardingSceneInputs values;
    // Scenes such as the welcome pass no function, and calling an empty std::function would throw.
    if (inputs)
        inputs(values, panel);
    // The inputs go in before the step, so the step's scene is set with its values already there.
    panel->setInputs(values);
    panel->setStep(step);
    return panel;
}

// Services that answer fixed readiness and do nothing else.
class StillServices final : public OnboardingServices {
    // The folder, the settings and the devices are declared before the input manager that works
    // over them, so it is destroyed first and the folder last.
    QTemporaryDir inputDir;
    AppDefaults inputDefaults{inputDir.filePath(QStringLiteral("inputs.conf")), QStringLiteral("Screens")};
    FixedMicrophones devices; // the devices the microphone menu lists
    // Stays null until the microphone step asks for its menu; the other screens never create it.
    std::unique_ptr<AudioInputManager> inputs;

public:
    // The fields are public and plain: the screens write them in container()'s `services`
    // function, which runs before the flow is made, and the overrides return them as they are.
    OnboardingReadiness ready;
    explicit StillServices(QObject *parent)
        : OnboardingServices(parent)
    {
    }
    OnboardingReadiness readiness() const override { return ready; }
    QList<OnboardingModel> models;
    // Unset, permissionStates() falls back to the base class's answer. Only the screens about a
    // missing permission set it.
    std::optional<OnboardingPermissionStates> permissions;
    // Clearing it stands for having no dictation key: container() then passes no key label to the
    // scene either.
    QString key = QStringLiteral("Right Ctrl");
    QString dictationKeyName() const override { return key; }
    bool screenRecording = false;
    bool showsScreenRecordingCard() const override { return screenRecording; }
    std::optional<OnboardingSystemAudio> audio;
    std::optional<OnboardingSystemAudio> systemAudio() const override { return audio; }
    QList<OnboardingModel> speechModels() const override { return models; }
    OnboardingPermissionStates permissionStates() const override
    {
        return permissions ? *permissions : OnboardingServices::permissionStates();
    }
    // The actions have empty bodies, so nothing the step's view or flow triggers can change the
    // state a screen has set up.
    void refreshInputPermissions() override {}
    void refreshReadyStatus() override {}
    void startMicrophoneTest() override {}
    void stopMicrophoneTest() override {}
    void startKeyTest() override {}
    void endKeyTest() override {}
    dictation::PracticeReceiver *practiceReceiver() const override { return nullptr; }
    void setPracticeReceiver(PracticeSession *) override {}
    void setWidgetShowsPractice(bool) override {}
    void seedDictionary() override {}
    void setLaunchAtLogin(bool) override {}
    // Screens set its `startBlocker` to show a practice step where dictation was refused.
    OnboardingDictation dictating;
    OnboardingDictation dictation() const override { return dictating; }
    // The microphone step's menu: the application's own, over these devices (the first is the
    // system's default), where a screen gives them, and its level test.
    std::optional<QList<AudioInputDevice>> microphones;
    bool bluetooth = false;
    bool usesBluetoothMicrophone() const override { return bluetooth; }
    // Makes the application's own menu over the fixed devices. Without a value in `microphones`
    // there is no menu at all; an empty list is a different case and gives a menu with no device
    // in it.
    QWidget *makeMicrophonePicker(QWidget *parent) override
    {
        if (!microphones)
            return nullptr;
        // Done once, at the first call. `microphones` must be set by then, since a later change
        // would not reach the devices already filled in.
        if (!inputs) {
            devices.current.availableDevices = *microphones;
            // Devices are looked up by uid as well as listed, so both sets have to name the same
            // ones.
            for (const AudioInputDevice &device : *microphones)
                devices.current.knownDeviceIDsByUID.insert(device.uid, device.id);
            // first() must not be called on an empty list; without a device the default stays as
            // it was.
            if (!microphones->isEmpty())
                devices.current.defaultInputDeviceID = microphones->first().id;
            // The devices are complete at this point, so the manager finds the same ones whenever
            // it first looks. The factory ignores the change handler it is given, as these devices
            // do not change.
            inputs = std::make_unique<AudioInputManager>(
                inputDefaults, QStringLiteral("Screens"), devices,
                [](AudioInputHardwareMonitoring::ChangeHandler) { return std::make_unique<UnwatchedMicrophones>(); });
        }
        // The menu refers to the manager kept in this object, so the services have to outlive the
        // menu.
        return new MicrophoneMenu(*inputs, parent);
    }
    // Made by microphoneStep() as a child of these services. It stays null on the other steps, and
    // container() passes it to the scene either way.
    MicrophoneLevelMonitor *microphone = nullptr;
};

// A recorder with no sound server behind it: its blocks are the ones the screen hands it, and
// its start fails where the screen shows a microphone that cannot be used.
class StillRecorder final : public AudioRecorder {
public:
    explicit StillRecorder(bool opens)
        : m_opens(opens)
    {
    }
    // The stream is closed here, while this recorder's own close can still run.
    ~StillRecorder() override { (void)stopRecording(); }
    // `count` blocks of 4096 frames at one sample value.
    void deliver(float sample, int count)
    {
        // The blocks are pushed in directly on the caller's thread, without any stream calling
        // back. One buffer is reused for all of them, since they hold the same samples.
        const std::vector<float> block(4096, sample);
        for (int i = 0; i < count; ++i)
            processBlock(block.data(), uint32_t(block.size()), 0, 0);
    }

protected:
    // The device asked for is ignored: the flag given at construction alone decides whether
    // opening works, which is how a screen gets a microphone that exists but cannot be used.
    Result<StreamFormat, AudioRecorderError> openStream(uint32_t) override
    {
        if (!m_opens)
            return AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable};
        m_open = true;
        // The 4096 here is the size of the blocks deliver() hands over; change the two together.
        return StreamFormat{16000, 1, 4096};
    }
    // Nothing to start: blocks arrive only when a screen calls deliver().
    Status startStream() override { return {}; }
    void closeStream() override { m_open = false; }
    bool hasStream() const override { return m_open; }

private:
    const bool m_opens;
    // Atomic because the monitor completes its start on a queue of its own, so the stream can be
    // opened on one thread and asked about on another.
    std::atomic<bool> m_open{false};
};

// Runs events until the monitor is in `state`: its start completes on a queue of its own and
// its meter decides on silence at its next reading. False after five seconds without it.
bool reachState(MicrophoneLevelMonitor &monitor, MicrophoneLevelMonitor::State state)
{
    // Needed before the loop: a state reached earlier sends no further change, and the wait would
    // run its full five seconds.
    if (monitor.state() == state)
        return true;
    QEventLoop loop;
    // The loop is the receiver, so the connection ends with it and the lambda's reference to it
    // cannot outlive it.
    QObject::connect(&monitor, &MicrophoneLevelMonitor::stateChanged, &loop, [&loop, state](MicrophoneLevelMonitor::State now) {
        if (now == state)
            loop.quit();
    });
    // Also tied to the loop: when the state comes early, the loop's destruction cancels the timer.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop ends the same way for the state and for the timeout, so the monitor is asked again
    // rather than the reason remembered.
    return monitor.state() == state;
}

// The onboarding window on `step` over still services, with a settings file of its own.
QWidget *container(ScreenContext &context, OnboardingStep step, OnboardingReadiness ready = {},
                   std::function<void(OnboardingFlow &)> prepare = {},
                   std::function<void(StillServices &)> services = {})
{
    // Everything below becomes a child of this widget, directly or through another child, and goes
    // with it. The exception is the temporary folder, which is no QObject and is deleted by hand
    // at the end.
    auto *holder = new QWidget;
    // The onboarding is always light, whatever the look chosen.
    (new AppAppearanceAnchor(holder))->setChoice(AppAppearance::light);
    auto *dir = new QTemporaryDir;
    auto *defaults = new AppDefaults(dir->filePath(QStringLiteral("s.conf")), QStringLiteral("Screens"), holder);
    auto *still = new StillServices(holder);
    still->ready = ready;
    // Runs before the flow exists, so the flow and the view are made over services that already
    // give the screen's answers.
    if (services)
        services(*still);
    auto *flow = new OnboardingFlow(*defaults, *still, context.clock(), step, holder);
    // For changes that need the flow itself, such as a practice result in its session. It still
    // comes before the view, which is thus built over the final state.
    if (prepare)
        prepare(*flow);
    auto *view = new OnboardingContainerView(*flow, context.clock(), holder);
    env::set<bool>(view, onboardingScenesAnimate, false);
    auto *keyTest = new DictationKeyTestModel(holder);
    // The scene's key counts as tried only on its own step and with the microphone ready.
    // "onboarding-step-key-untested" and "onboarding-step-key-tested" differ in the last readiness
    // value alone, and that decides here whether the key is pressed.
    if (step == OnboardingStep::DictationKey && still->ready.microphoneReady) {
        // One press counted and the key still held: the scene shows a test that is going well at
        // that moment.
        keyTest->setPressCount(1);
        keyTest->setPressed(true);
    }
    // Taken after `services` ran, so a key cleared there gives no label. Any other name is shown
    // by the scene as "Right Ctrl".
    const QString label = still->key.isEmpty() ? QString() : QStringLiteral("Right Ctrl");
    // The view may ask for its inputs after this function has returned, so the source captures by
    // value. The pointers stay good because the holder's children own both objects.
    view->setSceneInputsSource([keyTest, label, microphone = still->microphone] {
        OnboardingSceneInputs inputs;
        // Without a key the label is left at its default rather than set to an empty text.
        if (!label.isEmpty())
            inputs.keyLabel = label;
        inputs.keyTest = keyTest;
        inputs.microphone = microphone;
        return inputs;
    });
    auto *layout = new QVBoxLayout(holder);
    // No margins, so the view gets the whole of the size the catalogue entry names.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The folder goes with the holder's last child: the settings write their file when they are
    // destroyed, and would make the folder again after an earlier removal.
    QObject::connect(new QObject(holder), &QObject::destroyed, [dir] { delete dir; });
    return holder;
}

OnboardingReadiness allReady()
{
    // The second value is false although everything is ready: it is true only in the screens with
    // a running download, and there the first one is false.
    return {true, false, true, true, true};
}

// The catalogue's four built-in models as the store lists them, guided by tier, so the screens
// show the names, sizes and use cases the application shows; the recommended one comes first.
QList<OnboardingModel> builtInModels()
{
    // Rebuilt at each call, so a screen can change an entry without touching another's. Screens
    // reach into the result by index, at 0 and 1, so it needs at least two models.
    QList<OnboardingModel> models;
    for (const WhisperModelDefinition &definition : WhisperModelDefinition::builtInDefinitions()) {
        OnboardingModel m;
        m.name = definition.name;
        m.displayName = definition.displayName;
        m.useCase = definition.guidance.primaryUseCase;
        m.sizeText = definition.sizeDescription;
        m.tier = definition.guidance.recommendationTier;
        // The tier was assigned one line up, so reading it through the optional is valid here and
        // in the sort below.
        m.recommended = *m.tier == WhisperModelRecommendationTier::Recommended;
        models << m;
    }
    // Orders by the tier's numeric value. Being stable, the sort keeps models of the same tier in
    // the catalogue's order, so the entry at index 0 does not vary between runs.
    std::stable_sort(models.begin(), models.end(),
                     [](const OnboardingModel &a, const OnboardingModel &b) { return int(*a.tier) < int(*b.tier); });
    return models;
}

// The model step with the first model in the given state.
QWidget *modelStep(ScreenContext &c, std::function<void(OnboardingModel &)> first, OnboardingReadiness ready = {})
{
    // `first` changes the model at index 0 after the sort, the recommended one. The readiness is
    // separate and must be given to match: a model with progress goes with a readiness that says a
    // download runs.
    return container(c, OnboardingStep::SpeechModel, ready, {}, [first](StillServices &s) {
        s.models = builtInModels();
        // The screen without any model state passes an empty function, which must not be called.
        if (first)
            first(s.models[0]);
    });
}

// The microphone step with its menu and a level test over a still recorder, which `prepare`
// puts into the state shown. Without a device or a sound server nothing is selected, so the
// step cannot continue.
QWidget *microphoneStep(ScreenContext &c, bool hasDevice, bool opens,
                        std::function<void(ScreenContext &, MicrophoneLevelMonitor &, StillRecorder &)> prepare,
                        bool bluetooth = false)
{
    // The device and the readiness go together: without a device the last value is false, and that
    // is what keeps the step from continuing.
    return container(c, OnboardingStep::Microphone, OnboardingReadiness{true, false, true, true, hasDevice}, {},
                     [&c, hasDevice, opens, prepare, bluetooth](StillServices &s) {
                         s.bluetooth = bluetooth;
                         AudioInputDevice device;
                         // The screens that start the test on this device pass the same id, 1, to
                         // start().
                         device.id = 1;
                         // The headset differs in name, uid and transport; the flag above it is
                         // set as well, because the step asks the services about Bluetooth and the
                         // menu shows the device.
                         if (bluetooth) {
                             device.uid = QStringLiteral("bluez_input.headset");
                             device.name = QStringLiteral("Bluetooth Headset");
                             device.transport.kind = AudioDeviceTransport::Kind::Bluetooth;
                         } else {
                             device.uid = QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo");
                             device.name = QStringLiteral("Built-in Audio Analog Stereo");
                             device.transport.kind = AudioDeviceTransport::Kind::BuiltIn;
                         }
                         // An empty list and not an unset one, so the step still has its menu,
                         // only with nothing in it.
                         s.microphones = hasDevice ? QList<AudioInputDevice>{device} : QList<AudioInputDevice>{};
                         auto recorder = std::make_unique<StillRecorder>(opens);
                         // Taken before the pointer is moved into the monitor. The recorder itself
                         // stays where it is, so the reference holds as long as the monitor does.
                         StillRecorder &still = *recorder;
                         s.microphone = new MicrophoneLevelMonitor(std::move(recorder), &s);
                         // Runs while container() is still setting up the services, before the
                         // flow and the view are made: the view is first built over a test that is
                         // already in its state. The captured references last that long too.
                         prepare(c, *s.microphone, still);
                     });
}

// A plain window under a tour: the sidebar column with its rows, and the page beside it.
class TourBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        p.fillRect(rect(), QHColor::background.resolve(look));
        p.fillRect(QRect(0, 0, 220, height()), QHColor::backgroundSecondary.resolve(look));
        p.setPen(QHColor::foreground.resolve(look));
        // The order is what sidebarRowTop() counts in, so a tour step's index has to match its row
        // here. The loop's bound of 7 is the number of entries.
        const char *rows[] = {"Home", "Meetings", "Tasks", "Dictionary", "Replacements", "Style", "Scratchpad"};
        for (int i = 0; i < 7; ++i)
            p.drawText(QRect(24, sidebarRowTop(i), 180, 32), Qt::AlignVCenter, QString::fromLatin1(rows[i]));
        // Settings sits at the foot and outside the row grid: its top is 52 above the window's
        // end, a number tourScreen() repeats for its target.
        p.drawText(QRect(24, height() - 52, 180, 32), Qt::AlignVCenter, QStringLiteral("Settings"));
    }

public:
    // Rows are 32 high and 36 apart, so row 2 starts at 72 + 72 = 144 and ends at 176, with 4 free
    // before the next.
    static int sidebarRowTop(int row) { return 72 + row * 36; }
};

// A tour card beside its sidebar row over the plain window.
QWidget *tourScreen(int index, int total, QList<TourStep> steps)
{
    // Shows the step at `index`, which must lie within `steps`; `total` is only the number shown
    // on the card and is not checked against the list.
    auto *root = new TourBackdrop;
    auto *overlay = new CoachMarkOverlay(root);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(overlay);
    const TourStep step = steps.at(index);
    const bool settings = step.id == QStringLiteral("app-settings");
    // The screen is drawn at the window size; the target is the row the step points at.
    root->resize(windowSize);
    // The layout sets the overlay's size only once it is activated, which has not happened yet.
    // Given by hand here, the size is right before setStep() gets a target in the overlay's
    // coordinates.
    overlay->resize(windowSize);
    // In the window of 850 the settings step points at 798. The other steps use their index as the
    // row: index 2 points at 144.
    const int top = settings ? windowSize.height() - 52 : TourBackdrop::sidebarRowTop(index);
    // The target is 200 wide from 10, inside the sidebar's 220. The card counts from 1, hence the
    // index plus one.
    overlay->setStep(step, QRectF(10, top, 200, 32), index + 1, total);
    return root;
}

} // namespace

// Adds the screens in groups, from single scenes to the tour. The registered builders capture by
// value, so they can still run after this function has returned; keep to that when adding one,
// above all inside the loops.
void registerOnboardingScreens(ScreenCatalogue &catalogue)
{
    using S = OnboardingStep;
    catalogue.add(QStringLiteral("onboarding-scene-welcome"), sceneColumn,
                  [](ScreenContext &c) { return scenePanel(c, S::Welcome); });
    catalogue.add(QStringLiteral("onboarding-scene-model-downloading"), sceneColumn, [](ScreenContext &c) {
        // Stands for a download at 42 %. The step screens use the same fraction for the model's
        // own progress.
        return scenePanel(c, S::SpeechModel, [](OnboardingSceneInputs &in, QWidget *) { in.downloadProgress = 0.42; });
    });
    catalogue.add(QStringLiteral("onboarding-scene-model-ready"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::SpeechModel, [](OnboardingSceneInputs &in, QWidget *) { in.hasSpeechModel = true; });
    });
    catalogue.add(QStringLiteral("onboarding-scene-permission"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Permissions, [](OnboardingSceneInputs &in, QWidget *) {
            in.permissionFocus = OnboardingPermissionKind::Accessibility;
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-permission-granted"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Permissions, [](OnboardingSceneInputs &in, QWidget *) {
            // The granted scene needs both: which permission is in focus, and that this one is
            // granted. The screen before it sets the focus alone.
            in.permissionFocus = OnboardingPermissionKind::Microphone;
            in.isPermissionGranted = true;
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-key-pressed"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::DictationKey, [](OnboardingSceneInputs &in, QWidget *owner) {
            // Made with the panel as its owner, since the inputs only carry a pointer to it. It is
            // held down, but no press is counted, unlike in container().
            auto *test = new DictationKeyTestModel(owner);
            test->setPressed(true);
            in.keyTest = test;
            in.keyLabel = QStringLiteral("Right Ctrl");
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-languages"), sceneColumn,
                  [](ScreenContext &c) { return scenePanel(c, S::Languages); });
    catalogue.add(QStringLiteral("onboarding-scene-practice-intro"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::PracticeIntro, [](OnboardingSceneInputs &in, QWidget *) { in.keyLabel = QStringLiteral("R Ctrl"); });
    });
    catalogue.add(QStringLiteral("onboarding-scene-practice-before"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Practice, [](OnboardingSceneInputs &in, QWidget *owner) { in.practice = practiceWith(owner, false); });
    });
    catalogue.add(QStringLiteral("onboarding-scene-practice-listening"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::PracticeList, [](OnboardingSceneInputs &in, QWidget *owner) {
            // Listening is shown over a session without results, so the scene has no finished text
            // beside it.
            in.practice = practiceWith(owner, false);
            in.isListening = true;
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-practice-after"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::PracticeEmail, [](OnboardingSceneInputs &in, QWidget *owner) { in.practice = practiceWith(owner, true); });
    });
    // A word wider than the sample window (a long compound, an address read out): it breaks inside.
    catalogue.add(QStringLiteral("onboarding-scene-practice-long-word"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Practice, [](OnboardingSceneInputs &in, QWidget *owner) {
            // Starts from an empty session and records its own text, as the prepared results hold
            // only short words.
            in.practice = practiceWith(owner, false);
            PracticeDictationResult message;
            message.text = QStringLiteral(
                "Ask the Donaudampfschifffahrtselektrizitätenhauptbetriebswerkbauunterbeamtengesellschaft.");
            message.stickers = {PracticeSticker::Formatted};
            in.practice->setExercise(PracticeExercise::Message);
            in.practice->record(message);
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-ready"), sceneColumn, [](ScreenContext &c) { return scenePanel(c, S::Ready); });

    catalogue.add(QStringLiteral("onboarding-confetti-still"), windowSize, [](ScreenContext &c) {
        auto *root = new QWidget;
        root->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        // The burst runs on the context's clock like the other animated parts, and the animation
        // switch set on the root keeps this screen to a still.
        auto *burst = new ConfettiBurst(200, ConfettiBurst::palette(), c.clock(), root);
        env::set<bool>(root, onboardingScenesAnimate, false);
        layout->addWidget(burst);
        return root;
    });
    using R = OnboardingReadiness;
    // Only the welcome step and the pending ready step are drawn at both sizes:
    // "onboarding-step-welcome" at 1350 by 850 and "onboarding-step-welcome-small" at 1200 by 720.
    for (const QSize size : {windowSize, smallWindow}) {
        const QString suffix = size == windowSize ? QString() : QStringLiteral("-small");
        catalogue.add(QStringLiteral("onboarding-step-welcome") + suffix, size,
                      [](ScreenContext &c) { return container(c, S::Welcome); });
        catalogue.add(QStringLiteral("onboarding-step-ready-pending") + suffix, size,
                      [](ScreenContext &c) {
                          // The readiness says that a download runs and no model is there yet, and
                          // the first model carries the progress. Both are set, since the flow
                          // reads the one and the model line needs the other.
                          return container(c, S::Ready, R{false, true, false, true, true}, {}, [](StillServices &s) {
                              s.models = builtInModels();
                              s.models[0].progress = 0.42;
                          });
                      });
    }
    catalogue.add(QStringLiteral("onboarding-step-model-none"), windowSize,
                  [](ScreenContext &c) { return modelStep(c, {}); });
    catalogue.add(QStringLiteral("onboarding-step-model-downloading"), windowSize, [](ScreenContext &c) {
        // The last three readiness values are false because the steps after this one have not been
        // done yet.
        return modelStep(c, [](OnboardingModel &m) { m.progress = 0.42; }, R{false, true, false, false, false});
    });
    catalogue.add(QStringLiteral("onboarding-step-model-failed"), windowSize, [](ScreenContext &c) {
        // Here the readiness stays at its default: a failed download leaves neither a model nor a
        // running download behind.
        return modelStep(c, [](OnboardingModel &m) {
            m.failure = QStringLiteral("The download stopped: the connection was lost. Try again when you are online.");
        });
    });
    // Offline the download fails at once, and the user's own file is the way on.
    catalogue.add(QStringLiteral("onboarding-step-model-offline"), windowSize, [](ScreenContext &c) {
        // The text comes from the application's own advice for this cause, so the picture follows
        // the wording when it changes.
        return modelStep(c, [](OnboardingModel &m) { m.failure = modelDownloadAdvice(ModelDownloadCause::Offline); });
    });
    catalogue.add(QStringLiteral("onboarding-step-model-ready"), windowSize, [](ScreenContext &c) {
        return modelStep(c, [](OnboardingModel &m) { m.downloaded = true; }, R{true, false, false, false, false});
    });
    catalogue.add(QStringLiteral("onboarding-step-permissions-missing"), windowSize, [](ScreenContext &c) {
        return container(c, S::Permissions, {}, {}, [](StillServices &s) {
            // Only the second value is false here. The next screen has the third one false instead
            // and adds the reason as text, which this one leaves out.
            s.permissions = OnboardingPermissionStates{true, false, true, {}};
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-permissions-no-paste"), windowSize, [](ScreenContext &c) {
        return container(c, S::Permissions, {}, {}, [](StillServices &s) {
            s.permissions = OnboardingPermissionStates{true, true, false,
                                                       QStringLiteral("The display server takes no keys from applications (no XTest).")};
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-permissions-screen-recording"), windowSize, [](ScreenContext &c) {
        // Screen recording is shown with everything else ready, so its card is the only thing
        // still open on the step.
        return container(c, S::Permissions, allReady(), {}, [](StillServices &s) { s.screenRecording = true; });
    });
    // The optional system-audio card in each of its states, below the granted permissions.
    const QList<QPair<QString, OnboardingSystemAudio>> audioStates{
        {QStringLiteral("needed"), OnboardingSystemAudio::Needed},
        {QStringLiteral("checking"), OnboardingSystemAudio::Checking},
        {QStringLiteral("not-confirmed"), OnboardingSystemAudio::NotConfirmed},
        {QStringLiteral("confirmed"), OnboardingSystemAudio::Confirmed}};
    for (const auto &[name, state] : audioStates) {
        // Copied into a plain variable because a lambda cannot capture a structured binding before
        // C++20.
        const OnboardingSystemAudio audio = state;
        // The name ends in the state's word, such as
        // "onboarding-step-permissions-system-audio-needed".
        catalogue.add(QStringLiteral("onboarding-step-permissions-system-audio-") + name, windowSize, [audio](ScreenContext &c) {
            return container(c, S::Permissions, allReady(), {}, [audio](StillServices &s) { s.audio = audio; });
        });
    }
    catalogue.add(QStringLiteral("onboarding-step-permissions-all"), windowSize,
                  [](ScreenContext &c) { return container(c, S::Permissions, allReady()); });
    catalogue.add(QStringLiteral("onboarding-step-key-untested"), windowSize,
                  [](ScreenContext &c) { return container(c, S::DictationKey, R{true, false, true, true, false}); });
    catalogue.add(QStringLiteral("onboarding-step-key-tested"), windowSize,
                  [](ScreenContext &c) { return container(c, S::DictationKey, allReady()); });
    catalogue.add(QStringLiteral("onboarding-step-key-none"), windowSize, [](ScreenContext &c) {
        // The readiness stays complete, so the missing key is the only difference from the tested
        // screen. It is cleared before container() works out the label.
        return container(c, S::DictationKey, allReady(), {}, [](StillServices &s) { s.key.clear(); });
    });
    // The microphone test in its states. Listening draws as the idle test does (no notice, the
    // same words under the bars), so its bars are lit on a test that never starts: a running
    // test's meter reads the recorder 30 times a second and would move them before the picture.
    using MS = MicrophoneLevelMonitor::State;
    catalogue.add(QStringLiteral("onboarding-step-microphone-listening"), windowSize, [](ScreenContext &c) {
        return microphoneStep(c, true, true, [](ScreenContext &, MicrophoneLevelMonitor &monitor, StillRecorder &) {
            // Eight bars are lit by hand and start() is not called, so no meter runs that could
            // change them.
            monitor.bars()->setLit(8);
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-microphone-bluetooth"), windowSize, [](ScreenContext &c) {
        // The last argument turns the device into the headset and sets the services' Bluetooth
        // flag with it. The bars are lit by hand here as well.
        return microphoneStep(
            c, true, true, [](ScreenContext &, MicrophoneLevelMonitor &monitor, StillRecorder &) { monitor.bars()->setLit(6); }, true);
    });
    catalogue.add(QStringLiteral("onboarding-step-microphone-no-device"), windowSize, [](ScreenContext &c) {
        return microphoneStep(c, false, true, [](ScreenContext &, MicrophoneLevelMonitor &monitor, StillRecorder &) {
            // The id 0 matches no device, as the list is empty; permission is given, so the
            // missing device is the only thing wrong.
            monitor.start(0, MicrophonePermission::Authorized);
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-microphone-no-sound-server"), windowSize, [](ScreenContext &c) {
        return microphoneStep(c, false, true, [](ScreenContext &, MicrophoneLevelMonitor &monitor, StillRecorder &) {
            // The absent sound server is told to the monitor as a denied permission, with an id
            // that would otherwise be valid. This is what sets it apart from the screen before.
            monitor.start(1, MicrophonePermission::Denied);
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-microphone-unavailable"), windowSize, [](ScreenContext &c) {
        // The device is listed, but its recorder is made with `opens` false, so the start gets as
        // far as opening the stream and fails there. That happens on the monitor's queue, hence
        // the wait below.
        return microphoneStep(c, true, false, [](ScreenContext &c, MicrophoneLevelMonitor &monitor, StillRecorder &) {
            monitor.start(1, MicrophonePermission::Authorized);
            // A state that never comes fails the screen by name, instead of leaving a picture of
            // the wrong state.
            if (!reachState(monitor, MS::Unavailable))
                c.fail(QStringLiteral("the microphone test never found the device unusable"));
        });
    });
    // Three seconds of silence: the next reading says nothing comes, and so do the later ones.
    catalogue.add(QStringLiteral("onboarding-step-microphone-no-signal"), windowSize, [](ScreenContext &c) {
        return microphoneStep(c, true, true, [](ScreenContext &c, MicrophoneLevelMonitor &monitor, StillRecorder &recorder) {
            monitor.start(1, MicrophonePermission::Authorized);
            // The silence may only be delivered to a running test, so the start is waited for
            // first. If it never comes, the screen fails here and the second wait is skipped.
            if (!reachState(monitor, MS::Listening))
                return c.fail(QStringLiteral("the microphone test never started"));
            // Twelve blocks of 4096 are 49152 frames, at 16000 a second 3.07 seconds. Eleven would
            // be 2.82 and fall short of the three.
            recorder.deliver(0.0f, 12);
            if (!reachState(monitor, MS::NoSignal))
                c.fail(QStringLiteral("the microphone test never found the silence"));
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-languages"), windowSize,
                  [](ScreenContext &c) { return container(c, S::Languages, allReady()); });
    catalogue.add(QStringLiteral("onboarding-step-practice-intro"), windowSize,
                  [](ScreenContext &c) { return container(c, S::PracticeIntro, allReady()); });
    catalogue.add(QStringLiteral("onboarding-step-practice-before"), windowSize,
                  [](ScreenContext &c) { return container(c, S::Practice, allReady()); });
    catalogue.add(QStringLiteral("onboarding-step-practice-speed"), windowSize, [](ScreenContext &c) {
        // Uses `prepare` and not `services`, because the practice session belongs to the flow and
        // exists only once the flow does.
        return container(c, S::PracticeList, allReady(), [](OnboardingFlow &flow) {
            PracticeDictationResult r;
            r.text = QStringLiteral("For tomorrow: the slides, the signed contract and two chargers.");
            // Both durations are given so that a speed can be worked out: the ten words take 3.6 s
            // of speech, about 167 a minute, within 4.5 s of audio.
            r.audioDuration = 4.5;
            r.speechDuration = 3.6;
            flow.practice().setExercise(PracticeExercise::List);
            flow.practice().record(r);
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-ready-all-set"), windowSize,
                  [](ScreenContext &c) { return container(c, S::Ready, allReady()); });
    // The model line of the later steps (a running download: ready-pending): a failed one, the offer.
    catalogue.add(QStringLiteral("onboarding-step-ready-failed"), windowSize, [](ScreenContext &c) {
        return container(c, S::Ready, R{false, false, true, true, true}, {}, [](StillServices &s) {
            s.models = builtInModels();
            // The failure is on the second model, so the line under the step has to find it past a
            // first one that is untouched.
            s.models[1].failure = QStringLiteral("The download stopped: the connection was lost. Try again when you are online.");
        });
    });
    // A start refused: without a model the download stands in for the reason; with one, the reason.
    catalogue.add(QStringLiteral("onboarding-step-practice-blocked"), windowSize, [](ScreenContext &c) {
        // No model is ready and none is loading, so the blocker and the offer to download are both
        // there for the step to choose from.
        return container(c, S::Practice, R{false, false, true, true, true}, {}, [](StillServices &s) {
            s.models = builtInModels();
            s.dictating.startBlocker = QStringLiteral("No speech model is selected.");
        });
    });
    catalogue.add(QStringLiteral("onboarding-step-practice-refused"), windowSize, [](ScreenContext &c) {
        // The same kind of blocker with a model ready: only the reason is left to show.
        return container(c, S::PracticeEmail, allReady(), {}, [](StillServices &s) {
            s.dictating.startBlocker = QStringLiteral("Connect a microphone to start dictating.");
        });
    });
    catalogue.add(QStringLiteral("onboarding-guide-panel"), QSize(500, 140), [](ScreenContext &) {
        auto *root = new QWidget;
        root->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *panel = new PermissionGuidePanel(root);
        // Set before the panel goes into the layout, so the layout measures it with its final
        // text.
        panel->setPermission(GuidedPermission::accessibility);
        layout->addWidget(panel, 0, Qt::AlignCenter);
        return root;
    });
    // The Help menu's reference cards, on a plain window as the modal layer shows them.
    const auto popupScreen = [](QWidget *card) {
        auto *root = new QWidget;
        root->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(root);
        // The layout gives the card to the root, so a popup made with a bare `new` is owned from
        // here on. Centred, it keeps its own size instead of filling the window.
        layout->addWidget(card, 0, Qt::AlignCenter);
        return root;
    };
    catalogue.add(QStringLiteral("onboarding-popup-voice-commands"), windowSize, [popupScreen](ScreenContext &) {
        return popupScreen(new VoiceCommandsPopup({[] { return false; }, [] { return QSet<QString>{QStringLiteral("en")}; }}, {}));
    });
    // The popup as it opens, and scrolled to the notes shortcut's recorder with the notes
    // shortcut the same as the custom dictation shortcut.
    const auto shortcutsScreen = [popupScreen](ScreenContext &context, bool clash) {
        // The settings' services go after the card, whose dictation section and recorder use them.
        auto *owner = new QObject;
        const SettingsPaneServices panes = settingsScreenServices(context, owner);
        if (clash) {
            // Both names get the same two values; being equal is what makes them clash. The screen
            // without a clash records neither.
            panes.shortcuts->record(ShortcutsPopup::notesShortcutName, 0, 0);
            panes.shortcuts->record(ShortcutsPopup::dictationShortcutName, 0, 0);
        }
        ShortcutsPopup::Services services;
        services.shortcuts = panes.shortcuts;
        // The section is made only when the popup calls this with its parent. The settings'
        // services are captured by value, as this function has returned or moved on by then.
        services.dictationSection = [general = generalSettingsServices(panes)](QWidget *parent) -> QWidget * {
            return new ShortcutSettingsSection(general, QStringLiteral("Dictation"), parent);
        };
        // Agrees with the records above: the custom dictation shortcut can only clash while it is
        // in use.
        services.customDictationKey = [clash] { return clash; };
        services.pageTitles = {QStringLiteral("Home"), QStringLiteral("Meetings"), QStringLiteral("My Tasks"),
                               QStringLiteral("Dictionary"), QStringLiteral("Replacements"), QStringLiteral("Style"),
                               QStringLiteral("Scratchpad")};
        auto *scratchpad = new ScreenScratchpadShortcut;
        // The popup gets a bare pointer into this object, so the object has to outlive the popup.
        services.scratchpadShortcut = &scratchpad->binding;
        auto *card = new ShortcutsPopup(services);
        // The card must join the screen before the two setParent() calls below: a QObject destroys
        // its children in the order they were added, so what the card uses goes after it.
        QWidget *screen = popupScreen(card);
        scratchpad->setParent(screen); // after the card, so it goes after the card's pill
        owner->setParent(screen);
        if (clash) {
            // The function below runs later, when the card may be gone; the guarded pointer is
            // then null and nothing is scrolled.
            QPointer<ShortcutsPopup> shown(card);
            // Waits for the window to be shown, since before that the rows have no final places to
            // scroll to.
            context.afterShown([shown] {
                auto *scroll = shown ? shown->findChild<QScrollArea *>() : nullptr;
                auto *recorder = shown ? shown->findChild<ShortcutRecorder *>(QStringLiteral("shortcutRecorder.")
                                                                              + ShortcutsPopup::notesShortcutName)
                                       : nullptr;
                // The margin of 120 keeps some of the rows around the recorder in view, so the
                // clash is seen in its place and not at the very edge.
                if (scroll && recorder)
                    scroll->ensureWidgetVisible(recorder, 0, 120);

            });
        }
        return screen;
    };
    catalogue.add(QStringLiteral("onboarding-popup-shortcuts"), windowSize,
                  [shortcutsScreen](ScreenContext &context) { return shortcutsScreen(context, false); });
    catalogue.add(QStringLiteral("onboarding-popup-shortcuts-notes"), windowSize,
                  [shortcutsScreen](ScreenContext &context) { return shortcutsScreen(context, true); });
    // The announcement sheets: what's new with each scene, shown with the newest entry that has
    // it (the first of three pages), and the welcome back with none and three entries. A scene
    // no entry has yet is shown in its hero alone: another entry's text would misdescribe it.
    const QList<WhatsNewEntry> entries = WhatsNewEntry::catalog();
    // Returns the first entry with the scene, so "newest" rests on the catalogue listing the
    // newest first. Nothing found is a normal result and leads to the hero alone.
    const auto entryWithScene = [entries](WhatsNewEntry::Scene scene) -> std::optional<WhatsNewEntry> {
        for (const WhatsNewEntry &entry : entries)
            if (entry.scene == scene)
                return entry;
        return std::nullopt;
    };
    const QList<WhatsNewEntry::Scene> scenes{WhatsNewEntry::Scene::MeetingsSetup, WhatsNewEntry::Scene::InstantDictation,
                                             WhatsNewEntry::Scene::NewLook,       WhatsNewEntry::Scene::MeetingsLibrary,
                                             WhatsNewEntry::Scene::Anywhere,      WhatsNewEntry::Scene::EveryDetail,
                                             WhatsNewEntry::Scene::Scratchpad};
    for (WhatsNewEntry::Scene scene : scenes) {
        const std::optional<WhatsNewEntry> entry = entryWithScene(scene);
        QString name = toRawValue(scene);
        // Turns capitals into a hyphen and a small letter: "newLook" becomes "new-look". It runs
        // from the end because each replacement makes the text longer, which would shift the
        // places still to be looked at, and it leaves the first letter alone.
        for (qsizetype i = name.size() - 1; i > 0; --i)
            if (name.at(i).isUpper())
                name.replace(i, 1, QLatin1Char('-') + name.at(i).toLower());
        if (entry) {
            // The entry is copied out of the optional into the builder, which must not refer to a
            // variable of this loop.
            catalogue.add(QStringLiteral("onboarding-whatsnew-") + name, windowSize, [popupScreen, entry = *entry](ScreenContext &) {
                return popupScreen(new WhatsNewView({entry}, {}));
            });
            continue;
        }
        // The hero has a name of its own kind and just the hero's size, so it is not taken for a
        // whole sheet when an entry for the scene is added.
        catalogue.add(QStringLiteral("onboarding-whatsnew-hero-") + name, QSize(500, WhatsNewView::heroHeight), [scene](ScreenContext &) {
            auto *hero = new WhatsNewHero(scene, false);
            // The same numbers as the entry's size, so the hero fills its picture exactly.
            hero->setFixedSize(500, WhatsNewView::heroHeight);
            return hero;
        });
    }
    catalogue.add(QStringLiteral("onboarding-whatsnew-three"), windowSize, [popupScreen, entries](ScreenContext &) {
        // mid() returns fewer entries when the catalogue is shorter, so this does not read past
        // its end.
        return popupScreen(new WhatsNewView(entries.mid(0, 3), {}));
    });
    catalogue.add(QStringLiteral("onboarding-whatsnew-three-last"), windowSize, [popupScreen, entries](ScreenContext &) {
        auto *view = new WhatsNewView(entries.mid(0, 3), {});
        // Two steps from the first page lead to the third and last, before the view is put on its
        // window.
        view->next();
        view->next();
        return popupScreen(view);
    });
    catalogue.add(QStringLiteral("onboarding-welcomeback-none"), windowSize, [popupScreen](ScreenContext &) {
        // An empty list is a state of its own here: the welcome back without any news.
        return popupScreen(new WelcomeBackView({}, QStringLiteral("Right Ctrl"), {}));
    });
    catalogue.add(QStringLiteral("onboarding-welcomeback-three"), windowSize, [popupScreen, entries](ScreenContext &) {
        return popupScreen(new WelcomeBackView(entries.mid(0, 3), QStringLiteral("Right Ctrl"), {}));
    });
    // The total of 8 is written out in the three tour screens and has to follow the list of steps
    // when that changes.
    catalogue.add(QStringLiteral("onboarding-tour-card-first"), windowSize,
                  [](ScreenContext &) { return tourScreen(0, 8, TourSteps::appTourSteps()); });
    // Index 2 is the third step, so the card counts 3 of 8 and points at the "Tasks" row.
    catalogue.add(QStringLiteral("onboarding-tour-card-step3"), windowSize,
                  [](ScreenContext &) { return tourScreen(2, 8, TourSteps::appTourSteps()); });
    // Index 7 has no row among the seven, so this step depends on its "app-settings" id to be
    // pointed at the foot of the sidebar.
    catalogue.add(QStringLiteral("onboarding-tour-card-last"), windowSize,
                  [](ScreenContext &) { return tourScreen(7, 8, TourSteps::appTourSteps()); });
}

} // namespace qh
