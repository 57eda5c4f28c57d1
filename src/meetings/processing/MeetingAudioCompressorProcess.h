#pragma once

#include "core/Cancellation.h"
#include "core/Result.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/processing/MeetingProcessor.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class QProcess;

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

// The program's third use ("--follow FOLDER"): compresses the meeting while it is recorded
// (MeetingAudioCompressor::FollowedCompression), a turn every `interval` seconds, until its input
// `fd` ends; then, as serve(), with the capture journal that came on it, and "followed": whether
// what it encoded while following was kept. Without a journal (the application let it go), or
// once its folder is gone, it ends with exit status 3 and its temporary file goes.
Outcome follow(const QString &folder, int fd, double interval = 5.0, double lag = 3.0);

// The application's side of "--follow": one program for each meeting being recorded, from its
// start, handed the capture journal at the stop by run(). A follower that died (a crash, a kill,
// the application relaunched meanwhile) leaves run() the whole compression. Main thread.
class Followers {
public:
    explicit Followers(QString program);
    ~Followers(); // kills the programs left
    Followers(const Followers &) = delete;
    Followers &operator=(const Followers &) = delete;

    // Starts following the folder's recording; once a folder.
    void start(const QString &folder);
    // Lets the folder's follower go unused: it removes its temporary file and ends.
    void discard(const QString &folder);
    bool isFollowing(const QString &folder) const;
    // The folder's follower, if it still runs; it is the caller's from then on.
    std::unique_ptr<QProcess> take(const QString &folder);
    // The programs it holds: those following, and those let go until they end.
    qsizetype heldPrograms() const;

private:
    QString m_program;
    QHash<QString, QProcess *> m_running; // by folder, children of m_owner
    std::unique_ptr<QObject> m_owner;
};

// The application's side, in place of MeetingProcessor::runAudioCompressor: runs `program` for one
// meeting without blocking the main thread. A missing program, a crash or kill, a non-zero exit,
// unreadable output or a success without the file is a "CompressionError" failure, never success,
// so the raw tracks stay. The program dies with the application, and is killed when `stop` is
// raised (a "compressorStopped" failure, once it has ended).
// With `followers`, the folder's follower is handed the journal first; one that died is left and
// the program compresses whole, as without.
QCoro::Task<Result<double, MeetingProcessor::StageFailure>> run(QString program, QString folder, MeetingCaptureJournal journal,
                                                                CancellationToken stop = {}, std::shared_ptr<Followers> followers = {});
// The application's side of `measure`, in place of MeetingProcessor::measureAudioHere: the decoded
// duration of `path`, none when the program is missing, fails, crashes, is stopped or the file
// does not decode.
QCoro::Task<std::optional<double>> measure(QString program, QString path, CancellationToken stop = {});

} // namespace MeetingAudioCompressorProcess

} // namespace qh
