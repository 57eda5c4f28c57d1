// quillhaven-audio-compressor: compresses one meeting's raw tracks into "audio.m4a" outside the
// application, which would otherwise keep FFmpeg's codecs mapped for its life (see
// MeetingAudioCompressorProcess). Started by the application with the meeting folder as its
// argument and the capture journal on stdin; with "--duration FILE" it decodes a compressed file
// and prints its length, the proof the raw tracks wait for; with "--follow FOLDER" it compresses a
// meeting while it is recorded and takes the capture journal on stdin at the stop.
#include "meetings/processing/MeetingAudioCompressorProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(qh::MeetingAudioCompressorProcess::kProgramName);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--duration")) {
        const auto outcome = qh::MeetingAudioCompressorProcess::measure(arguments.at(2));
        std::fwrite(outcome.line.constData(), 1, size_t(outcome.line.size()), stdout);
        std::fflush(stdout);
        return outcome.exitCode;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--follow")) {
        const auto outcome = qh::MeetingAudioCompressorProcess::follow(arguments.at(2), STDIN_FILENO);
        std::fwrite(outcome.line.constData(), 1, size_t(outcome.line.size()), stdout);
        std::fflush(stdout);
        return outcome.exitCode;
    }
    if (arguments.size() != 2 || arguments.at(1).startsWith(QLatin1Char('-'))) {
        std::fputs("usage: quillhaven-audio-compressor MEETING_FOLDER < capture-journal.json\n"
                   "       quillhaven-audio-compressor --duration AUDIO_FILE\n"
                   "       quillhaven-audio-compressor --follow MEETING_FOLDER < capture-journal.json\n",
                   stderr);
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("quillhaven-audio-compressor: stdin cannot be read\n", stderr);
        return 2;
    }
    const auto outcome = qh::MeetingAudioCompressorProcess::serve(arguments.at(1), input.readAll());
    std::fwrite(outcome.line.constData(), 1, size_t(outcome.line.size()), stdout);
    std::fflush(stdout);
    return outcome.exitCode;
}
