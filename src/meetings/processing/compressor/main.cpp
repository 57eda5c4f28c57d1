// quillhaven-audio-compressor: compresses one meeting's raw tracks into "audio.m4a" outside the
// application, which would otherwise keep FFmpeg's codecs mapped for its life (see
// MeetingAudioCompressorProcess). Started by the application with the meeting folder as its
// argument and the capture journal on stdin.
#include "meetings/processing/MeetingAudioCompressorProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(qh::MeetingAudioCompressorProcess::kProgramName);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || arguments.at(1).startsWith(QLatin1Char('-'))) {
        std::fputs("usage: quillhaven-audio-compressor MEETING_FOLDER < capture-journal.json\n", stderr);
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
