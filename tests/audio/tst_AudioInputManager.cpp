/*
 * Checks how AudioInputManager settles on a microphone from two inputs: the stored mode and UID,
 * and the latest hardware snapshot. A test fills m_defaults and m_provider, builds a manager with
 * makeManager, then changes the snapshot and fires m_changeHandler as the hardware monitor would.
 * It reads the outcome from the manager, from the stored settings and from m_tracked, the set of
 * devices the manager asked to have watched. The stored wish and the device in use are checked
 * separately, because they differ while the chosen device is away.
 */
#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Mode = AudioInputManager::SelectionMode;
using Kind = AudioDeviceTransport::Kind;

namespace {

const QString kDomain = QStringLiteral("org.quillhaven.Tests");

AudioInputDevice dev(uint32_t id, const QString &uid, const QString &name, Kind kind = Kind::Usb)
{
    return {id, uid, name, {kind, {}}};
}

// Hands out whatever current holds, so a test changes the hardware by editing it; the manager
// notices once m_changeHandler fires or it reads again by itself.
class FakeProvider final : public AudioInputHardwareSnapshotProviding {
public:
    AudioInputHardwareSnapshot current;
    AudioInputHardwareSnapshot snapshot() override { return current; }

    void set(QList<AudioInputDevice> devices, std::optional<uint32_t> defaultID, QHash<QString, uint32_t> extraKnown = {})
    {
        // Starts from a fresh snapshot, so an answered flag cleared by an earlier step is back at
        // its default.
        current = {};
        for (const auto &d : devices)
            current.knownDeviceIDsByUID.insert(d.uid, d.id);
        // These UIDs have an index but are not listed as available. They are inserted last, so a
        // UID given in both lists takes the index from here.
        for (auto it = extraKnown.cbegin(); it != extraKnown.cend(); ++it)
            current.knownDeviceIDsByUID.insert(it.key(), it.value());
        sortDevicesByName(devices);
        current.availableDevices = devices;
        current.defaultInputDeviceID = defaultID;
    }
};

class FakeMonitor final : public AudioInputHardwareMonitoring {
public:
    // The set belongs to the test, which can therefore read it although the monitor itself is
    // handed over to the manager.
    explicit FakeMonitor(std::set<uint32_t> *tracked) : m_tracked(tracked) {}
    void updateTrackedDevices(const std::set<uint32_t> &ids) override { *m_tracked = ids; }

private:
    std::set<uint32_t> *m_tracked;
};

} // namespace

class TestAudioInputManager : public QObject {
    Q_OBJECT

private:
    // Declared before m_defaults, so the folder is removed only after the settings object that
    // uses it is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    FakeProvider m_provider;
    std::set<uint32_t> m_tracked;
    // Empty until makeManager runs, then the handler of the manager built last.
    AudioInputHardwareMonitoring::ChangeHandler m_changeHandler;

    // The manager reads settings and hardware while it is built, so a test stores its starting
    // choice and sets the devices before this call.
    std::unique_ptr<AudioInputManager> makeManager()
    {
        return std::make_unique<AudioInputManager>(*m_defaults, kDomain, m_provider, [this](auto handler) {
            m_changeHandler = handler;
            return std::make_unique<FakeMonitor>(&m_tracked);
        });
    }

    std::optional<QString> stored(const QString &key) const { return m_defaults->storedString(key, kDomain); }

private Q_SLOTS:
    void init()
    {
        // Counts across tests and data rows, giving d1.conf, d2.conf and so on, so that a choice
        // stored by one does not reach the next.
        static int n = 0;
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QStringLiteral("d%1.conf").arg(++n)), kDomain);
        m_tracked.clear();
        m_provider.set({dev(1, "builtin", "Built-in Microphone", Kind::BuiltIn), dev(2, "usb-mic", "USB Mic")}, 1);
    }

    void firstLaunchFollowsTheDefault()
    {
        auto manager = makeManager();
        QCOMPARE(manager->selectionMode(), Mode::FollowSystemDefault);
        QCOMPARE(manager->selectedDeviceID(), 1u);
        QCOMPARE(manager->systemDefaultDevice()->uid, QStringLiteral("builtin"));
        // The USB microphone is listed too, but only the device in use is watched.
        QCOMPARE(m_tracked, (std::set<uint32_t>{1}));
        // Following the default on a first launch is not written to the settings.
        QVERIFY(!stored(AudioInputManager::kSelectionModeKey));
        QCOMPARE(manager->currentChoice(), MicrophoneChoice::systemDefault());
    }

    void explicitChoiceSurvivesUnplugging()
    {
        m_defaults->setValue(AudioInputManager::kSelectionModeKey, "explicitDevice");
        m_defaults->setValue(AudioInputManager::kSelectedDeviceUIDKey, "usb-mic");
        auto manager = makeManager();
        QCOMPARE(manager->selectedDeviceID(), 2u);
        QCOMPARE(manager->currentChoice(), MicrophoneChoice::device(2));

        QSignalSpy reconciled(manager.get(), &AudioInputManager::reconciled);
        m_provider.set({dev(1, "builtin", "Built-in Microphone", Kind::BuiltIn)}, 1);
        m_changeHandler(AudioInputHardwareChangeReason::DeviceListChanged);
        // The handler may take effect through the event loop, so the result is waited for, not
        // compared at once.
        QTRY_COMPARE(reconciled.size(), 1);
        QCOMPARE(reconciled.at(0).at(0).toString(), QStringLiteral("hardware-deviceListChanged"));
        // Device 1 only stands in: the mode and the stored UID keep naming the USB microphone,
        // which is what lets it be picked again later.
        QCOMPARE(manager->selectedDeviceID(), 1u);
        QCOMPARE(manager->selectionMode(), Mode::ExplicitDevice);
        QCOMPARE(manager->currentChoice(), MicrophoneChoice::device(1)); // the fallback, not "system default"
        QCOMPARE(stored(AudioInputManager::kSelectedDeviceUIDKey), QStringLiteral("usb-mic"));

        // Back with a new index: selected again without any user action.
        m_provider.set({dev(1, "builtin", "Built-in Microphone", Kind::BuiltIn), dev(9, "usb-mic", "USB Mic")}, 1);
        m_changeHandler(AudioInputHardwareChangeReason::DeviceListChanged);
        QTRY_COMPARE(manager->selectedDeviceID(), 9u);
    }

    // A stalled server's unanswered read is no list: the microphones it last told stay, and the
    // choice with them, until it answers again; a choice made meanwhile is made among them.
    void anUnansweredReadKeepsWhatTheServerLastTold()
    {
        m_defaults->setValue(AudioInputManager::kSelectionModeKey, "explicitDevice");
        m_defaults->setValue(AudioInputManager::kSelectedDeviceUIDKey, "usb-mic");
        auto manager = makeManager();
        QCOMPARE(manager->selectedDeviceID(), 2u);
        QSignalSpy listed(manager.get(), &AudioInputManager::availableDevicesChanged);
        QSignalSpy reconciled(manager.get(), &AudioInputManager::reconciled);
        const QRegularExpression unanswered(QStringLiteral("^audio_input_unanswered"));
        m_provider.current = {};
        // This flag alone sets the snapshot apart from that of a server with no microphones, whose
        // lists are just as empty.
        m_provider.current.answered = false;
        // Swallows one matching warning and fails the test if none comes, so it is repeated before
        // the next unanswered read.
        QTest::ignoreMessage(QtWarningMsg, unanswered);
        m_changeHandler(AudioInputHardwareChangeReason::DeviceListChanged);
        QTRY_COMPARE(reconciled.size(), 1);
        QCOMPARE(manager->availableDevices().size(), 2);
        QCOMPARE(manager->selectedDeviceID(), 2u);
        QCOMPARE(manager->systemDefaultDevice()->uid, QStringLiteral("builtin"));
        QCOMPARE(m_tracked, (std::set<uint32_t>{2}));
        QCOMPARE(listed.size(), 0);

        QTest::ignoreMessage(QtWarningMsg, unanswered);
        // Reads the hardware again, still unanswered, hence the second expected warning. Device 1
        // is found in the list that was kept.
        manager->selectDevice(1);
        QCOMPARE(manager->selectedDeviceID(), 1u);

        // The first answer after the stall replaces the kept list at once: two microphones become
        // one.
        m_provider.set({dev(2, "usb-mic", "USB Mic")}, 2);
        m_changeHandler(AudioInputHardwareChangeReason::DeviceListChanged);
        QTRY_COMPARE(manager->availableDevices().size(), 1);
        QCOMPARE(manager->selectedDeviceID(), 2u); // the chosen one is gone: the default stands in
    }

    void chosenDeviceWithoutInputStaysTracked()
    {
        m_defaults->setValue(AudioInputManager::kSelectionModeKey, "explicitDevice");
        m_defaults->setValue(AudioInputManager::kSelectedDeviceUIDKey, "usb-mic");
        // The chosen microphone is known under index 5 but offers no input. The default is used in
        // its place, while 5 is watched next to it so that its return can be noticed.
        m_provider.set({dev(1, "builtin", "Built-in Microphone", Kind::BuiltIn)}, 1, {{"usb-mic", 5}});
        auto manager = makeManager();
        QCOMPARE(manager->selectedDeviceID(), 1u);
        QCOMPARE(m_tracked, (std::set<uint32_t>{1, 5}));
    }

    void followModeMovesWithTheDefault()
    {
        auto manager = makeManager();
        // Only the default moves; the list of devices stays as init made it.
        m_provider.current.defaultInputDeviceID = 2;
        m_changeHandler(AudioInputHardwareChangeReason::DefaultInputDeviceChanged);
        QTRY_COMPARE(manager->selectedDeviceID(), 2u);
        // A default that is not listed: the first listed device.
        m_provider.current.defaultInputDeviceID = 77;
        // Reads the hardware within the call, so the results below are compared without waiting.
        manager->refreshDevices();
        QCOMPARE(manager->selectedDeviceID(), 1u);
        QCOMPARE(manager->systemDefaultDevice()->id, 1u);
    }

    // Each row is a UID stored without a mode. It becomes an explicit choice unless it names the
    // current default, or names an absent device while there is no default either; in those two
    // cases the manager follows the default and the UID is removed. So "builtin", device 1 and the
    // default, is dropped, while "usb-mic" is kept.
    void legacyMigration_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("haveDefault");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("uidKept");
        QTest::newRow("present default") << "builtin" << true << int(Mode::FollowSystemDefault) << false;
        QTest::newRow("present, not default") << "usb-mic" << true << int(Mode::ExplicitDevice) << true;
        QTest::newRow("absent, default exists") << "gone" << true << int(Mode::ExplicitDevice) << true;
        QTest::newRow("absent, no default") << "gone" << false << int(Mode::FollowSystemDefault) << false;
    }

    void legacyMigration()
    {
        QFETCH(QString, uid);
        QFETCH(bool, haveDefault);
        QFETCH(int, mode);
        QFETCH(bool, uidKept);
        // Taken away before the manager is built, as the decision is made during construction.
        if (!haveDefault)
            m_provider.current.defaultInputDeviceID.reset();
        m_defaults->setValue(AudioInputManager::kSelectedDeviceUIDKey, uid);
        auto manager = makeManager();
        QCOMPARE(int(manager->selectionMode()), mode);
        // The mode is stored by construction itself, so a later launch finds one and has nothing
        // to migrate.
        QCOMPARE(stored(AudioInputManager::kSelectionModeKey), AudioInputManager::selectionModeName(Mode(mode)));
        QCOMPARE(stored(AudioInputManager::kSelectedDeviceUIDKey).has_value(), uidKept);
    }

    void explicitModeWithoutUidFollowsForNow()
    {
        m_defaults->setValue(AudioInputManager::kSelectionModeKey, "explicitDevice");
        auto manager = makeManager();
        // With no UID there is no device to look for, so the mode in use differs from the stored
        // one.
        QCOMPARE(manager->selectionMode(), Mode::FollowSystemDefault);
        QCOMPARE(stored(AudioInputManager::kSelectionModeKey), QStringLiteral("explicitDevice")); // untouched
    }

    void userChoices()
    {
        auto manager = makeManager();
        QSignalSpy reconciled(manager.get(), &AudioInputManager::reconciled);
        manager->selectDevice(2);
        QCOMPARE(manager->selectedDeviceID(), 2u);
        QCOMPARE(stored(AudioInputManager::kSelectionModeKey), QStringLiteral("explicitDevice"));
        QCOMPARE(stored(AudioInputManager::kSelectedDeviceUIDKey), QStringLiteral("usb-mic"));

        // No device has the index 42. The refusal shows only in the reason text; the device in use
        // and the stored choice stay.
        manager->selectDevice(42);
        QCOMPARE(reconciled.last().at(0).toString(), QStringLiteral("invalid-selection-42"));
        QCOMPARE(manager->selectedDeviceID(), 2u);
        QCOMPARE(stored(AudioInputManager::kSelectedDeviceUIDKey), QStringLiteral("usb-mic"));

        manager->useSystemDefault();
        QCOMPARE(manager->selectedDeviceID(), 1u);
        QCOMPARE(stored(AudioInputManager::kSelectionModeKey), QStringLiteral("followSystemDefault"));
        // A UID left behind would name a device that is no longer wanted.
        QVERIFY(!stored(AudioInputManager::kSelectedDeviceUIDKey));

        manager->refreshDevices();
        QCOMPARE(reconciled.last().at(0).toString(), QStringLiteral("manual-refresh"));
        // The second argument is false for a refresh that finds the same devices and the same
        // choice.
        QCOMPARE(reconciled.last().at(1).toBool(), false);
    }

    void noDevices()
    {
        // An answered but empty list, unlike the unanswered read above: here nothing is selected
        // and nothing is watched.
        m_provider.set({}, std::nullopt);
        auto manager = makeManager();
        QVERIFY(!manager->selectedDeviceID());
        QVERIFY(!manager->systemDefaultDevice());
        QVERIFY(m_tracked.empty());
    }

    void menuSectionsAndTitles()
    {
        const QList<AudioInputDevice> devices{dev(1, "a", "Loopback", Kind::Virtual), dev(2, "b", "Mic", Kind::BuiltIn),
                                              dev(3, "c", "Remap", Kind::Virtual), dev(4, "d", "Agg", Kind::Aggregate)};
        // Device 3 is virtual, yet it joins the main section because it is the selected one. The
        // other virtual device and the aggregate make up the second section.
        const auto [main, other] = AudioInputManager::menuSections(devices, 3);
        QCOMPARE(main.size(), 2);
        QCOMPARE(main.at(1).id, 3u);
        QCOMPARE(other.size(), 2);
        QCOMPARE(AudioInputManager::otherDevicesTitle(other), QStringLiteral("Other Devices (2)"));
        QCOMPARE(AudioInputManager::systemDefaultTitle(QString()), QStringLiteral("System Default"));
        QCOMPARE(AudioInputManager::systemDefaultTitle(QStringLiteral("Mic")), QStringLiteral("System Default (Mic)"));
        QCOMPARE(devices.at(1).menuTitle(), QStringLiteral("Mic (Recommended)"));
        QCOMPARE(devices.at(0).menuTitle(), QStringLiteral("Loopback"));
    }

    void sortingAndTransport()
    {
        // Case is ignored: "Alpha" (2) and "alpha" (3) come first, then "beta" (1). Ordering by
        // character code would put "Bravo" second.
        QList<AudioInputDevice> devices{dev(1, "1", "beta"), dev(2, "2", "Alpha"), dev(3, "3", "alpha"), dev(4, "4", "Bravo")};
        sortDevicesByName(devices);
        QCOMPARE(devices.at(0).id, 2u);
        QCOMPARE(devices.at(1).id, 3u);
        QCOMPARE(devices.at(2).id, 1u);
        // Bluetooth is recognised from the second argument even when the first is empty. With all
        // texts empty and the flag false the device counts as virtual, and an unfamiliar first
        // argument such as "firewire" is kept as text under Other.
        QCOMPARE(AudioDeviceTransport::fromProperties("", "bluez5", "", true).kind, Kind::Bluetooth);
        QCOMPARE(AudioDeviceTransport::fromProperties("usb", "alsa", "", true).kind, Kind::Usb);
        QCOMPARE(AudioDeviceTransport::fromProperties("pci", "alsa", "internal", true).kind, Kind::BuiltIn);
        QCOMPARE(AudioDeviceTransport::fromProperties("", "", "", false).kind, Kind::Virtual);
        QCOMPARE(AudioDeviceTransport::fromProperties("firewire", "", "", true), (AudioDeviceTransport{Kind::Other, "firewire"}));
    }
};

// A core application is enough: it runs the event loop that the QTRY waits need and asks for no
// display.
QTEST_GUILESS_MAIN(TestAudioInputManager)
#include "tst_AudioInputManager.moc"
