// Processes every unfinished meeting of a store, as the application does at launch. With
// QH_HANG_STAGE it prints "stage <name>" when that stage starts and then blocks (the test kills
// it); with QH_CRASH_STAGE it dies by SIGKILL as that stage starts. With QH_COMPRESSOR the audio
// is compressed by that program, as the application does.
#include "ProcessorHarness.h"

#include "meetings/processing/MeetingAudioCompressorProcess.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <optional>
#include <cstdio>
#include <unistd.h>

using namespace qh;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    MeetingStore store(QString::fromLocal8Bit(argv[1]), SystemClock::monotonic());
    MeetingProcessor::Dependencies dependencies = test::harnessDependencies(store, SystemClock::monotonic());
    if (const QString compressor = qEnvironmentVariable("QH_COMPRESSOR"); !compressor.isEmpty())
        dependencies.compressAudio = [compressor](QString folder, MeetingCaptureJournal journal, CancellationToken stop) {
            return MeetingAudioCompressorProcess::run(compressor, std::move(folder), std::move(journal), std::move(stop));
        };
    MeetingProcessor processor(std::move(dependencies));
    const QString hang = qEnvironmentVariable("QH_HANG_STAGE");
    const QString crash = qEnvironmentVariable("QH_CRASH_STAGE");
    QObject::connect(&processor, &MeetingProcessor::stageStarted, [&](const QUuid &, const QString &stage) {
        if (stage == crash)
            ::raise(SIGKILL);
        if (stage == hang) {
            std::printf("stage %s\n", qPrintable(stage));
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    });
    QObject::connect(&processor, &MeetingProcessor::meetingFinished, &app, [&] {
        if (!processor.current())
            app.quit();
    });
    auto resume = [&]() -> QCoro::Task<void> {
        auto resuming = processor.resumeUnfinished();
        co_await std::move(resuming);
        if (!processor.current())
            app.quit();
    };
    // Started from the running loop: when the store's thread answers before the await, the whole
    // resume ends at once, and a quit() before exec() would be lost (the helper then never exits).
    std::optional<QCoro::Task<void>> started;
    QTimer::singleShot(0, &app, [&] { started.emplace(resume()); });
    return app.exec();
}
