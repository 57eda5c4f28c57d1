/*
 * Tests how a live transcript is read from a growing file of segment records and turned into
 * lines, citations and sources for questions. MeetingLiveTranscript polls a folder on the clock it
 * is given, so the tests append bytes, advance the clock and wait for lines; one test polls
 * MeetingLiveTranscriptReader directly. A later record with the same key updates the earlier one,
 * and broken or half-written lines must not hide the whole records around them.
 */
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/transcript/MeetingLiveTranscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using SegStatus = MeetingSegmentRecord::Status;
using Line = MeetingLiveTranscript::Line;

namespace {

// Sets only the fields passed in. `start` counts samples at 16000 a second: 24000 is 1.5 s.
MeetingSegmentRecord record(const QString &key, SegStatus status, const QString &text = {}, MeetingTrack track = MeetingTrack::Microphone,
                            qint64 segment = 0, qint64 start = 0)
{
    MeetingSegmentRecord r;
    r.key = key;
    r.status = status;
    // A null text, which is the default, leaves the field unset; an empty but non-null one is
    // stored.
    if (!text.isNull())
        r.text = text;
    r.job.track = track;
    r.job.captureSegment = segment;
    r.job.speech.start = start;
    return r;
}

// Adds the bytes exactly as given, whole lines or parts of them, which is how the tests imitate
// torn writes. A failed open marks the test as failed but returns only from this helper.
void append(const QString &folder, const QByteArray &bytes)
{
    QFile f(QDir(folder).filePath(MeetingSegmentRecord::fileName));
    QVERIFY(f.open(QIODevice::Append));
    f.write(bytes);
}

// One encoded record with its line feed at the end, so chopping a single byte leaves the record
// itself whole.
QByteArray line(const MeetingSegmentRecord &r)
{
    return *r.encodeLine();
}

QStringList ids(const std::vector<Line> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l.id;
    return out;
}

} // namespace

class tst_MeetingLiveTranscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The last record of a key decides: a becomes Done with its text, and d disappears once it is
    // Dropped. Blank text (e) and a Failed record (g) give no line either. Order is by capture
    // segment and then by start: b starts at 0 but in segment 1, so it comes after c, which starts
    // at 48000 in segment 0.
    void linesFromRecords()
    {
        const std::vector<MeetingSegmentRecord> records = {
            record("a", SegStatus::Pending),
            record("b", SegStatus::Done, "  late  \n", MeetingTrack::Microphone, 1, 0),
            record("c", SegStatus::Done, "mic", MeetingTrack::Microphone, 0, 48000),
            record("a", SegStatus::Done, "them first", MeetingTrack::System, 0, 32000),
            record("d", SegStatus::Done, "was done"),
            record("d", SegStatus::Dropped),
            record("e", SegStatus::Done, " \n "),
            record("f", SegStatus::Done, "half", MeetingTrack::System, 0, 24000),
            record("g", SegStatus::Failed, "x"),
        };
        const auto lines = MeetingLiveTranscript::lines(records);
        QCOMPARE(ids(lines), (QStringList{"f", "a", "c", "b"}));
        QCOMPARE(lines[0].seconds, 1.5);
        QVERIFY(!lines[0].isUser);
        QVERIFY(lines[2].isUser);
        QCOMPARE(lines[3].text, QStringLiteral("late"));
    }

    void followsTheGrowingFile()
    {
        QTemporaryDir dir;
        ManualClock clock;
        MeetingLiveTranscript live(clock);
        QSignalSpy changed(&live, &MeetingLiveTranscript::linesChanged);
        append(dir.path(), line(record("m1", SegStatus::Pending)) + line(record("m1", SegStatus::Done, "hello", MeetingTrack::Microphone, 0, 16000)));
        live.start(dir.path());
        // Lines may arrive after start has returned, so the test waits for them instead of
        // checking at once.
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), size_t(1), 10000);
        QCOMPARE(live.lines()[0].text, QStringLiteral("hello"));

        // A half-written line is not read until it is whole; a broken line is skipped.
        const QByteArray next = line(record("s1", SegStatus::Done, "hi there", MeetingTrack::System, 0, 32000));
        // A broken line with its line feed, followed by the first 10 bytes of a good one.
        append(dir.path(), "{broken\n" + next.left(10));
        clock.advance(MeetingLiveTranscript::kPollInterval);
        // Lets the poll meet the half line before the rest is added. Without the wait both parts
        // could be read together and the case would go untested.
        QTest::qWait(50);
        append(dir.path(), next.mid(10));
        clock.advance(MeetingLiveTranscript::kPollInterval);
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), size_t(2), 10000);
        QCOMPARE(live.lines()[1].id, QStringLiteral("s1"));

        // Nothing new: nothing published.
        const int published = changed.count();
        clock.advance(MeetingLiveTranscript::kPollInterval);
        clock.advance(MeetingLiveTranscript::kPollInterval);
        // Gives a signal that should not be sent the time to arrive.
        QTest::qWait(100);
        QCOMPARE(changed.count(), published);

        // A rewritten, shorter file is read again from its start.
        QFile::remove(QDir(dir.path()).filePath(MeetingSegmentRecord::fileName));
        // Only x may remain: lines from the removed file are dropped, not merged with the new
        // ones.
        append(dir.path(), line(record("x", SegStatus::Done, "again")));
        clock.advance(MeetingLiveTranscript::kPollInterval);
        QTRY_COMPARE_WITH_TIMEOUT(ids(live.lines()), QStringList{"x"}, 10000);
    }

    // A line a full disk cut short, with the next record appended to it: that record shows.
    void readsTheRecordAfterATornLine()
    {
        QTemporaryDir dir;
        ManualClock clock;
        MeetingLiveTranscript live(clock);
        // The first 30 bytes of m1 have no line feed, so both records stand on one line of the
        // file and only the second is whole.
        append(dir.path(), line(record("m1", SegStatus::Done, "hello", MeetingTrack::Microphone, 0, 16000)).left(30)
                               + line(record("s1", SegStatus::Done, "hi there", MeetingTrack::System, 0, 32000)));
        live.start(dir.path());
        QTRY_COMPARE_WITH_TIMEOUT(ids(live.lines()), QStringList{"s1"}, 10000);
    }

    void readsTheRecordWrittenOverACutLine_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<QStringList>("beforeTheCut");
        // Three bytes are the line feed and the last two of the record, so m2 cannot be read at
        // all.
        QTest::newRow("torn inside the record") << 3 << QStringList{"m1"};
        // Whole but for its line feed, the record reads while it is in the file, and only then.
        QTest::newRow("only its line feed lost") << 1 << QStringList{"m1", "m2"};
    }

    // A write the disk refused part-way is cut back off the file and the next record takes its
    // place: the reader that saw the cut part reads the file as it now is.
    void readsTheRecordWrittenOverACutLine()
    {
        QFETCH(int, lost);
        QFETCH(QStringList, beforeTheCut);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(MeetingSegmentRecord::fileName);
        append(dir.path(), line(record("m1", SegStatus::Done, "hello", MeetingTrack::Microphone, 0, 16000)));
        // The size with m1 alone, to which the file is cut back below.
        const qint64 whole = QFileInfo(path).size();
        append(dir.path(), line(record("m2", SegStatus::Done, "cut", MeetingTrack::Microphone, 0, 32000)).chopped(lost));
        MeetingLiveTranscriptReader reader(path);
        QCOMPARE(ids(reader.poll()), beforeTheCut);

        // From here m2 is no longer in the file, so the reader has to forget it even where it has
        // already returned it.
        QVERIFY(QFile::resize(path, whole));
        QCOMPARE(ids(reader.poll()), QStringList{"m1"});
        // This record begins at the byte where m2 began. A reader that went on from its old end
        // would miss the beginning.
        append(dir.path(), line(record("s1", SegStatus::Done, "hi there, a longer line", MeetingTrack::System, 0, 48000)));
        QCOMPARE(ids(reader.poll()), (QStringList{"m1", "s1"}));
    }

    // Starting again on the same folder keeps the lines, while another folder clears them at once,
    // before its file has been polled. Stopping ends the reading but leaves the lines in place.
    void startAndStop()
    {
        QTemporaryDir one, two;
        ManualClock clock;
        MeetingLiveTranscript live(clock);
        append(one.path(), line(record("m1", SegStatus::Done, "hello")));
        live.start(one.path());
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), size_t(1), 10000);
        live.start(one.path());
        QCOMPARE(live.lines().size(), size_t(1));
        live.stop();
        QVERIFY(!live.isReading());
        QCOMPARE(live.lines().size(), size_t(1));
        live.start(two.path());
        QVERIFY(live.lines().empty());
        QVERIFY(live.isReading());
    }

    void citesAndAsks()
    {
        QTemporaryDir dir;
        ManualClock clock;
        MeetingLiveTranscript live(clock);
        const QUuid meeting = QUuid::createUuid();
        // There are no sources until a folder has been started.
        QVERIFY(!live.askSources(meeting, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
        // 75.4 s is cut down to 01:15. 3725 s are 1 h, 2 min and 5 s, so the hour appears as
        // 1:02:05; the capture segment of s1 adds nothing to its time.
        append(dir.path(), line(record("m1", SegStatus::Done, "Ship it", MeetingTrack::Microphone, 0, qint64(75.4 * 16000)))
                               + line(record("s1", SegStatus::Done, "Later", MeetingTrack::System, 1, 3725 * 16000)));
        live.start(dir.path());
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), size_t(2), 10000);

        // The meeting id is a random one, so the line is found by its key alone.
        const auto first = live.cite({QUuid::createUuid(), QStringLiteral("m1")});
        QCOMPARE(first->clock, QStringLiteral("01:15"));
        // Quoted as the export quotes in the user's language.
        QCOMPARE(first->preview, QStringLiteral("You: ") + MeetingMarkdownExporter::quoted(QStringLiteral("Ship it"), std::nullopt));
        QVERIFY(!first->meetingTitle);
        QCOMPARE(live.cite({meeting, QStringLiteral("s1")})->clock, QStringLiteral("1:02:05"));
        QVERIFY(live.cite({meeting, QStringLiteral("s1")})->preview.startsWith(QStringLiteral("Them: ")));
        QVERIFY(!live.cite({meeting, QStringLiteral("zz")}));

        // Hides the helper record() for the rest of this method, so records for the file have to
        // be built above this point.
        MeetingRecord record;
        record.id = meeting;
        record.title = QStringLiteral("Budget");
        record.titleSource = MeetingTitleSource::User;
        auto sources = live.askSources(meeting, QDateTime::currentDateTimeUtc(), record, QStringLiteral("Ann"));
        QCOMPARE(sources->meetings.size(), size_t(1));
        QCOMPARE(*sources->meetings[0].title, QStringLiteral("Budget"));
        // The microphone's line gets speaker S0 and the system track's line S1.
        QCOMPARE(sources->meetings[0].lines[0].speaker, QStringLiteral("S0"));
        QCOMPARE(sources->meetings[0].lines[1].speaker, QStringLiteral("S1"));
        QCOMPARE(*sources->userName, QStringLiteral("Ann"));
        QVERIFY(sources->names.isEmpty() && !sources->coverage);
        // The record now belongs to another meeting, so its title must not be taken for this one.
        record.id = QUuid::createUuid();
        sources = live.askSources(meeting, QDateTime::currentDateTimeUtc(), record, std::nullopt);
        QVERIFY(!sources->meetings[0].title);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingLiveTranscript)
#include "tst_MeetingLiveTranscript.moc"
