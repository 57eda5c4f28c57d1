/*
 * Drives RecordingController with a fake recorder, so that starting, stopping, failing and system
 * sleep can be checked without a sound device. A test hands the controller its recorder, a folder
 * below the shared temporary directory and, where it matters, a muting counter or a cleanup gate,
 * then runs the controller's coroutines to their end. The gate test instead leaves a start
 * suspended and resumes it by hand. Outcomes are read from the returned value, the controller's
 * state and the files in the folder.
 */
#include "FakeRecorder.h"

#include "audio/DictationAudioMuting.h"
#include "audio/LaunchCleanupGate.h"
#include "audio/RecordingController.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

// Blocks the test until the task ends, while an event loop keeps running so that signals and
// timers can resume it. The optional lets T lack a default constructor. The temporary closure
// lives until the end of the full expression, which is after waitFor returns, so its references
// stay valid throughout.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

// A cleanup that finishes when the test says so.
class ManualGate final : public QObject, public LaunchCleanupGate {
    Q_OBJECT
public:
    bool done = false;
    int waiters = 0;
    QCoro::Task<void> waitForCleanup() override
    {
        // Counted before the check, so a caller that finds the gate already open is counted too.
        ++waiters;
        if (!done)
            co_await qCoro(this, &ManualGate::finished);
    }
    void finish()
    {
        // Set before the signal: a call that arrives during or after the emit must see the gate
        // open, since it would otherwise wait for a signal that has already gone out.
        done = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

// Both coroutines end without suspending, and only restores are counted.
class CountingMuting final : public DictationAudioMuting {
public:
    int restores = 0;
    QCoro::Task<void> muteForDictation() override { co_return; }
    QCoro::Task<void> restoreAfterDictation() override
    {
        ++restores;
        co_return;
    }
};

} // namespace

class TestRecordingController : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void deviceZeroTouchesNothing()
    {
        const QString folder = m_dir.filePath("NoDevice");
        RecordingController controller(std::make_unique<FakeRecorder>(), folder, nullptr, nullptr);
        auto result = await(controller.startRecording(0));
        QCOMPARE(result.error().detail, QStringLiteral("No microphone is currently available."));
        QVERIFY(!QDir(folder).exists());
    }

    void startsWaitForTheLaunchCleanup()
    {
        ManualGate gate;
        const QString folder = m_dir.filePath("Gate");
        auto owned = std::make_unique<FakeRecorder>();
        // Taken before ownership moves to the controller; valid only as long as the controller
        // lives.
        FakeRecorder *recorder = owned.get();
        RecordingController controller(std::move(owned), folder, nullptr, &gate);
        std::optional<Result<QString>> first;
        // The closure must outlive the coroutine that refers to its captures.
        auto startFirst = [&]() -> QCoro::Task<void> { first.emplace(co_await controller.startRecording(4)); };
        auto task = startFirst();
        // Runs the event loop for a while, so a start that did not wait for the gate would have
        // the chance to create its folder and be caught below.
        QTest::qWait(50);
        QCOMPARE(gate.waiters, 1);
        QVERIFY(!first);
        QVERIFY(!QDir(folder).exists()); // no file before the cleanup is done
        QCOMPARE(recorder->starts.load(), 0);
        gate.finish();
        QTRY_VERIFY(first.has_value());
        QVERIFY(first->ok());
        QCOMPARE(QFileInfo(**first).absolutePath(), QDir(folder).absolutePath());
        QVERIFY(QFileInfo::exists(**first));
        QVERIFY(controller.isRecording());
        QCOMPARE(controller.recordingDeviceID(), 4u);
        const auto artifact = await(controller.stopRecording());
        QCOMPARE(artifact->fileURL, **first);
        QVERIFY(!controller.isRecording());
        QVERIFY(!controller.recordingDeviceID());
    }

    void failedStartLeavesNoFile_data()
    {
        QTest::addColumn<bool>("afterTheFileOpened");
        QTest::addColumn<QString>("detail");
        QTest::newRow("device refused") << false << QStringLiteral("Recording failed to start. Failed to set input device: -2");
        // The recorder has written the file's header by then: the controller must remove it.
        QTest::newRow("stream refused") << true << QStringLiteral("Recording failed to start. Failed to start AudioUnit: -3");
    }

    void failedStartLeavesNoFile()
    {
        QFETCH(bool, afterTheFileOpened);
        QFETCH(QString, detail);
        // One folder per data row, so a file left by one row cannot affect the other.
        const QString folder = m_dir.filePath(QStringLiteral("Fail-%1").arg(QTest::currentDataTag()));
        auto owned = std::make_unique<FakeRecorder>();
        if (afterTheFileOpened)
            owned->startError = AudioRecorderError{AudioRecorderError::Code::FailedToStart, -3};
        else
            owned->openError = AudioRecorderError{AudioRecorderError::Code::FailedToSetDevice, -2};
        RecordingController controller(std::move(owned), folder, nullptr, nullptr);
        // Catches even a brief switch to recording and back, which isRecording() alone would miss
        // after the fact.
        QSignalSpy recording(&controller, &RecordingController::isRecordingChanged);
        auto result = await(controller.startRecording(4));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().detail, detail);
        QCOMPARE(result.error().message, QStringLiteral("Recording could not start. Try selecting a different audio input."));
        // Holds as well when the folder was never created, because listing a missing folder gives
        // an empty list.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        QVERIFY(!controller.isRecording());
        QVERIFY(recording.isEmpty());
        QVERIFY(!await(controller.stopRecording()));
    }

    void sleepDuringRecording()
    {
        CountingMuting muting;
        RecordingController controller(std::make_unique<FakeRecorder>(), m_dir.filePath("Sleep"), &muting, nullptr);
        QVERIFY(await(controller.startRecording(4)).ok());
        QCoro::waitFor(controller.handleSystemWillSleep());
        QVERIFY(!controller.isRecording());
        // Without a handler the controller does the work itself: it ends the recording and
        // restores the sound once.
        QCOMPARE(muting.restores, 1);

        // With a handler installed, only the handler runs.
        int handled = 0;
        controller.onSystemWillSleep = [&handled]() -> QCoro::Task<void> {
            ++handled;
            co_return;
        };
        QVERIFY(await(controller.startRecording(4)).ok());
        QCoro::waitFor(controller.handleSystemWillSleep());
        QCOMPARE(handled, 1);
        // The handler does not stop anything, so the recording goes on and the restore count stays
        // at 1. This is why the test has to stop it by hand before the last case.
        QVERIFY(controller.isRecording());
        QCOMPARE(muting.restores, 1);
        (void)await(controller.stopRecording());

        QCoro::waitFor(controller.handleSystemWillSleep()); // not recording: nothing
        QCOMPARE(handled, 1);
    }
};

QTEST_GUILESS_MAIN(TestRecordingController)
#include "tst_RecordingController.moc"
