#pragma once

#include "core/Cancellation.h"
#include "core/Result.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/processing/MeetingProcessor.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace qh {

// MeetingAudioCompressor in a process of its own, "quillhaven-audio-compressor": encoding opens
// libavcodec and libavformat, which bring in some ninety codec libraries (about 30 MB) that would
// otherwise stay in the application for its life. The program takes the meeting folder as its
// argument and the capture journal (MeetingCaptureJournal::toJson) on stdin, and prints one line
// of JSON: {"duration": seconds} on success (exit status 0), else {"errorCode": code}.
namespace MeetingAudioCompressorProcess {

inline const QString kProgramName = QStringLiteral("quillhaven-audio-compressor");

// The program next to `applicationDir` (the build tree and an install put it beside the
// application), else on PATH; empty when there is none.
QString locateProgram(const QString &applicationDir);

// The program's side: compresses `folder` with the capture journal in `input`.
struct Outcome {
    QByteArray line; // with its newline
    int exitCode = 1;
};
Outcome serve(const QString &folder, const QByteArray &input);
// The program's other use ("--duration FILE"): decodes `path` whole and prints its duration,
// {"duration": seconds} (exit status 0), else {"errorCode": "undecodable"}.
Outcome measure(const QString &path);

// The application's side, in place of MeetingProcessor::runAudioCompressor: runs `program` for one
// meeting without blocking the main thread. A missing program, a crash or kill, a non-zero exit,
// unreadable output or a success without the file is a "CompressionError" failure, never success,
// so the raw tracks stay. The program dies with the application, and is killed when `stop` is
// raised (a "compressorStopped" failure, once it has ended).
QCoro::Task<Result<double, MeetingProcessor::StageFailure>> run(QString program, QString folder, MeetingCaptureJournal journal,
                                                                CancellationToken stop = {});
// The application's side of `measure`, in place of MeetingProcessor::measureAudioHere: the decoded
// duration of `path`, none when the program is missing, fails, crashes, is stopped or the file
// does not decode.
QCoro::Task<std::optional<double>> measure(QString program, QString path, CancellationToken stop = {});

} // namespace MeetingAudioCompressorProcess

} // namespace qh
