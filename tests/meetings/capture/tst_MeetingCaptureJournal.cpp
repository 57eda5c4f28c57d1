/*
 * Checks the capture journal's stored form and the recovery that rebuilds or corrects it from the
 * segment files beside it. The helpers write fake WAV files, set their dates and build a known
 * journal; the tests then save a journal, call recover or reconcile on the folder, and compare
 * both the returned journal and the bytes on disk. Setup order matters: a file must be written
 * before it is dated, and the folder must be complete before recovery runs. Recovery's result is
 * nested: the outer level says that the call worked, the inner one holds a journal only if there
 * was something to recover.
 */
#include "core/StoredJson.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/MeetingCaptureRecovery.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/capture/MeetingWAVWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>

using namespace qh;
using Journal = MeetingCaptureJournal;

namespace {

// Times here are in the unit the journal stores, so reference(10.5) appears in the JSON as plain
// 10.5.
QDateTime reference(double seconds)
{
    return json::fromReferenceSeconds(seconds);
}

// A failed QVERIFY leaves only this helper; the calling test runs on, already marked as failed.
// The file closes on return, so a caller may date or read it straight away.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that can't be opened reads as empty, so a comparison with non-empty expected bytes also
// proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A segment file as a crash leaves it: samples on disk, header sizes still 0.
void crashedSegment(const QString &path, int dataBytes)
{
    // The header is 44 bytes long and a frame takes two bytes, so 3200 data bytes stand for 1600
    // frames and an odd count ends in half a sample.
    QByteArray header = QByteArray::fromHex("524946462400000057415645666d74201000000001000100803e0000007d0000020010006461746100000000");
    writeBytes(path, header + QByteArray(dataBytes, '\x01'));
}

// Stamps a file's modification time, as the recorder's last write would have left it.
void touch(const QString &path, const QDateTime &at)
{
    // Splits milliseconds into seconds and nanoseconds: 1500 ms gives 1 s and 500,000,000 ns.
    // UTIME_OMIT leaves the access time as it is. Call this after the last write to the file,
    // since a later write would replace the date.
    const qint64 ms = at.toMSecsSinceEpoch();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1'000'000}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The golden bytes and the fragments replaced in strictDecoding are tied to these values; changing
// one here means changing them too.
Journal sample()
{
    Journal j;
    j.stage = Journal::Stage::Recording;
    j.startedAt = reference(10);
    j.capturesSystemAudio = true;
    // The largest 64-bit host time shows that the number survives JSON exactly; passing through a
    // double would round it.
    j.segments.push_back({MeetingTrack::Microphone, 1, std::numeric_limits<uint64_t>::max(), reference(10.5), 16000, 0, true});
    j.masks.push_back({MeetingTrack::Microphone, 1, 100, std::nullopt});
    j.health.droppedInputFrames = 3;
    j.health.systemSilentWhilePlayingSeconds = 0.25;
    return j;
}

} // namespace

// Tests that use the disk make their own temporary folders, so none depends on what another left
// behind.
class tst_MeetingCaptureJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the encoding byte for byte: sorted keys, no spaces, whole seconds without a fraction,
    // and unset optionals left out rather than written as null.
    void goldenBytes()
    {
        const QByteArray expected =
            R"({"capturesSystemAudio":true,"health":{"droppedInputFrames":3,"microphoneRestarts":0,"systemAudioConfirmed":false,)"
            R"("systemSilentWhilePlayingSeconds":0.25,"systemTapRebuilds":0},"masks":[{"reason":"dictation","segment":1,"startFrame":100,)"
            R"("track":"microphone"}],"segments":[{"closed":true,"frames":16000,"gapFrames":0,"index":1,)"
            R"("startHostNanos":18446744073709551615,"startedAt":10.5,"track":"microphone"}],"stage":"recording","startedAt":10,"version":1})";
        const Journal j = sample();
        QCOMPARE(*j.encode(), expected);
        QCOMPARE(Journal::decode(expected), std::optional<Journal>(j));

        // Fills the optionals that sample() leaves empty, so that their keys and their round trip
        // are covered too.
        Journal stopped = j;
        stopped.masks[0].endFrame = 200;
        stopped.stage = Journal::Stage::Stopped;
        stopped.stopReason = Journal::StopReason::CallEnded;
        stopped.stoppedAt = reference(20);
        const QByteArray bytes = *stopped.encode();
        // The opening brace in the pattern matters: sorted keys put endFrame first in the mask,
        // ahead of reason.
        QVERIFY(bytes.contains(R"({"endFrame":200,"reason":"dictation")"));
        QVERIFY(bytes.contains(R"("stopReason":"callEnded","stoppedAt":20,)"));
        QCOMPARE(Journal::decode(bytes), std::optional<Journal>(stopped));

        QTemporaryDir dir;
        QVERIFY(j.save(dir.path()));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("capture.json"))), expected);
        // Keeps only the group and other read bits, which must both be clear: other accounts may
        // not read the journal.
        QCOMPARE(QFile(dir.filePath(QStringLiteral("capture.json"))).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // Each row changes one fragment of a valid encoding and leaves the JSON well formed, so a
    // refusal comes from the decoder's own checks and not from a syntax error.
    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("unknown stage") << QByteArray(R"("stage":"recording")") << QByteArray(R"("stage":"finished")");
        QTest::newRow("missing key") << QByteArray(R"("capturesSystemAudio":true,)") << QByteArray();
        QTest::newRow("wrong type") << QByteArray(R"("frames":16000)") << QByteArray(R"("frames":"16000")");
        // The longer pattern picks the segment's track; the mask's track is followed by "segments"
        // and stays valid.
        QTest::newRow("unknown track") << QByteArray(R"("track":"microphone"}],"stage")") << QByteArray(R"("track":"speaker"}],"stage")");
        // Cast to unsigned, -1 would become 18446744073709551615, the very value sample() holds,
        // so it has to be refused before any conversion.
        QTest::newRow("negative host time") << QByteArray(R"("startHostNanos":18446744073709551615)") << QByteArray(R"("startHostNanos":-1)");
        QTest::newRow("unknown reason") << QByteArray(R"("reason":"dictation")") << QByteArray(R"("reason":"call")");
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray bytes = *sample().encode();
        // If the encoding changes and a fragment no longer occurs, the test stops here instead of
        // blaming the decoder for accepting untouched bytes.
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
        QVERIFY(!Journal::decode(bytes));
    }

    // Only two of the seven names count. The others have index 0, an unknown track, no digits, a
    // prefix with another extension, or a letter among the digits. One byte of content is enough,
    // as the name alone decides.
    void segmentFilesAreFoundByName()
    {
        QTemporaryDir dir;
        for (const char *name : {"microphone-0001.wav", "system-0002.wav", "system-0000.wav", "speaker-0001.wav", "microphone-.wav",
                                 "vad-microphone-0001.bin", "microphone-00x1.wav"})
            writeBytes(dir.filePath(QLatin1String(name)), "x");
        auto files = MeetingCaptureRecovery::segmentFiles(dir.path());
        // The test relies on no order from segmentFiles; the two expected indexes differ, so
        // sorting by index settles it.
        std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.index < b.index; });
        QCOMPARE(files.size(), size_t(2));
        QCOMPARE(files[0].track, MeetingTrack::Microphone);
        QCOMPARE(files[0].index, int64_t(1));
        QCOMPARE(files[1].track, MeetingTrack::System);
        QCOMPARE(files[1].index, int64_t(2));
    }

    void recoveryRepairsAndMarksInterrupted()
    {
        QTemporaryDir dir;
        Journal j;
        j.stage = Journal::Stage::Recording;
        j.startedAt = reference(100);
        j.capturesSystemAudio = true;
        // A start host time of 0 means none was recorded, so this segment takes its time from the
        // timing file, while the system segment below keeps its 77.
        j.segments.push_back({MeetingTrack::Microphone, 1, 0, reference(100), 0, 0, false});
        j.segments.push_back({MeetingTrack::System, 1, 77, reference(100), 0, 0, false});
        j.masks.push_back({MeetingTrack::Microphone, 1, 5, std::nullopt});
        j.stopReason = std::nullopt;
        QVERIFY(j.save(dir.path()));
        // 32001 bytes are 16000 whole frames and one stray byte, which the repair has to cut off.
        crashedSegment(dir.filePath(QStringLiteral("microphone-0001.wav")), 32001);
        crashedSegment(dir.filePath(QStringLiteral("system-0001.wav")), 320);
        crashedSegment(dir.filePath(QStringLiteral("system-0002.wav")), 64); // unknown to the journal
        // The first anchor's host time becomes the start time, unless one was recorded.
        {
            // The inner scope closes the file, so its bytes are on disk before recovery reads
            // them. The second group of eight, little-endian 0x2a, comes back as 42.
            QFile timing(dir.filePath(QStringLiteral("microphone-0001.timing")));
            QVERIFY(timing.open(QIODevice::WriteOnly));
            timing.write(QByteArray::fromHex("0000000000000000" "2a00000000000000"));
        }
        {
            QFile timing(dir.filePath(QStringLiteral("system-0001.timing")));
            QVERIFY(timing.open(QIODevice::WriteOnly));
            timing.write(QByteArray::fromHex("0000000000000000" "2b00000000000000"));
        }

        auto recovered = MeetingCaptureRecovery::recover(dir.path(), QDateTime::currentDateTimeUtc());
        QVERIFY(recovered);
        QVERIFY(*recovered);
        const Journal &r = **recovered;
        QCOMPARE(r.stage, Journal::Stage::Interrupted);
        QVERIFY(r.stoppedAt);
        QCOMPARE(r.segments.size(), size_t(3));
        QCOMPARE(r.segments[0].track, MeetingTrack::Microphone);
        QCOMPARE(r.segments[0].frames, int64_t(16000));
        QCOMPARE(r.segments[0].startHostNanos, uint64_t(42));
        QCOMPARE(r.segments[1].track, MeetingTrack::System);
        // The timing file offers 0x2b, which is 43, but the recorded 77 wins.
        QCOMPARE(r.segments[1].startHostNanos, uint64_t(77));
        // The file the journal didn't know is added after the known segments, with its 64 bytes
        // counted as 32 frames.
        QCOMPARE(r.segments[2].index, int64_t(2));
        QCOMPARE(r.segments[2].frames, int64_t(32));
        for (const auto &s : r.segments)
            QVERIFY(s.closed);
        QCOMPARE(r.masks, j.masks); // an open mask stays open
        const QByteArray wav = readAll(dir.filePath(QStringLiteral("microphone-0001.wav")));
        QCOMPARE(wav.size(), 44 + 32000);
        // The RIFF size counts what follows its first 8 bytes: 44 - 8 + 32000 = 32036.
        QCOMPARE(wav.mid(4, 4).toHex(), QByteArray("247d0000"));  // 32036
        QCOMPARE(wav.mid(40, 4).toHex(), QByteArray("007d0000")); // 32000
        // The returned journal must also be the saved one, or the next launch would repeat the
        // recovery.
        QCOMPARE(Journal::read(dir.path()).journal, std::optional<Journal>(r));
        // Final now: a second call finds nothing to do.
        QVERIFY(!*MeetingCaptureRecovery::recover(dir.path(), QDateTime::currentDateTimeUtc()));
    }

    // The stop of an interrupted capture is the last write the recorder made to a segment it left
    // open, read before the repair touches the file; a stop the journal already knew stays.
    void recoveredStopTime_data()
    {
        QTest::addColumn<std::optional<double>>("recordedStop");
        QTest::addColumn<double>("expected");
        QTest::newRow("the latest open segment's write") << std::optional<double>() << 300.0;
        QTest::newRow("a stop the journal knew") << std::optional<double>(150.0) << 150.0;
    }

    // The open segments are dated 200 and 300 and the closed one 900, so 300 is expected unless
    // the journal has its own stop.
    void recoveredStopTime()
    {
        QFETCH(std::optional<double>, recordedStop);
        QFETCH(double, expected);
        QTemporaryDir dir;
        Journal j;
        j.stage = Journal::Stage::Recording;
        j.startedAt = reference(100);
        if (recordedStop)
            j.stoppedAt = reference(*recordedStop);
        j.segments.push_back({MeetingTrack::Microphone, 1, 0, reference(100), 16000, 0, true});
        j.segments.push_back({MeetingTrack::Microphone, 2, 0, reference(100), 0, 0, false});
        j.segments.push_back({MeetingTrack::System, 2, 0, reference(100), 0, 0, false});
        QVERIFY(j.save(dir.path()));
        // A closed segment's date does not count, however late.
        crashedSegment(dir.filePath(QStringLiteral("microphone-0001.wav")), 32000);
        touch(dir.filePath(QStringLiteral("microphone-0001.wav")), reference(900));
        crashedSegment(dir.filePath(QStringLiteral("microphone-0002.wav")), 32001);
        touch(dir.filePath(QStringLiteral("microphone-0002.wav")), reference(200));
        // The odd length forces a cut as well as a header change, and either gives the file a new
        // date; a stop read after the repair would not be 300.
        crashedSegment(dir.filePath(QStringLiteral("system-0002.wav")), 321);
        touch(dir.filePath(QStringLiteral("system-0002.wav")), reference(300));

        // The time passed in, 5000, is later than all the file dates, so a stop taken from the
        // clock would show.
        auto recovered = MeetingCaptureRecovery::recover(dir.path(), reference(5000));
        QVERIFY(recovered && *recovered);
        QCOMPARE((*recovered)->stoppedAt, std::optional(reference(expected)));
        QCOMPARE(Journal::read(dir.path()).journal->stoppedAt, std::optional(reference(expected)));
    }

    // With no capture.json, the journal is built from the files found. They are created in
    // reverse, so the expected order can't come from creation order.
    void recoveryWithoutJournal()
    {
        QTemporaryDir dir;
        crashedSegment(dir.filePath(QStringLiteral("system-0002.wav")), 10);
        crashedSegment(dir.filePath(QStringLiteral("microphone-0002.wav")), 10);
        crashedSegment(dir.filePath(QStringLiteral("microphone-0001.wav")), 10);
        auto recovered = MeetingCaptureRecovery::recover(dir.path(), QDateTime::currentDateTimeUtc());
        QVERIFY(recovered && *recovered);
        const Journal &r = **recovered;
        QVERIFY(r.capturesSystemAudio);
        QCOMPARE(r.segments.size(), size_t(3));
        QCOMPARE(r.segments[0].index, int64_t(1));
        QCOMPARE(r.segments[1].track, MeetingTrack::Microphone);
        QCOMPARE(r.segments[2].track, MeetingTrack::System);

        // A folder with nothing in it is no failure: the call succeeds and its inner result is
        // empty.
        QTemporaryDir empty;
        QVERIFY(!*MeetingCaptureRecovery::recover(empty.path(), QDateTime::currentDateTimeUtc()));
    }

    void recoveryLeavesFinishedAndNewerJournalsAlone()
    {
        QTemporaryDir dir;
        crashedSegment(dir.filePath(QStringLiteral("microphone-0001.wav")), 10);
        // The journal claims 16000 frames and the file holds 5, yet recover leaves a stopped
        // journal alone; correcting such counts is reconcile's work.
        Journal stopped = sample();
        stopped.stage = Journal::Stage::Stopped;
        QVERIFY(stopped.save(dir.path()));
        const QByteArray before = readAll(dir.filePath(QStringLiteral("capture.json")));
        QVERIFY(!*MeetingCaptureRecovery::recover(dir.path(), QDateTime::currentDateTimeUtc()));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("capture.json"))), before);

        // A later release's journal, even one this build cannot decode, is never rewritten.
        const QByteArray newer = R"({"version":2,"stage":"recording","somethingNew":[1,2,3]})";
        writeBytes(dir.filePath(QStringLiteral("capture.json")), newer);
        QVERIFY(!*MeetingCaptureRecovery::recover(dir.path(), QDateTime::currentDateTimeUtc()));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("capture.json"))), newer);
        // No second capture file may appear: a newer journal isn't moved aside as an unreadable
        // one is.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("capture*")}, QDir::Files), QStringList{QStringLiteral("capture.json")});
        QCOMPARE(readAll(dir.filePath(QStringLiteral("microphone-0001.wav"))).size(), 54);
    }

    // What a processing run reads: a finished journal that counts fewer frames than its files
    // hold (a write the full disk refused) takes the files' counts and is written back; a file
    // that is gone leaves the count the journal kept; one that agrees is not written again.
    void reconcileTakesTheFramesOnDisk()
    {
        QTemporaryDir dir;
        crashedSegment(dir.filePath(QStringLiteral("microphone-0001.wav")), 3200);
        Journal stopped = sample();
        stopped.stage = Journal::Stage::Stopped;
        stopped.segments.front().frames = 0;
        stopped.segments.push_back({MeetingTrack::System, 1, 7, reference(10.5), 800, 0, true}); // its file is gone
        QVERIFY(stopped.save(dir.path()));

        auto reconciled = MeetingCaptureRecovery::reconcile(dir.path(), QDateTime::currentDateTimeUtc());
        QVERIFY(reconciled.saved);
        QVERIFY(reconciled.journal);
        QCOMPARE(reconciled.journal->stage, Journal::Stage::Stopped);
        QCOMPARE(reconciled.journal->segments[0].frames, int64_t(1600));
        QCOMPARE(reconciled.journal->segments[1].frames, int64_t(800));
        QCOMPARE(Journal::read(dir.path()).journal, reconciled.journal);

        // An atomic write would give the file a new inode.
        const auto inode = [&] {
            struct stat st {};
            return ::stat(QFile::encodeName(dir.filePath(QStringLiteral("capture.json"))).constData(), &st) == 0 ? st.st_ino : 0;
        };
        const auto written = inode();
        // Here saved is true although nothing was written: it tells that the journal on disk is up
        // to date, not that a write took place.
        QVERIFY(MeetingCaptureRecovery::reconcile(dir.path(), QDateTime::currentDateTimeUtc()).saved);
        QCOMPARE(inode(), written);

        // Left "recording", it is finished from the files as at a launch.
        Journal recording = sample();
        // The 3200-byte file is still in the folder, so the open segment's count goes from 0 to
        // 1600 again.
        recording.segments.front().closed = false;
        recording.segments.front().frames = 0;
        QVERIFY(recording.save(dir.path()));
        reconciled = MeetingCaptureRecovery::reconcile(dir.path(), QDateTime::currentDateTimeUtc());
        QVERIFY(reconciled.saved && reconciled.journal);
        QCOMPARE(reconciled.journal->stage, Journal::Stage::Interrupted);
        QCOMPARE(reconciled.journal->segments[0].frames, int64_t(1600));
    }

    void unreadableJournalIsMovedAsideBeforeRebuilding()
    {
        QTemporaryDir dir;
        crashedSegment(dir.filePath(QStringLiteral("microphone-0001.wav")), 10);
        // The text stops before its closing braces, as a cut-off write would. It names version 1,
        // so it may be replaced, unlike the version 2 journal above.
        const QByteArray broken = R"({"version":1,"stage":"recording","stopReason":"user","health":{"systemTapRebuilds":4)";
        writeBytes(dir.filePath(QStringLiteral("capture.json")), broken);
        // A fixed UTC time makes the name of the set-aside file predictable: 2026-03-14 09:26:53
        // becomes 20260314-092653.
        const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
        auto recovered = MeetingCaptureRecovery::recover(dir.path(), now);
        QVERIFY(recovered && *recovered);
        QCOMPARE((*recovered)->stage, Journal::Stage::Interrupted);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("capture.unreadable-20260314-092653.json"))), broken);
        QCOMPARE(Journal::read(dir.path()).journal, *recovered);
    }
};

// The guiless main creates no GUI application, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_MeetingCaptureJournal)
#include "tst_MeetingCaptureJournal.moc"
