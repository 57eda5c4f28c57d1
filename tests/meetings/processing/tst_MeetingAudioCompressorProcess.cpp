#include "meetings/processing/MeetingAudioCompressorProcess.h"

#include "meetings/processing/MeetingAudioCompressor.h"

#include "ProcessorHarness.h"

#include "core/StoredJson.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>

#include <unistd.h>

using namespace qh;
using namespace qh::test;

namespace {

constexpr uint64_t kBase = 9'000'000'000'000ULL;

bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A three-second meeting with a click on the microphone track.
MeetingCaptureJournal recordMeeting(const QString &folder)
{
    std::vector<float> microphone(size_t(3 * kRate), 0.0f);
    for (size_t k = 0; k < 80; ++k)
        microphone[size_t(1.5 * kRate) + k] = k % 2 ? -0.9f : 0.9f;
    writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), microphone);
    writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), std::vector<float>(size_t(3 * kRate), 0.0f));
    return captureJournal({journalSegment(MeetingTrack::Microphone, 0, 3 * kRate, kBase),
                           journalSegment(MeetingTrack::System, 0, 3 * kRate, kBase)});
}

QString script(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("compressor.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\ncat >/dev/null\n" + body + '\n');
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

Result<double, MeetingProcessor::StageFailure> compress(const QString &program, const QString &folder,
                                                       const MeetingCaptureJournal &journal)
{
    std::optional<Result<double, MeetingProcessor::StageFailure>> out;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        auto running = MeetingAudioCompressorProcess::run(program, folder, journal);
        out.emplace(co_await std::move(running));
    }());
    return std::move(*out);
}

// Running and not yet reaped (a zombie is dead: the container's first process may not reap it).
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype end = fields.lastIndexOf(')');
    return end > 0 && fields.size() > end + 2 && fields.at(end + 2) != 'Z';
}

// A recording of 150 s on both tracks (two chunks of the meeting clock and some) with its
// "capture.json", as the recorder leaves it for a follower to read.
MeetingCaptureJournal recordTwoChunks(const QString &folder)
{
    const int64_t frames = 150 * kRate;
    writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), speechLike(150, 1));
    writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), speechLike(150, 2, 0.3, 210));
    const MeetingCaptureJournal journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, frames, kBase),
                                                          journalSegment(MeetingTrack::System, 0, frames, kBase)});
    (void)journal.save(folder);
    return journal;
}

// A stand-in program that leaves a compression's temporary file in the meeting's folder
// (`folderArgument`: "$1" for a whole run, "$2" after "--follow"), then runs `then`.
QString leavesATemporaryFile(const QTemporaryDir &dir, const QByteArray &folderArgument, const QByteArray &then)
{
    const QString path = dir.filePath(QStringLiteral("leaves.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\ntouch \"" + folderArgument + "/.audio.m4a.0F0F0F0F-0000-4000-8000-000000000000.m4a\"\n" + then + '\n');
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList temporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden);
}

// This process's children running the follower.
QList<qint64> followerProcesses()
{
    QList<qint64> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !alive(pid))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid)), command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toLongLong() == ::getpid() && command.readAll().contains("--follow"))
            out << pid;
    }
    return out;
}

} // namespace

class TestMeetingAudioCompressorProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real program writes a file that decodes to the meeting's length, and the process that
    // ran it never maps FFmpeg's codecs.
    void compressesInItsOwnProcess()
    {
        QTemporaryDir dir;
        const MeetingCaptureJournal journal = recordMeeting(dir.path());
        const auto result = compress(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR), dir.path(), journal);
        QVERIFY2(result, result ? "" : qPrintable(result.error().description));
        QVERIFY(std::abs(*result - 3.0) < 0.3);
        for (const char *library : {"libavcodec", "libavformat", "libavfilter"})
            QVERIFY2(!mapped(library), library);
        QVERIFY(MeetingAudioCompressor::verify(dir.filePath(MeetingAudioCompressor::kFileName), 3.0));
        // Deleting the raw tracks is the processor's, after it recorded the success.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("microphone-0000.wav"))));
    }

    // The proof the raw tracks wait for is decoded by the same program: the length of a whole
    // file, none for one that is not audio or not there.
    void measuresInItsOwnProcess()
    {
        QTemporaryDir dir;
        const MeetingCaptureJournal journal = recordMeeting(dir.path());
        QVERIFY(compress(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR), dir.path(), journal));
        const auto measure = [](const QString &path) {
            std::optional<double> out;
            QCoro::waitFor([](QString file, std::optional<double> &result) -> QCoro::Task<void> {
                auto measuring = MeetingAudioCompressorProcess::measure(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR), file);
                result = co_await std::move(measuring);
            }(path, out));
            return out;
        };
        const auto whole = measure(dir.filePath(MeetingAudioCompressor::kFileName));
        QVERIFY(whole && MeetingAudioCompressor::holdsDuration(*whole, 3.0));
        QFile garbage(dir.filePath(QStringLiteral("garbage.m4a")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(2048, 'x'));
        garbage.close();
        QCOMPARE(measure(garbage.fileName()), std::nullopt);
        QCOMPARE(measure(dir.filePath(QStringLiteral("none.m4a"))), std::nullopt);
    }

    // Whatever goes wrong with the program is a failure, never a success: the tracks stay and no
    // "audio.m4a" appears.
    void failuresKeepTheTracks_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("not installed") << QString() << QByteArray() << "compressorMissing";
        QTest::newRow("missing") << QStringLiteral("/nonexistent/quillhaven-audio-compressor") << QByteArray() << "compressorMissing";
        QTest::newRow("its own failure") << QString() << QByteArray(R"(echo '{"errorCode":"writeFailed"}'; exit 1)") << "writeFailed";
        QTest::newRow("exits non-zero") << QString() << QByteArray("echo nonsense; exit 3") << "compressorFailed";
        QTest::newRow("prints garbage") << QString() << QByteArray("echo nonsense; exit 0") << "compressorFailed";
        QTest::newRow("prints nothing") << QString() << QByteArray("exit 0") << "compressorFailed";
        QTest::newRow("an error with exit 0") << QString() << QByteArray(R"(echo '{"errorCode":"writeFailed"}')") << "compressorFailed";
        QTest::newRow("success without the file") << QString() << QByteArray(R"(echo '{"duration":3}')") << "compressorFailed";
        QTest::newRow("killed") << QString() << QByteArray("kill -9 $$") << "compressorCrashed";
    }
    void failuresKeepTheTracks()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QTemporaryDir meeting, bin;
        const MeetingCaptureJournal journal = recordMeeting(meeting.path());
        if (!body.isEmpty())
            program = script(bin, body);
        const auto result = compress(program, meeting.path(), journal);
        QVERIFY(!result);
        QCOMPARE(result.error().typeName, QStringLiteral("CompressionError"));
        QCOMPARE(result.error().description, code);
        QVERIFY(QFileInfo::exists(meeting.filePath(QStringLiteral("microphone-0000.wav"))));
        QVERIFY(!QFileInfo::exists(meeting.filePath(MeetingAudioCompressor::kFileName)));
    }

    // The application killed (or quitting) while the program runs: the program does not run on.
    // The next launch compresses again (tst_MeetingProcessor's resumed stages).
    void programDiesWithTheApplication()
    {
        QTemporaryDir root, bin;
        MeetingStore store(root.path(), SystemClock::monotonic());
        QVERIFY(!createRecordedMeeting(store).isNull());
        const QString pidFile = bin.filePath(QStringLiteral("pid"));
        const QString program = script(bin, "echo $$ > " + QFile::encodeName(pidFile) + "; exec sleep 300 >/dev/null 2>&1");
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QH_COMPRESSOR"), program);
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.start(QStringLiteral(QUILLHAVEN_PROCESSING_HELPER), {root.path()});
        QVERIFY(application.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 60000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0 && alive(pid));
        const auto leftover = qScopeGuard([pid] {
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        application.kill();
        QVERIFY(application.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 20000);
    }

    // A stop (the meeting deleted while it is compressed) kills the program and the run ends then,
    // a failure that keeps the tracks.
    void aStopKillsTheProgram()
    {
        QTemporaryDir meeting, bin;
        const MeetingCaptureJournal journal = recordMeeting(meeting.path());
        const QString pidFile = bin.filePath(QStringLiteral("pid"));
        const QString program = script(bin, "echo $$ > " + QFile::encodeName(pidFile) + "; exec sleep 300 >/dev/null 2>&1");
        CancellationSource stop;
        std::optional<Result<double, MeetingProcessor::StageFailure>> out;
        // The coroutine's results go through its parameters: the lambda is a temporary.
        auto running = [](QCoro::Task<Result<double, MeetingProcessor::StageFailure>> compressing,
                          std::optional<Result<double, MeetingProcessor::StageFailure>> &into) -> QCoro::Task<void> {
            into.emplace(co_await std::move(compressing));
        }(MeetingAudioCompressorProcess::run(program, meeting.path(), journal, stop.token()), out);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().trimmed().toLongLong();
        const auto leftover = qScopeGuard([pid] {
            if (pid > 0 && alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        stop.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 20000);
        QVERIFY(!*out);
        QCOMPARE(out->error().description, QStringLiteral("compressorStopped"));
        QVERIFY(!alive(pid));
        QVERIFY(QFileInfo::exists(meeting.filePath(QStringLiteral("microphone-0000.wav"))));
    }

    // The program follows a recording and, handed the stop's journal, writes the file the
    // whole compression writes, saying whether what it encoded while following stood; let go
    // without a journal it ends and leaves nothing behind.
    void theFollowerFinishesAtTheStop_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("followed");
        QTest::newRow("the stop's journal") << QStringLiteral("journal") << 0 << QByteArray("true");
        QTest::newRow("a segment placed anew at the stop") << QStringLiteral("placed") << 0 << QByteArray("false");
        QTest::newRow("let go") << QString() << 3 << QByteArray();
    }
    void theFollowerFinishesAtTheStop()
    {
        QFETCH(QString, stop);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, followed);
        QTemporaryDir dir;
        MeetingCaptureJournal journal = recordTwoChunks(dir.path());
        QProcess follower;
        follower.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        follower.start(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR), {QStringLiteral("--follow"), dir.path()});
        QVERIFY(follower.waitForStarted());
        // Its first turn reads what the tracks hold before it reads its input.
        if (stop == QLatin1String("placed"))
            journal.segments[1].startHostNanos += 250'000'000;
        if (!stop.isEmpty())
            follower.write(journal.encode().valueOr(QByteArray()));
        follower.closeWriteChannel();
        QVERIFY(follower.waitForFinished(120000));
        QCOMPARE(follower.exitStatus(), QProcess::NormalExit);
        QCOMPARE(follower.exitCode(), exitCode);
        const auto result = json::decode(follower.readAllStandardOutput().trimmed());
        QVERIFY(result && result->is_object());
        QCOMPARE(temporaryFiles(dir.path()), QStringList());
        const QString audio = dir.filePath(MeetingAudioCompressor::kFileName);
        if (followed.isEmpty()) {
            QVERIFY(!QFileInfo::exists(audio));
            return;
        }
        QCOMPARE(json::encode((*result)["followed"]).valueOr(QByteArray()), followed);
        const MeetingTrackTimeline timeline(journal, dir.path());
        QVERIFY(MeetingAudioCompressor::verify(audio, timeline.duration()));
        const auto channel = MeetingAudioCompressor::decodeChannel(audio, 1);
        QVERIFY(MeetingAudioCompressor::compress(dir.path(), timeline));
        QVERIFY(channel && *channel == MeetingAudioCompressor::decodeChannel(audio, 1));
    }

    // The application's side: the stop hands the journal to the recording's follower; one that
    // died mid-meeting, or a relaunch that has none (its follower died with the application),
    // compresses whole as without, and the file proves either way.
    void aFollowerThatIsGoneCompressesWhole_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("followed to the stop") << QString();
        QTest::newRow("the follower killed mid-meeting") << QStringLiteral("killed");
        QTest::newRow("relaunched mid-meeting") << QStringLiteral("relaunched");
    }
    void aFollowerThatIsGoneCompressesWhole()
    {
        QFETCH(QString, meanwhile);
        QTemporaryDir meeting, bin;
        const QString folder = meeting.path();
        const MeetingCaptureJournal journal = recordTwoChunks(folder);
        auto followers = std::make_shared<MeetingAudioCompressorProcess::Followers>(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR));
        followers->start(folder);
        QVERIFY(followers->isFollowing(folder));
        // Encoding: its temporary file is there.
        QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles(folder).size() == 1, 60000);
        // Followed, the stop never starts another program: one that can only fail shows it.
        QString program = script(bin, "exit 1");
        if (!meanwhile.isEmpty()) {
            const QList<qint64> running = followerProcesses();
            QCOMPARE(running.size(), 1);
            ::kill(pid_t(running.front()), SIGKILL);
            QTRY_VERIFY_WITH_TIMEOUT(!alive(running.front()), 20000);
            program = QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR);
        }
        if (meanwhile == QLatin1String("relaunched"))
            followers = std::make_shared<MeetingAudioCompressorProcess::Followers>(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR));
        std::optional<Result<double, MeetingProcessor::StageFailure>> out;
        QCoro::waitFor([](QCoro::Task<Result<double, MeetingProcessor::StageFailure>> compressing,
                          std::optional<Result<double, MeetingProcessor::StageFailure>> &into) -> QCoro::Task<void> {
            into.emplace(co_await std::move(compressing));
        }(MeetingAudioCompressorProcess::run(program, folder, journal, {}, followers), out));
        QVERIFY(out.has_value());
        QVERIFY2(*out, *out ? "" : qPrintable(out->error().description));
        QVERIFY(!followers->isFollowing(folder));
        QVERIFY(MeetingAudioCompressor::verify(meeting.filePath(MeetingAudioCompressor::kFileName), 150.0));
        // The killed follower's temporary file went with the whole compression.
        QCOMPARE(temporaryFiles(folder), QStringList());
        QVERIFY(QFileInfo::exists(meeting.filePath(QStringLiteral("system-0000.wav"))));
    }

    // A compressor that crashed leaves no temporary file for good: not a whole run, nor a
    // follower let go that crashes on its way out, nor one that died before it was let go.
    void aCrashedCompressorsTemporaryFileGoes_data()
    {
        QTest::addColumn<QString>("who");
        QTest::newRow("the whole compression crashes") << QStringLiteral("whole");
        QTest::newRow("a follower let go crashes") << QStringLiteral("let go");
        QTest::newRow("a follower died before it was let go") << QStringLiteral("died");
    }
    void aCrashedCompressorsTemporaryFileGoes()
    {
        QFETCH(QString, who);
        QTemporaryDir meeting, bin;
        const QString folder = meeting.path();
        const MeetingCaptureJournal journal = recordMeeting(folder);
        if (who == QLatin1String("whole")) {
            const auto result = compress(leavesATemporaryFile(bin, "$1", "cat >/dev/null\nkill -9 $$"), folder, journal);
            QVERIFY(!result);
            QCOMPARE(result.error().description, QStringLiteral("compressorCrashed"));
        } else {
            const bool died = who == QLatin1String("died");
            MeetingAudioCompressorProcess::Followers followers(
                leavesATemporaryFile(bin, "$2", died ? "kill -9 $$" : "cat >/dev/null\nkill -9 $$"));
            followers.start(folder);
            QTRY_COMPARE(temporaryFiles(folder).size(), 1);
            if (died)
                QTRY_VERIFY(followerProcesses().isEmpty());
            followers.discard(folder);
            QTRY_COMPARE(followers.heldPrograms(), qsizetype(0));
        }
        QCOMPARE(temporaryFiles(folder), QStringList());
        QVERIFY(QFileInfo::exists(meeting.filePath(QStringLiteral("microphone-0000.wav"))));
    }

    // A follower let go while its program is still starting goes once the start fails.
    void aFollowerLetGoWhoseStartFailsGoes()
    {
        QTemporaryDir meeting, bin;
        MeetingAudioCompressorProcess::Followers followers(bin.filePath(QStringLiteral("no-such-program")));
        followers.start(meeting.path());
        QCOMPARE(followers.heldPrograms(), qsizetype(1));
        followers.discard(meeting.path());
        QTRY_COMPARE(followers.heldPrograms(), qsizetype(0));
    }

    // The program's answer: a journal it cannot read fails before anything is written.
    void programRejectsAnUnreadableJournal_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("nonsense");
        QTest::newRow("not a journal") << QByteArray(R"({"segments":7})");
    }
    void programRejectsAnUnreadableJournal()
    {
        QFETCH(QByteArray, input);
        QTemporaryDir dir;
        const auto outcome = MeetingAudioCompressorProcess::serve(dir.path(), input);
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.line, QByteArray(R"({"errorCode":"invalidJournal"})"
                                          "\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMeetingAudioCompressorProcess)
#include "tst_MeetingAudioCompressorProcess.moc"
