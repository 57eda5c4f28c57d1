// Records both meeting tracks into the folder given as the only argument until it is killed:
// the process whose sudden death the recovery test repairs. Prints "recording" once both
// segments have their first timing anchor.

#include "meetings/capture/MeetingRecorder.h"
#include "meetings/capture/MicrophoneStreamSource.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseSystemAudioSource.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace qh;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both arguments are needed, the folder and the microphone's device number. Exit status 2
    // means wrong usage, 1 that the server or the recorder failed.
    if (argc < 3) {
        std::fprintf(stderr, "usage: meetings_capture_helper FOLDER MICROPHONE_DEVICE_ID\n");
        return 2;
    }
    auto connection = PulseConnection::create(QStringLiteral("capture-helper"));
    if (!connection) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    const uint32_t device = QByteArray(argv[2]).toUInt();
    auto mic = std::make_shared<MicrophoneStreamSource>(std::make_shared<PulseAudioRecorder>(*connection),
                                                        [device]() -> std::optional<uint32_t> { return device; });
    auto system = std::make_shared<PulseSystemAudioSource>(*connection);
    auto recorder = std::make_unique<MeetingRecorder>(QString::fromLocal8Bit(argv[1]), true,
                                                      MeetingRecorder::Dependencies::standard(mic, system, {}));
    // start() is awaited by running the event loop until it finishes, so polling begins on a
    // recorder that has started.
    const Status started = QCoro::waitFor(recorder->start());
    if (!started) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(started.error().message));
        return 1;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The journal is read back every 50 ms. While it is missing, has fewer than two segments
        // or holds a start time of 0, the next round tries again.
        const auto journal = MeetingCaptureJournal::read(recorder->folder()).journal;
        if (!journal || journal->segments.size() < 2)
            return;
        for (const auto &s : journal->segments) {
            if (s.startHostNanos == 0)
                return;
        }
        std::printf("recording\n");
        // Stdout into a pipe is buffered, and a killed process does not flush it: without this the
        // waiting parent might not see the line.
        std::fflush(stdout);
        poll.stop();
    });
    poll.start(50);
    // Nothing here quits the loop, so recording goes on until the process is killed.
    return app.exec();
}
