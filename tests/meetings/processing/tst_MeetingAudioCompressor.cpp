#include "meetings/processing/MeetingAudioCompressor.h"

#include "ProcessingFixture.h"
#include "../SmallFilesystem.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace qh;
using namespace qh::test;

namespace {

constexpr uint64_t kBase = 9'000'000'000'000ULL;

std::vector<float> clickAt(double seconds, double at)
{
    std::vector<float> s(size_t(seconds * kRate), 0.0f);
    const auto i = size_t(at * kRate);
    for (size_t k = 0; k < 80 && i + k < s.size(); ++k)
        s[i + k] = (k % 2 ? -0.9f : 0.9f);
    return s;
}

// The time of the loudest sample of a channel.
double loudestAt(const std::vector<float> &channel)
{
    size_t best = 0;
    for (size_t i = 1; i < channel.size(); ++i)
        if (std::abs(channel[i]) > std::abs(channel[best]))
            best = i;
    return double(best) / kRate;
}

// A recording of 150 s on both tracks (two chunks of the meeting clock and some), its journal.
MeetingCaptureJournal recordTwoChunks(const QString &folder)
{
    const int64_t frames = 150 * kRate;
    writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), speechLike(150, 1));
    writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), speechLike(150, 2, 0.3, 210));
    return captureJournal({journalSegment(MeetingTrack::Microphone, 0, frames, kBase),
                           journalSegment(MeetingTrack::System, 0, frames, kBase)});
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMeetingAudioCompressor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whatever the length, the file verifies and decodes to it, starting on time: the encoder's
    // priming is dropped; some of its padding at the end may still decode (a few 1024-sample frames).
    void lengthsVerify_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("under a frame") << 700;
        QTest::newRow("mid-frame") << 61 * kRate;
        QTest::newRow("whole frames") << 64 * kRate; // 1000 frames
        QTest::newRow("ten-minute part") << 600 * kRate;
    }
    void lengthsVerify()
    {
        QFETCH(int, frames);
        QTemporaryDir dir;
        const QString folder = dir.path();
        QVERIFY(writeWav(folder + QStringLiteral("/microphone-0000.wav"), clickAt(double(frames) / kRate, 0.01)));
        QVERIFY(writeWav(folder + QStringLiteral("/system-0000.wav"), std::vector<float>(size_t(frames), 0.0f)));
        const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, frames, kBase),
                                                            journalSegment(MeetingTrack::System, 0, frames, kBase)}),
                                            folder);
        const double seconds = double(frames) / kRate;
        const auto duration = MeetingAudioCompressor::compress(folder, timeline);
        QVERIFY2(duration, "the compressed file did not verify");
        const double padding = 4 * 1024.0 / kRate;
        QVERIFY2(*duration > seconds - 0.1 && *duration < seconds + 0.1 + padding, qPrintable(QString::number(*duration)));
        const auto microphone = MeetingAudioCompressor::decodeChannel(folder + QStringLiteral("/audio.m4a"), 0);
        QVERIFY(microphone);
        QCOMPARE(double(microphone->size()) / kRate, *duration);
        QVERIFY(std::abs(loudestAt(*microphone) - 0.01) < 0.02);
        // A file shorter than the recording (by more than 0.1 s) never passes, and says so as an error.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Compressed audio has the wrong length")));
        QVERIFY(!MeetingAudioCompressor::verify(folder + QStringLiteral("/audio.m4a"), *duration + 0.2));
    }

    void writesStereoOnTheMeetingClock()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        // Microphone: a click at 1.0 s; a second segment after a gap starts at meeting second 3
        // with its click 0.5 s in. System: one segment of 61 s (two chunks) with a click at 60.5 s, after
        // the chunk boundary, where a padded frame between the chunks would shift it.
        QVERIFY(writeWav(folder + QStringLiteral("/microphone-0000.wav"), clickAt(2, 1.0)));
        QVERIFY(writeWav(folder + QStringLiteral("/microphone-0001.wav"), clickAt(1, 0.5)));
        QVERIFY(writeWav(folder + QStringLiteral("/system-0000.wav"), clickAt(61, 60.5)));
        const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 32000, kBase),
                                                            journalSegment(MeetingTrack::Microphone, 1, 16000, kBase + 3'000'000'000ULL),
                                                            journalSegment(MeetingTrack::System, 0, 61 * kRate, kBase)}),
                                            folder);
        // An earlier file is replaced whole.
        QVERIFY(writeWav(folder + QStringLiteral("/audio.m4a"), {0.1f}));
        const auto duration = MeetingAudioCompressor::compress(folder, timeline);
        QVERIFY(duration);
        QVERIFY(std::abs(*duration - 61.0) < 0.1);
        const QString audio = folder + QStringLiteral("/audio.m4a");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(audio).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden), QStringList());

        const auto microphone = MeetingAudioCompressor::decodeChannel(audio, 0);
        const auto system = MeetingAudioCompressor::decodeChannel(audio, 1);
        QVERIFY(microphone && system);
        QVERIFY(std::abs(loudestAt(*system) - 60.5) < 0.02);
        std::vector<float> first(microphone->begin(), microphone->begin() + 2 * kRate);
        std::vector<float> second(microphone->begin() + 2 * kRate, microphone->begin() + 5 * kRate);
        QVERIFY(std::abs(loudestAt(first) - 1.0) < 0.02);
        QVERIFY(std::abs(loudestAt(second) + 2.0 - 3.5) < 0.02);
        // The gap between the microphone's segments stays silent.
        float gap = 0;
        for (size_t i = size_t(2.2 * kRate); i < size_t(2.8 * kRate); ++i)
            gap = std::max(gap, std::abs((*microphone)[i]));
        QVERIFY(gap < 0.01f);
        QVERIFY(MeetingAudioCompressor::verify(audio, 61.0));
        QVERIFY(!MeetingAudioCompressor::verify(audio, 60.5));
    }

    // Where two segments of a track overlap on the meeting clock (a restarted capture), the later
    // one is what plays: the earlier one's click under it is gone, the later one's is on time.
    void aLaterSegmentCoversAnEarlierOne()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        QVERIFY(writeWav(folder + QStringLiteral("/microphone-0000.wav"), clickAt(2, 1.5)));
        QVERIFY(writeWav(folder + QStringLiteral("/microphone-0001.wav"), clickAt(2, 1.0)));
        const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 2 * kRate, kBase),
                                                            journalSegment(MeetingTrack::Microphone, 1, 2 * kRate, kBase + 1'000'000'000ULL)}),
                                            folder);
        QVERIFY(MeetingAudioCompressor::compress(folder, timeline));
        const auto microphone = MeetingAudioCompressor::decodeChannel(folder + QStringLiteral("/audio.m4a"), 0);
        QVERIFY(microphone && microphone->size() >= size_t(3 * kRate));
        QVERIFY(std::abs(loudestAt(*microphone) - 2.0) < 0.02);
        float covered = 0;
        for (size_t i = size_t(1.3 * kRate); i < size_t(1.7 * kRate); ++i)
            covered = std::max(covered, std::abs((*microphone)[i]));
        QVERIFY2(covered < 0.01f, qPrintable(QString::number(covered)));
    }

    void missingSystemTrackIsSilence()
    {
        QTemporaryDir dir;
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), clickAt(3, 1.5)));
        const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 3 * kRate, kBase)}), dir.path());
        QVERIFY(MeetingAudioCompressor::compress(dir.path(), timeline));
        const auto system = MeetingAudioCompressor::decodeChannel(dir.filePath(QStringLiteral("audio.m4a")), 1);
        QVERIFY(system);
        QVERIFY(std::all_of(system->begin(), system->end(), [](float v) { return std::abs(v) < 1e-3f; }));
    }

    // Compressed while recorded, the stop's file is the one the whole compression writes from the
    // stop's timeline, byte for byte; what was encoded is kept only when the tracks still place
    // the very samples encoded in it: a segment placed anew or a sample changed since (a
    // dictation's mask) compresses whole.
    void followedCompressionIsTheWholeOne_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing changed") << QString() << true;
        QTest::newRow("a segment placed anew") << QStringLiteral("placed") << false;
        QTest::newRow("a sample zeroed since") << QStringLiteral("zeroed") << false;
        QTest::newRow("a part gone") << QStringLiteral("gone") << false;
    }
    void followedCompressionIsTheWholeOne()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString folder = dir.path();
        MeetingCaptureJournal journal = recordTwoChunks(folder);
        MeetingAudioCompressor::FollowedCompression followed(folder);
        followed.advance(journal, 3.0);
        QCOMPARE(followed.encodedChunks(), 2);
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden).size(), 1);
        if (change == QLatin1String("placed")) {
            journal.segments[1].startHostNanos += 250'000'000;
        } else if (change == QLatin1String("zeroed")) {
            auto microphone = speechLike(150, 1);
            std::fill_n(microphone.begin() + 30 * kRate, kRate, 0.0f);
            QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), microphone));
        } else if (change == QLatin1String("gone")) {
            QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("system-0000.wav"))));
        }
        const MeetingTrackTimeline stop(journal, folder);
        const auto duration = followed.finish(stop);
        QVERIFY(duration);
        QCOMPARE(followed.keptFollowed(), kept);
        const QString audio = QDir(folder).filePath(MeetingAudioCompressor::kFileName);
        QVERIFY(MeetingAudioCompressor::verify(audio, stop.duration()));
        const QByteArray fromFollowed = contents(audio);
        QVERIFY(MeetingAudioCompressor::compress(folder, stop));
        QVERIFY(!fromFollowed.isEmpty());
        QVERIFY2(fromFollowed == contents(audio), "the stop's file differs from the whole compression's");
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Only chunks that every recorded track holds past the lag are encoded: a track that lags
    // behind holds the chunk back, and a meeting without system audio waits for the microphone only.
    void followsOnlyWhatEveryTrackHolds_data()
    {
        QTest::addColumn<int>("systemSeconds");
        QTest::addColumn<bool>("capturesSystemAudio");
        QTest::addColumn<int>("chunks");
        QTest::newRow("both tracks hold two chunks") << 150 << true << 2;
        QTest::newRow("the system track lags") << 100 << true << 1;
        QTest::newRow("within the lag of a chunk's end") << 121 << true << 1;
        QTest::newRow("no system track yet") << 0 << true << 0;
        QTest::newRow("no system audio recorded") << 0 << false << 2;
    }
    void followsOnlyWhatEveryTrackHolds()
    {
        QFETCH(int, systemSeconds);
        QFETCH(bool, capturesSystemAudio);
        QFETCH(int, chunks);
        QTemporaryDir dir;
        const QString folder = dir.path();
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), speechLike(150, 1)));
        std::vector<MeetingCaptureJournal::Segment> segments{journalSegment(MeetingTrack::Microphone, 0, 150 * kRate, kBase)};
        if (systemSeconds > 0) {
            QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), speechLike(systemSeconds, 2)));
            segments.push_back(journalSegment(MeetingTrack::System, 0, int64_t(systemSeconds) * kRate, kBase));
        }
        MeetingCaptureJournal journal = captureJournal(std::move(segments));
        journal.capturesSystemAudio = capturesSystemAudio;
        MeetingAudioCompressor::FollowedCompression followed(folder);
        followed.advance(journal, 3.0);
        QCOMPARE(followed.encodedChunks(), chunks);
    }

    // A disk that fills while the recording is followed ends the follow: its temporary file goes at
    // once (it would hold room the tracks need), the stop compresses whole once the disk takes the
    // file, and the tracks are untouched throughout.
    void aFullDiskEndsTheFollow_data()
    {
        QTest::addColumn<int>("encodedBefore");
        QTest::newRow("full before the first chunk") << 0;
        QTest::newRow("full after the first chunk") << 1;
    }
    void aFullDiskEndsTheFollow()
    {
        QFETCH(int, encodedBefore);
        SmallFilesystem disk(12 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        const QString folder = disk.path();
        const QDir dir(folder);
        const QStringList tracks{QStringLiteral("microphone-0000.wav"), QStringLiteral("system-0000.wav")};
        const auto temporaryFiles = [&] { return dir.entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden); };
        const auto tracksStay = [&] {
            return std::all_of(tracks.begin(), tracks.end(), [&](const QString &t) { return QFileInfo(dir.filePath(t)).size() > 44; });
        };
        MeetingAudioCompressor::FollowedCompression followed(folder);
        if (encodedBefore > 0) {
            // The recording so far: the first chunk and a little.
            QVERIFY(writeWav(dir.filePath(tracks[0]), speechLike(90, 1)));
            QVERIFY(writeWav(dir.filePath(tracks[1]), speechLike(90, 2, 0.3, 210)));
            followed.advance(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 90 * kRate, kBase),
                                             journalSegment(MeetingTrack::System, 0, 90 * kRate, kBase)}),
                             3.0);
            QCOMPARE(followed.encodedChunks(), encodedBefore);
            QCOMPARE(temporaryFiles().size(), 1);
        }
        const MeetingCaptureJournal journal = recordTwoChunks(folder);
        QVERIFY(disk.fill());
        followed.advance(journal, 3.0);
        QVERIFY(followed.givenUp());
        QCOMPARE(temporaryFiles(), QStringList());
        QVERIFY(tracksStay());

        const MeetingTrackTimeline stop(journal, folder);
        QVERIFY(!followed.finish(stop));
        QVERIFY(!QFileInfo::exists(dir.filePath(MeetingAudioCompressor::kFileName)));
        QCOMPARE(temporaryFiles(), QStringList());
        QVERIFY(tracksStay());

        disk.free();
        const auto duration = followed.finish(stop);
        QVERIFY(duration);
        QVERIFY(!followed.keptFollowed());
        QVERIFY(MeetingAudioCompressor::verify(dir.filePath(MeetingAudioCompressor::kFileName), stop.duration()));
        QCOMPARE(temporaryFiles(), QStringList());
        QVERIFY(tracksStay());
    }

    // A compression killed midway (the application quit) left its hidden temporary file; the next
    // one does not leave it there for good.
    void staleTemporaryFileGoes()
    {
        QTemporaryDir dir;
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), clickAt(3, 1.5)));
        QFile stale(dir.filePath(QStringLiteral(".audio.m4a.0F6C1D2E-1111-4222-8333-944455556666.m4a")));
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("half a file") > 0);
        stale.close();
        const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 3 * kRate, kBase)}), dir.path());
        QVERIFY(MeetingAudioCompressor::compress(dir.path(), timeline));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(MeetingAudioCompressor::verify(dir.filePath(QStringLiteral("audio.m4a")), 3.0));
    }

    // Stopped (the meeting deleted meanwhile), the compression ends without a file of its own:
    // the audio the meeting had stays, and no temporary file is left behind.
    void aStoppedCompressionKeepsTheOldAudio()
    {
        QTemporaryDir dir;
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), clickAt(3, 1.5)));
        QFile old(dir.filePath(QStringLiteral("audio.m4a")));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the audio it had") > 0);
        old.close();
        const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 3 * kRate, kBase)}), dir.path());
        const std::atomic<bool> stop{true};
        const auto stopped = MeetingAudioCompressor::compress(dir.path(), timeline, &stop);
        QVERIFY(!stopped);
        QCOMPARE(stopped.error(), MeetingAudioCompressor::CompressionError::Stopped);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the audio it had"));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Nothing recorded: no sample is encoded, and the file still passes the same check.
    void anEmptyTimelineWritesAnEmptyFile()
    {
        QTemporaryDir dir;
        const MeetingTrackTimeline timeline(captureJournal({}), dir.path());
        const auto duration = MeetingAudioCompressor::compress(dir.path(), timeline);
        QVERIFY2(duration, duration ? "" : qPrintable(MeetingAudioCompressor::errorCode(duration.error())));
        QCOMPARE(*duration, 0.0);
        QVERIFY(MeetingAudioCompressor::verify(dir.filePath(QStringLiteral("audio.m4a")), 0.0));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    void notAnAudioFileFailsTheCheck()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audio.m4a"));
        QVERIFY(writeWav(path, std::vector<float>(16000, 0.2f)));
        QFile::resize(path, 30);
        QVERIFY(!MeetingAudioCompressor::verify(path, 1.0));
    }

    // A file that is not there fails the check without an error of its own: "does not decode"
    // is said only of audio that is there.
    void aMissingFileFailsTheCheckQuietly()
    {
        QTemporaryDir dir;
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type >= QtWarningMsg)
                logged << text;
        });
        const bool verified = MeetingAudioCompressor::verify(dir.filePath(QStringLiteral("audio.m4a")), 1.0).has_value();
        qInstallMessageHandler(previous);
        QVERIFY(!verified);
        QCOMPARE(logged, QStringList());
    }

    void deletesOnlyRawTrackFiles()
    {
        QTemporaryDir dir;
        const QStringList raw{QStringLiteral("microphone-0000.wav"), QStringLiteral("system-0002.timing"),
                              QStringLiteral("vad-microphone.bin")};
        const QStringList kept{QStringLiteral("audio.m4a"), QStringLiteral("capture.json"), QStringLiteral("vad-notes.txt"),
                               QStringLiteral("segments.ndjson")};
        for (const QString &name : raw + kept)
            QVERIFY(writeWav(dir.filePath(name), {}));
        MeetingAudioCompressor::deleteTrackFiles(dir.path());
        QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
    }

    void deletesOnlyEmptyTrackWAVs_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("removed");
        // "kept": the bytes of the header that reached the disk, -1 for a file that is no WAV.
        QTest::newRow("header only") << QByteArray() << 44 << true;
        QTest::newRow("one frame") << QByteArray(2, '\x10') << 44 << false;
        QTest::newRow("half a frame") << QByteArray(1, '\x10') << 44 << false;
        QTest::newRow("cut inside its header") << QByteArray() << 20 << true;
        QTest::newRow("nothing written") << QByteArray() << 0 << true;
        QTest::newRow("not a WAV") << QByteArray(100, 'x') << -1 << false;
    }

    // A recording cut before its first frame leaves headers with nothing in them; anything that
    // may hold audio stays.
    void deletesOnlyEmptyTrackWAVs()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, kept);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("microphone-0000.wav"));
        const QString other = dir.filePath(QStringLiteral("system-0000.wav"));
        QVERIFY(writeWav(other, clickAt(1, 0.5)));
        if (kept >= 0) {
            QVERIFY(writeWav(path, {}));
            QVERIFY(QFile::resize(path, kept));
        } else {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(tail), tail.size());
        }
        MeetingAudioCompressor::deleteEmptyTrackFiles(dir.path());
        QCOMPARE(QFileInfo::exists(path), !removed);
        QVERIFY(QFileInfo::exists(other));
    }
};

QTEST_GUILESS_MAIN(TestMeetingAudioCompressor)
#include "tst_MeetingAudioCompressor.moc"
