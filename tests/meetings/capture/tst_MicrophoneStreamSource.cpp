#include "audio/CaptureRing.h"
#include "meetings/capture/MicrophoneStreamSource.h"

#include "../../audio/FakeRecorder.h"

#include <QTest>

using namespace qh;

namespace {

AudioInputDevice microphone(uint32_t id, const QString &uid)
{
    AudioInputDevice device;
    device.id = id;
    device.uid = uid;
    device.name = uid;
    return device;
}

} // namespace

class tst_MicrophoneStreamSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No microphone to record from: the start says so and the recorder is never opened, so a
    // meeting without a microphone does not take one the user did not choose.
    void noDeviceRefusesWithoutTouchingTheRecorder_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("no answer") << false;
        QTest::newRow("device 0") << true;
    }
    void noDeviceRefusesWithoutTouchingTheRecorder()
    {
        QFETCH(bool, answers);
        auto recorder = std::make_shared<FakeRecorder>();
        MicrophoneStreamSource source(recorder, [answers]() -> std::optional<uint32_t> {
            return answers ? std::optional<uint32_t>(0) : std::nullopt;
        });
        CaptureRing ring;
        const Status started = source.start(ring);
        QVERIFY(!started);
        QCOMPARE(started.error().code, (MeetingCaptureError{MeetingCaptureError::Kind::NoInputDevice, 0}.code()));
        QCOMPARE(recorder->starts.load(), 0);
        QCOMPARE(source.currentDeviceID(), 0u);
        // Stopping a source that never started is harmless, twice over.
        source.stop();
        source.stop();
    }

    // The device is asked for at every start: a restart after the chosen microphone went moves
    // to the default one, and back to the chosen one, known by its UID, once it returns under
    // another ID.
    void everyStartAsksForTheDevice()
    {
        AudioInputHardwareSnapshot hardware;
        hardware.availableDevices = {microphone(7, QStringLiteral("usb-headset")), microphone(3, QStringLiteral("built-in"))};
        hardware.defaultInputDeviceID = 3;
        auto recorder = std::make_shared<FakeRecorder>();
        MicrophoneStreamSource source(recorder, MicrophoneStreamSource::preferring(7, [&hardware] { return hardware; }));
        CaptureRing ring;
        QVERIFY(source.start(ring));
        QCOMPARE(source.currentDeviceID(), 7u);
        source.stop();
        QCOMPARE(source.currentDeviceID(), 0u);

        hardware.availableDevices = {microphone(3, QStringLiteral("built-in"))};
        QVERIFY(source.start(ring));
        QCOMPARE(source.currentDeviceID(), 3u);
        hardware.availableDevices = {microphone(3, QStringLiteral("built-in")), microphone(12, QStringLiteral("usb-headset"))};
        QVERIFY(source.prefersAnotherDevice());
        source.stop();
        QVERIFY(source.start(ring));
        QCOMPARE(source.currentDeviceID(), 12u);
        source.stop();
        QCOMPARE(recorder->starts.load(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_MicrophoneStreamSource)
#include "tst_MicrophoneStreamSource.moc"
