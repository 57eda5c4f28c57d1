/*
 * Exercises input-device listing, selection and connection handling against a live PulseAudio
 * server, with pactl playing the part of hardware that comes and goes. One connection, opened
 * before the first test, is shared by the snapshot provider, the monitor and the raw subscription.
 * Server changes arrive asynchronously, so positive checks poll with QTRY macros. The tests expect
 * a default source named virtual_mic and a monitor named speakers.monitor, and those that change
 * server state put it back for the next one.
 */
#include "PulseTestSupport.h"

#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace qh;

class TestPulseInputDevices : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<PulseConnection> m_connection;

    static std::optional<AudioInputDevice> byUID(const QList<AudioInputDevice> &devices, const QString &uid)
    {
        for (const auto &d : devices) {
            if (d.uid == uid)
                return d;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    // If a check fails here, QtTest runs none of the test functions, which is why they use
    // m_connection without testing it for null.
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        QVERIFY(connection.ok());
        m_connection = *connection;
    }

    void subscriptionLivesAsLongAsItsHandle()
    {
        std::atomic<int> events{0};
        // The handler holds a reference to the local counter. The handle is declared after it and
        // so is destroyed first, even when a failing check returns early.
        auto handle = m_connection->subscribe([&events](int, int, uint32_t) { ++events; });
        const QString module = test::pactl({"load-module", "module-null-sink", "sink_name=probe"}).trimmed();
        QTRY_VERIFY(events.load() > 0);
        handle.reset(); // unregisters
        const int seen = events.load();
        test::pactl({"unload-module", module});
        // Absence can't be polled for, so the test leaves 200 ms in which an event from the unload
        // could still be delivered and counted.
        QTest::qWait(200);
        QCOMPARE(events.load(), seen);
    }

    void snapshotListsMicrophonesOnly()
    {
        PulseInputSnapshotProvider provider(m_connection);
        const AudioInputHardwareSnapshot snapshot = provider.snapshot();
        const auto mic = byUID(snapshot.availableDevices, QStringLiteral("virtual_mic"));
        QVERIFY(mic);
        QCOMPARE(mic->id, *test::sourceDeviceID(QStringLiteral("virtual_mic")));
        QVERIFY(!byUID(snapshot.availableDevices, QStringLiteral("speakers.monitor")));
        QVERIFY(snapshot.knownDeviceIDsByUID.contains(QStringLiteral("speakers.monitor")));
        QCOMPARE(snapshot.defaultInputDeviceID, mic->id);

        // A server whose microphone went falls back on a monitor: known, but no default input.
        test::pactl({"set-default-source", "speakers.monitor"});
        // The snapshot is taken while the monitor is the default, but checked only after
        // virtual_mic is restored. A failing QCOMPARE returns at once and would otherwise leave
        // the wrong default for later tests.
        const AudioInputHardwareSnapshot fallback = provider.snapshot();
        test::pactl({"set-default-source", "virtual_mic"});
        QVERIFY(fallback.knownDeviceIDsByUID.contains(QStringLiteral("speakers.monitor")));
        QCOMPARE(fallback.defaultInputDeviceID, std::nullopt);
    }

    void addingAndRemovingASourceUpdatesTheSelection()
    {
        PulseInputSnapshotProvider provider(m_connection);
        // The settings file lies in the temporary directory, so the device choice made below is
        // stored apart from the user's own settings.
        AppDefaults defaults(m_dir.filePath("d.conf"), QStringLiteral("org.quillhaven.Tests"));
        AudioInputManager manager(defaults, QStringLiteral("org.quillhaven.Tests"), provider, [this](auto handler) {
            return std::make_unique<PulseInputHardwareMonitor>(m_connection, handler);
        });
        const uint32_t mic = *test::sourceDeviceID(QStringLiteral("virtual_mic"));
        QCOMPARE(manager.selectedDeviceID(), mic);

        // A second microphone appears: listed; the user picks it.
        const QString module = test::pactl({"load-module", "module-remap-source", "master=speakers.monitor",
                                            "source_name=second_mic", "source_properties=device.description=Second_microphone"}).trimmed();
        QVERIFY(!module.isEmpty());
        QTRY_VERIFY(byUID(manager.availableDevices(), QStringLiteral("second_mic")));
        // The id belongs to this one load of the module. After the reload further down, the device
        // is looked up by UID again instead of reusing this value.
        const uint32_t second = byUID(manager.availableDevices(), QStringLiteral("second_mic"))->id;
        manager.selectDevice(second);
        QCOMPARE(manager.selectedDeviceID(), second);

        // It goes away: the selection falls back to the default, the choice is kept.
        test::pactl({"unload-module", module});
        QTRY_VERIFY(!byUID(manager.availableDevices(), QStringLiteral("second_mic")));
        QCOMPARE(manager.selectedDeviceID(), mic);
        QCOMPARE(manager.selectionMode(), AudioInputManager::SelectionMode::ExplicitDevice);
        QCOMPARE(manager.preferredExplicitDeviceUID(), QStringLiteral("second_mic"));

        // It comes back: chosen again without any user action.
        const QString again = test::pactl({"load-module", "module-remap-source", "master=speakers.monitor",
                                           "source_name=second_mic", "source_properties=device.description=Second_microphone"}).trimmed();
        // Both sides are evaluated anew on each poll. Until the source is listed again, the right
        // side is the id of a default-constructed device, so the next check also makes sure that
        // the selection has left virtual_mic.
        QTRY_COMPARE(manager.selectedDeviceID(), byUID(manager.availableDevices(), QStringLiteral("second_mic")).value_or(AudioInputDevice{}).id);
        QVERIFY(manager.selectedDeviceID() != mic);
        test::pactl({"unload-module", again});
    }

    void unreachableServerIsAnError()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/quillhaven-test/native");
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        // The variable is process-wide and is put back before the checks, since a failing one
        // returns early.
        qputenv("PULSE_SERVER", saved);
        QVERIFY(!connection.ok());
        QCOMPARE(connection.error().code, QStringLiteral("pulse_unavailable"));
    }
};

QTEST_GUILESS_MAIN(TestPulseInputDevices)
#include "tst_PulseInputDevices.moc"
