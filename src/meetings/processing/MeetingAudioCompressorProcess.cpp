#include "meetings/processing/MeetingAudioCompressorProcess.h"

#include "core/StoredJson.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/processing/ProcessingLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include <chrono>
#include <cmath>
#include <csignal>

#include <cerrno>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace qh::MeetingAudioCompressorProcess {

namespace {

QByteArray line(const json::Json &value)
{
    // Neither member can fail to encode: the duration is finite (checked by the caller).
    return json::encode(value, {.escapeSlashes = false}).valueOr(QByteArrayLiteral("{}")) + '\n';
}

MeetingProcessor::StageFailure failure(const QString &code)
{
    return {MeetingProcessor::StageFailure::Kind::Other, QStringLiteral("CompressionError"), code};
}

// The result line among what the program printed: the last line that is a JSON object.
std::optional<json::Json> resultObject(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    auto decoded = json::decode(lines.back().trimmed());
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return *decoded;
}

} // namespace

QString locateProgram(const QString &applicationDir)
{
    if (!applicationDir.isEmpty()) {
        const QFileInfo beside(QDir(applicationDir).filePath(kProgramName));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(kProgramName);
}

Outcome serve(const QString &folder, const QByteArray &input)
{
    json::Json out = json::Json::object();
    const auto decoded = json::decode(input);
    const auto journal = decoded ? MeetingCaptureJournal::fromJson(*decoded) : std::nullopt;
    if (!journal) {
        out["errorCode"] = "invalidJournal";
        return {line(out), 2};
    }
    const auto compressed = MeetingAudioCompressor::compress(folder, MeetingTrackTimeline(*journal, folder));
    if (!compressed || !std::isfinite(*compressed)) {
        out["errorCode"] = json::fromString(compressed ? QStringLiteral("writeFailed")
                                                       : MeetingAudioCompressor::errorCode(compressed.error()));
        return {line(out), 1};
    }
    out["duration"] = *compressed;
    return {line(out), 0};
}

namespace {

// A follower's exit status when it ended without the stop's journal.
constexpr int kFollowerLetGo = 3;

} // namespace

namespace {

// How one run of the program ended.
struct Finished {
    enum class Kind { Exited, Missing, Stopped, Hung, Crashed };
    Kind kind = Kind::Exited;
    int exitCode = 0;
    QByteArray output;
};

// The program dies with the application (a quit, a crash) instead of running on unseen; the
// compressor renames its file into place only once it decoded whole, so a kill leaves the old
// "audio.m4a" or none, and the raw tracks. Only async-signal-safe calls after the fork.
void diesWithTheApplication(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Writes `input` to a started program, closes its input and waits for it to end.
QCoro::Task<Finished> awaitProgram(QProcess &process, QByteArray input, CancellationToken stop)
{
    using Kind = Finished::Kind;
    auto coProcess = qCoro(process);
    process.write(input);
    process.closeWriteChannel();
    // A stop kills the program; the wait below then ends with it. The callback may come on any
    // thread, so the kill is posted to the process's own.
    QProcess *killed = &process;
    const quint64 stopping = stop.onCancel([killed] {
        QMetaObject::invokeMethod(killed, [killed] { killed->kill(); }, Qt::QueuedConnection);
    });
    // As long as the work takes: a long meeting takes minutes.
    auto finishing = coProcess.waitForFinished(std::chrono::milliseconds(-1));
    co_await std::move(finishing);
    stop.removeCallback(stopping);
    if (stop.isCancelled()) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        co_return Finished{Kind::Stopped};
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill(); // and reaped by the destructor
        co_return Finished{Kind::Hung};
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcMeetingAudio).noquote() << kProgramName << "crashed or was killed";
        co_return Finished{Kind::Crashed};
    }
    co_return Finished{Kind::Exited, process.exitCode(), process.readAllStandardOutput()};
}

QCoro::Task<Finished> runProgram(QString program, QStringList arguments, QByteArray input, CancellationToken stop)
{
    using Kind = Finished::Kind;
    if (stop.isCancelled())
        co_return Finished{Kind::Stopped};
    // Checked first: an awaited start reports a program that cannot start only after its timeout.
    if (const QFileInfo file(program); program.isEmpty() || !file.isFile() || !file.isExecutable()) {
        qCWarning(lcMeetingAudio).noquote() << kProgramName << "is not installed next to the application nor on PATH" << program;
        co_return Finished{Kind::Missing};
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    diesWithTheApplication(process);
    auto coProcess = qCoro(process);
    auto starting = coProcess.start();
    const bool started = co_await std::move(starting);
    if (!started) {
        qCWarning(lcMeetingAudio).noquote() << "Could not start" << program << process.errorString();
        co_return Finished{Kind::Missing};
    }
    auto awaiting = awaitProgram(process, std::move(input), std::move(stop));
    co_return co_await std::move(awaiting);
}

// The compression's result from how the program ended; none for a follower that ended without
// the journal (left the whole compression).
Result<double, MeetingProcessor::StageFailure> resultOf(const Finished &finished, const QString &folder)
{
    switch (finished.kind) {
    case Finished::Kind::Missing: return failure(QStringLiteral("compressorMissing"));
    case Finished::Kind::Stopped: return failure(QStringLiteral("compressorStopped"));
    case Finished::Kind::Hung: return failure(QStringLiteral("compressorFailed"));
    case Finished::Kind::Crashed: return failure(QStringLiteral("compressorCrashed"));
    case Finished::Kind::Exited: break;
    }
    const auto result = resultObject(finished.output);
    const auto duration = result ? json::number(*result, "duration") : std::nullopt;
    if (finished.exitCode != 0 || !duration || !std::isfinite(*duration)) {
        const auto code = result ? json::string(*result, "errorCode") : std::nullopt;
        qCWarning(lcMeetingAudio).noquote() << kProgramName << "failed, exit status" << finished.exitCode
                                            << (code ? *code : QStringLiteral("(no result)"));
        return failure(code && finished.exitCode != 0 ? *code : QStringLiteral("compressorFailed"));
    }
    // The raw tracks go after a success: the file must be there, whatever the program said.
    const QFileInfo file(QDir(folder).filePath(MeetingAudioCompressor::kFileName));
    if (!file.isFile() || file.size() <= 0) {
        qCWarning(lcMeetingAudio).noquote() << kProgramName << "reported success without" << MeetingAudioCompressor::kFileName;
        return failure(QStringLiteral("compressorFailed"));
    }
    return *duration;
}

} // namespace

Outcome follow(const QString &folder, int fd, double interval, double lag)
{
    json::Json out = json::Json::object();
    MeetingAudioCompressor::FollowedCompression compression(folder);
    QByteArray received;
    for (bool ended = false; !ended;) {
        if (!QFileInfo(folder).isDir()) {
            out["errorCode"] = "folderGone";
            return {line(out), kFollowerLetGo};
        }
        compression.advance(lag);
        // Reads what comes until the next turn, or to the input's end.
        QDeadlineTimer turn(std::chrono::milliseconds(qint64(interval * 1000)));
        while (!ended) {
            pollfd waiting{fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, int(std::max<qint64>(0, turn.remainingTime())));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, qsizetype(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                ended = true;
        }
    }
    if (received.trimmed().isEmpty()) {
        out["errorCode"] = "letGo";
        return {line(out), kFollowerLetGo};
    }
    const auto decoded = json::decode(received);
    const auto journal = decoded ? MeetingCaptureJournal::fromJson(*decoded) : std::nullopt;
    if (!journal) {
        out["errorCode"] = "invalidJournal";
        return {line(out), 2};
    }
    const auto compressed = compression.finish(MeetingTrackTimeline(*journal, folder));
    if (!compressed || !std::isfinite(*compressed)) {
        out["errorCode"] = json::fromString(compressed ? QStringLiteral("writeFailed")
                                                       : MeetingAudioCompressor::errorCode(compressed.error()));
        return {line(out), 1};
    }
    out["duration"] = *compressed;
    out["followed"] = compression.keptFollowed();
    return {line(out), 0};
}

Followers::Followers(QString program) : m_program(std::move(program)), m_owner(std::make_unique<QObject>()) {}

Followers::~Followers() = default; // the programs go with their owner: QProcess kills them

void Followers::start(const QString &given)
{
    const QString folder = QDir::cleanPath(given);
    if (m_running.contains(folder) || m_program.isEmpty())
        return;
    auto *process = new QProcess(m_owner.get());
    process->setProgram(m_program);
    process->setArguments({QStringLiteral("--follow"), folder});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    diesWithTheApplication(*process);
    // A program that cannot start (or ends early) is seen at the stop: run() compresses whole.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            qCWarning(lcMeetingAudio).noquote() << "Could not start" << process->program() << "to follow a recording" << process->errorString();
    });
    process->start();
    m_running.insert(folder, process);
}

void Followers::discard(const QString &given)
{
    const QString folder = QDir::cleanPath(given);
    QProcess *process = m_running.take(folder);
    if (!process)
        return;
    // No compression runs on a meeting let go (it finished, or was discarded): what a follower
    // that died left in its folder goes here, or it would stay for good.
    if (process->state() == QProcess::NotRunning) {
        delete process;
        MeetingAudioCompressor::removeTemporaryFiles(folder);
        return;
    }
    // Its input's end lets it go: it removes its temporary file itself, unless it crashes.
    QObject::connect(process, &QProcess::finished, process, [process, folder](int, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit)
            MeetingAudioCompressor::removeTemporaryFiles(folder);
        process->deleteLater();
    });
    // A start that fails never finishes.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->closeWriteChannel();
}

qsizetype Followers::heldPrograms() const { return m_owner->children().size(); }

bool Followers::isFollowing(const QString &folder) const { return m_running.contains(QDir::cleanPath(folder)); }

std::unique_ptr<QProcess> Followers::take(const QString &given)
{
    std::unique_ptr<QProcess> process(m_running.take(QDir::cleanPath(given)));
    if (!process)
        return nullptr;
    process->setParent(nullptr);
    if (process->state() == QProcess::Starting)
        process->waitForStarted(5000);
    if (process->state() != QProcess::Running)
        return nullptr;
    return process;
}

Outcome measure(const QString &path)
{
    json::Json out = json::Json::object();
    const auto duration = MeetingAudioCompressor::decodedDuration(path);
    if (!duration || !std::isfinite(*duration)) {
        out["errorCode"] = "undecodable";
        return {line(out), 1};
    }
    out["duration"] = *duration;
    return {line(out), 0};
}

QCoro::Task<Result<double, MeetingProcessor::StageFailure>> run(QString program, QString folder, MeetingCaptureJournal journal,
                                                                CancellationToken stop, std::shared_ptr<Followers> followers)
{
    const auto input = json::encode(journal.toJson());
    if (!input)
        co_return failure(QStringLiteral("invalidJournal"));
    if (std::unique_ptr<QProcess> follower = followers ? followers->take(folder) : nullptr) {
        auto awaiting = awaitProgram(*follower, *input, stop);
        const Finished finished = co_await std::move(awaiting);
        if (finished.kind == Finished::Kind::Stopped) {
            MeetingAudioCompressor::removeTemporaryFiles(folder); // the kill left it
            co_return failure(QStringLiteral("compressorStopped"));
        }
        // Its own failures are a whole compression's: it compresses whole when what it followed
        // does not stand. Only a follower that is gone leaves the work to a new program.
        if (finished.kind == Finished::Kind::Exited && finished.exitCode != kFollowerLetGo)
            co_return resultOf(finished, folder);
        qCWarning(lcMeetingAudio).noquote() << "The recording's compressor ended before the stop; compressing whole";
    }
    auto running = runProgram(program, {folder}, *input, stop);
    const Finished finished = co_await std::move(running);
    // A program killed or crashed has no chance to remove its temporary file; it has ended, and
    // no other compression of the meeting runs meanwhile.
    if (finished.kind == Finished::Kind::Crashed || finished.kind == Finished::Kind::Hung
        || finished.kind == Finished::Kind::Stopped)
        MeetingAudioCompressor::removeTemporaryFiles(folder);
    co_return resultOf(finished, folder);
}

QCoro::Task<std::optional<double>> measure(QString program, QString path, CancellationToken stop)
{
    auto running = runProgram(program, {QStringLiteral("--duration"), path}, {}, stop);
    const Finished finished = co_await std::move(running);
    if (finished.kind != Finished::Kind::Exited || finished.exitCode != 0)
        co_return std::nullopt;
    const auto result = resultObject(finished.output);
    const auto duration = result ? json::number(*result, "duration") : std::nullopt;
    if (!duration || !std::isfinite(*duration))
        co_return std::nullopt;
    co_return *duration;
}

} // namespace qh::MeetingAudioCompressorProcess
