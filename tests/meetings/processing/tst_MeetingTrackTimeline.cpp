/*
 * Checks how recorded meeting tracks are put on one clock, measured for loudness, turned into
 * timed words and cut into speech jobs. The tests build a capture journal in memory, write the
 * WAV, timing or record files they need to a temporary directory, and compare the results with
 * positions worked out by hand or by a plain sequential calculation. Files have to be written
 * before the call that reads them, and their names must carry the track and four-digit segment
 * index used in the journal. Frame counts are at 16 kHz, so 16000 frames are one second.
 */
#include "audio/PCM16WAVFile.h"
#include "meetings/processing/EchoAnalyzer.h"
#include "meetings/processing/MeetingSegmentList.h"
#include "meetings/processing/MeetingTrackTimeline.h"

#include "ProcessingFixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

// The test tables below hold word lists in a column, and QTest can only store and fetch a column
// type that is known to the meta-type system.
Q_DECLARE_METATYPE(std::vector<qh::MeetingWord>)

namespace {
// Start of the meeting clock in nanoseconds. It is far from zero, so a position that was not made
// relative to the origin would come out 5000 s too late and fail the checks.
constexpr uint64_t kBase = 5'000'000'000'000ULL;
}

// QTest runs the private slots as separate tests; a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. A failing QVERIFY or QCOMPARE returns from
// its slot, so checks on size or validity come before the lines that index or dereference the
// result.
class TestMeetingTrackTimeline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Even a meeting of no length has one level slot, because the slot count is the duration
    // divided by the step, rounded up, plus one: 0 / 0.01 + 1 = 1. Nothing was measured for it, so
    // it stays at the -100 floor. A track without segments has no place on the clock, hence the
    // empty result of meetingSeconds.
    void emptyJournal()
    {
        QTemporaryDir dir;
        const MeetingTrackTimeline t(captureJournal({}), dir.path());
        QCOMPARE(t.originNanos(), uint64_t(0));
        QCOMPARE(t.duration(), 0.0);
        QCOMPARE(t.levels(MeetingTrack::Microphone, dir.path(), 0.01), std::vector<float>{-100.0f});
        QVERIFY(!t.meetingSeconds(MeetingTrack::System, 1));
    }

    void placesSegmentsOnOneClock()
    {
        QTemporaryDir dir;
        // Microphone 0 has anchors from kBase; microphone 1 has nothing and follows it; the system
        // track only knows its start, 2 s later.
        QVERIFY(writeTiming(dir.filePath(QStringLiteral("microphone-0000.timing")), {{0, kBase}, {16000, kBase + 1'000'000'000}}));
        // Microphone 0 lasts 32000 / 16000 = 2 s, so microphone 1, which has neither anchors nor a
        // start, begins at 2.0 s and ends at 3.0 s. System 0 begins at 2.0 s from its own start
        // time and also ends at 3.0 s, which makes the duration 3.0 and not the sum of the
        // segments.
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 32000),
                                                     journalSegment(MeetingTrack::Microphone, 1, 16000),
                                                     journalSegment(MeetingTrack::System, 0, 16000, kBase + 2'000'000'000),
                                                     journalSegment(MeetingTrack::System, 1, 0)}),
                                     dir.path());
        QCOMPARE(t.originNanos(), kBase);
        QCOMPARE(t.segment(MeetingTrack::Microphone, 1)->startSeconds, 2.0);
        QVERIFY(std::abs(t.segment(MeetingTrack::System, 0)->startSeconds - 2.0) < 1e-9);
        QCOMPARE(t.duration(), 3.0);
        // The empty segment is kept but not listed for its track.
        QCOMPARE(t.segments().size(), size_t(4));
        QCOMPARE(t.segments(MeetingTrack::System).size(), size_t(1));
        // Position 2.5 s lies past the 2 s of segment 0, so it is 0.5 s into segment 1, which
        // starts at 2.0 s. Positions outside the track are clamped to its ends, 3.0 and 0.0,
        // instead of being refused.
        QCOMPARE(*t.meetingSeconds(MeetingTrack::Microphone, 2.5), 2.5);
        QCOMPARE(*t.meetingSeconds(MeetingTrack::Microphone, 99), 3.0);
        QCOMPARE(*t.meetingSeconds(MeetingTrack::Microphone, -4), 0.0);
    }

    void levelsKeepTheLouderOfOverlappingSegments()
    {
        QTemporaryDir dir;
        std::vector<float> quiet(16000, 0.0f), loud(16000, 0.0f);
        for (size_t i = 0; i < 16000; ++i) {
            // The RMS of a sine is its amplitude divided by the square root of two: about -43 dB
            // for 0.01 and about -9 dB for 0.5. The limits of -35 and -12 below leave room on both
            // sides.
            quiet[i] = float(0.01 * std::sin(2 * M_PI * 500 * double(i) / 16000));
            loud[i] = float(0.5 * std::sin(2 * M_PI * 500 * double(i) / 16000));
        }
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), quiet));
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0001.wav")), loud));
        // The second segment starts 0.5 s after the first, so both play from 0.5 s to 1.0 s and
        // the meeting lasts 1.5 s.
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 16000, kBase),
                                                     journalSegment(MeetingTrack::Microphone, 1, 16000, kBase + 500'000'000)}),
                                     dir.path());
        // With 0.01 s steps, 1.5 s gives 150 slots plus one. Slot 20 is at 0.2 s, where only the
        // quiet segment plays; slot 70 is at 0.7 s, inside the overlap; slot 150 is the end
        // itself, which no audio reaches, so it keeps the floor.
        const auto levels = t.levels(MeetingTrack::Microphone, dir.path(), 0.01);
        QCOMPARE(levels.size(), size_t(151));
        QVERIFY(levels[20] < -35);
        QVERIFY(levels[70] > -12); // the loud segment wins where both play
        QCOMPARE(levels[150], -100.0f);
    }

    // Segments longer than one chunk are measured chunk by chunk, the band filter starting afresh
    // at each chunk: every chunk's levels land at their own place, the louder segment wins where
    // two overlap, however the chunks were spread over threads.
    void levelsOfLongSegmentsAreEachChunksOwnAtItsPlace()
    {
        QTemporaryDir dir;
        constexpr int64_t chunk = MeetingTrackTimeline::kLevelChunkFrames;
        // 2.5 chunks of speech-like sound whose loudness changes every second, and a second,
        // louder segment of 1.2 chunks starting 100 s in, over the first one's second and third
        // chunks.
        std::vector<float> first = speechLike(double(chunk) * 2.5 / kRate, 7, 0.05);
        // The gain climbs from 1 to 7 in one-second steps and wraps, so a chunk whose levels were
        // written at the wrong time would not match the expected ones.
        for (size_t i = 0; i < first.size(); ++i)
            first[i] *= float(1 + (i / kRate) % 7);
        std::vector<float> second = speechLike(double(chunk) * 1.2 / kRate, 11, 0.4);
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), first));
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0001.wav")), second));
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::Microphone, 0, int64_t(first.size()), kBase),
                                                     journalSegment(MeetingTrack::Microphone, 1, int64_t(second.size()),
                                                                    kBase + 100'000'000'000ULL)}),
                                     dir.path());
        // Same layout as the result of levels: one slot per 0.01 s plus one, all at the floor
        // until a measured level replaces it.
        std::vector<float> expected(size_t(std::ceil(t.duration() / 0.01)) + 1, -100.0f);
        // The reference is built on one thread, one segment and chunk after the other. Taking the
        // maximum makes the result independent of that order, which is why it can be compared with
        // a threaded run.
        for (const auto &[index, samples] : {std::pair{int64_t(0), &first}, std::pair{int64_t(1), &second}}) {
            const auto *segment = t.segment(MeetingTrack::Microphone, index);
            const QString path = MeetingTrackTimeline::wavPath(dir.path(), MeetingTrack::Microphone, index);
            // Chunks are counted from the start of each file, not from the meeting's, and the last
            // one is cut short at the end of the samples. The boundaries matter because the filter
            // starts afresh at each of them; other boundaries would change the levels just after
            // them.
            for (int64_t start = 0; start < int64_t(samples->size()); start += chunk) {
                // As the file holds them: 16-bit samples.
                const auto piece = *PCM16WAVFile::readSamples(path, start, std::min<int64_t>(start + chunk, int64_t(samples->size())));
                const auto levels = EchoAnalyzer::frameLevels(piece, kRate, 0.01);
                for (size_t j = 0; j < levels.size(); ++j) {
                    // A level covers 160 frames, 0.01 s at 16 kHz. Level 3 of the second segment's
                    // first chunk is at frame 480, so 0.03 s into a segment starting at 100 s,
                    // which is slot 10003. Rounding to the nearest slot is needed because the
                    // division can land just below the whole number, and truncating would then
                    // pick slot 10002.
                    const long slot = std::lround(segment->seconds(start + int64_t(j) * 160) / 0.01);
                    expected[size_t(slot)] = std::max(expected[size_t(slot)], levels[j]);
                }
            }
        }
        const auto levels = t.levels(MeetingTrack::Microphone, dir.path(), 0.01);
        QCOMPARE(levels.size(), expected.size());
        // The levels must be equal to the last bit, while QCOMPARE on two floats allows a small
        // difference. The loop also names the first slot that differs.
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i] != expected[i])
                QFAIL(qPrintable(QStringLiteral("slot %1: %2 against %3").arg(i).arg(levels[i]).arg(expected[i])));
    }

    // Word times inside a record count from the start of that record's audio, not from the
    // meeting. Record b starts at frame 32000, so its "shared" at 0.05 s is at 2.05 s, the same
    // moment as in record a.
    void timedWordsDropOverlapDuplicatesAndInventTimes()
    {
        QTemporaryDir dir;
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 480000, kBase),
                                                     journalSegment(MeetingTrack::System, 0, 480000, kBase)}),
                                     dir.path());
        // Two microphone records overlap between 2.0 s and 2.4 s; both heard "shared".
        auto a = doneRecord(MeetingTrack::Microphone, 0, 0, 38400, QStringLiteral("one shared"),
                            {{QStringLiteral(" one"), 0.5, 0.8, 0.9f}, {QStringLiteral(" shared"), 2.05, 2.15, 0.9f}});
        // The speech end decides who keeps the shared word. Its middle is at 2.10 s, before 2.25
        // s, so record a keeps its copy and the one from b is dropped.
        a.job.speech.speechEnd = 36000; // 2.25 s
        auto b = doneRecord(MeetingTrack::Microphone, 0, 32000, 64000, QStringLiteral("shared two"),
                            {{QStringLiteral(" shared"), 0.05, 0.15, 0.9f}, {QStringLiteral(" two"), 1.0, 1.2, 0.9f}});
        // Text only: two words over 1.0 s of speech starting 0.2 s into the audio.
        auto c = doneRecord(MeetingTrack::System, 0, 160000, 179200, QStringLiteral("hello there"));
        // The speech runs from 10.2 s to 11.2 s, so two words get 0.5 s each and last 0.9 of that:
        // "hello" from 10.2 to 10.65 and "there" from 10.7. Spreading over the whole audio from
        // 10.0 s would put both too early.
        c.job.speech.speechStart = 163200;
        c.job.speech.speechEnd = 179200;
        // None of the next three records may yield words: one is not done, one has a text of only
        // spaces and tabs, and one belongs to capture segment 7, which the journal does not have
        // and which therefore has no place on the clock.
        auto pending = doneRecord(MeetingTrack::System, 0, 300000, 320000, QStringLiteral("never"), {}, MeetingSegmentRecord::Status::Pending);
        auto blank = doneRecord(MeetingTrack::System, 0, 400000, 420000, QStringLiteral("  \t"));
        auto unknownSegment = doneRecord(MeetingTrack::System, 7, 0, 16000, QStringLiteral("lost"));
        const auto words = t.timedWords({a, b, c, pending, blank, unknownSegment});
        QStringList texts;
        for (const auto &w : words)
            texts << w.text;
        // Words made from a plain text get a leading space, the same form as the words that came
        // with times.
        QCOMPARE(texts, QStringList({QStringLiteral(" one"), QStringLiteral(" shared"), QStringLiteral(" two"),
                                     QStringLiteral(" hello"), QStringLiteral(" there")}));
        QCOMPARE(words[1].segmentKey, a.key);
        QVERIFY(std::abs(words[3].start - 10.2) < 1e-6);
        QVERIFY(std::abs(words[3].end - 10.65) < 1e-6);
        QVERIFY(std::abs(words[4].start - 10.7) < 1e-6);
        // The times of such a word are spread evenly and not measured, so it carries no
        // probability.
        QVERIFY(!words[3].probability);
    }

    // A word both records of an overlap heard is kept once, by the record whose own speech its
    // middle falls in: the earlier one up to that record's speech end, the later one after it.
    void anOverlapWordIsKeptByOneRecord_data()
    {
        // The shared word lasts 0.08 s, so its middle is 0.04 s after the start: 2.09 s lies
        // before the speech end at 2.25 s, and 2.34 s lies after it.
        QTest::addColumn<double>("startInEarlier");
        QTest::addColumn<bool>("fromLater");
        // The earlier record's speech ends at 2.25 s; the later record's audio starts at 2.0 s.
        QTest::newRow("middle before the earlier speech end") << 2.05 << false;
        QTest::newRow("middle after the earlier speech end") << 2.30 << true;
    }
    void anOverlapWordIsKeptByOneRecord()
    {
        QFETCH(double, startInEarlier);
        QFETCH(bool, fromLater);
        QTemporaryDir dir;
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 480000, kBase)}), dir.path());
        auto a = doneRecord(MeetingTrack::Microphone, 0, 0, 38400, QStringLiteral("one shared"),
                            {{QStringLiteral(" one"), 0.5, 0.8, 0.9f}, {QStringLiteral(" shared"), startInEarlier, startInEarlier + 0.08, 0.9f}});
        a.job.speech.speechEnd = 36000;
        // The later record starts 32000 frames, 2.0 s, after the earlier one. Subtracting that
        // makes both copies name the same moment: 2.30 s in the earlier record is 0.30 s in the
        // later.
        const double startInLater = startInEarlier - 2.0;
        auto b = doneRecord(MeetingTrack::Microphone, 0, 32000, 64000, QStringLiteral("shared two"),
                            {{QStringLiteral(" shared"), startInLater, startInLater + 0.08, 0.9f}, {QStringLiteral(" two"), 1.0, 1.2, 0.9f}});
        const auto words = t.timedWords({a, b});
        QStringList texts;
        for (const auto &w : words)
            texts << w.text;
        // The texts are the same in both rows; only the key shows which record's copy was kept.
        QCOMPARE(texts, QStringList({QStringLiteral(" one"), QStringLiteral(" shared"), QStringLiteral(" two")}));
        QCOMPARE(words[1].segmentKey, fromLater ? b.key : a.key);
    }

    // Only spaces and tabs make a text empty; any white space parts the words of a text alone.
    void wordsOfTextsWithOtherWhiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<MeetingWord>>("words");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ideographic space") << QStringLiteral(u"\u4e00\u3000\u4e8c") << std::vector<MeetingWord>{}
                                           << QStringList({QStringLiteral(u" \u4e00"), QStringLiteral(u" \u4e8c")});
        QTest::newRow("no-break space") << QStringLiteral(u"one\u00a0two") << std::vector<MeetingWord>{}
                                        << QStringList({QStringLiteral(" one"), QStringLiteral(" two")});
        // A line break does not make the text empty, so the word list is used. In the next row the
        // text counts as empty, and its word list is dropped with it.
        QTest::newRow("line break beside a word list") << QStringLiteral("\n")
                                                       << std::vector<MeetingWord>{{QStringLiteral(" yes"), 0.1, 0.3, 0.9f}}
                                                       << QStringList({QStringLiteral(" yes")});
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t ") << std::vector<MeetingWord>{{QStringLiteral(" no"), 0.1, 0.3, 0.9f}}
                                         << QStringList();
    }
    void wordsOfTextsWithOtherWhiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<MeetingWord>, words);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::System, 0, 48000, kBase)}), dir.path());
        QStringList texts;
        for (const auto &w : t.timedWords({doneRecord(MeetingTrack::System, 0, 0, 16000, text, words)}))
            texts << w.text;
        QCOMPARE(texts, expected);
    }

    // A text alone over speech too short for its words still gives each word a 0.05 s slot, the
    // word lasting 0.9 of it.
    void shortSpeechGivesWordsTheSmallestSlot()
    {
        QTemporaryDir dir;
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::System, 0, 48000, kBase)}), dir.path());
        // The audio is 160 frames, 0.01 s, starting at 1.0 s. An even share would be about 0.003 s
        // a word, so the 0.05 s minimum applies: the words start at 1.00, 1.05 and 1.10 s and last
        // 0.045 s, running on past the end of the speech.
        auto r = doneRecord(MeetingTrack::System, 0, 16000, 16160, QStringLiteral("a b c"));
        const auto words = t.timedWords({r});
        QCOMPARE(words.size(), size_t(3));
        for (size_t j = 0; j < words.size(); ++j) {
            QVERIFY2(std::abs(words[j].start - (1.0 + 0.05 * double(j))) < 1e-4, qPrintable(QString::number(words[j].start)));
            QVERIFY2(std::abs(words[j].end - words[j].start - 0.045) < 1e-4, qPrintable(QString::number(words[j].end)));
        }
    }

    void wordsAtTheSameTimeComeMicrophoneFirst()
    {
        QTemporaryDir dir;
        const MeetingTrackTimeline t(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 48000, kBase),
                                                     journalSegment(MeetingTrack::System, 0, 48000, kBase)}),
                                     dir.path());
        // The system record is passed first, so keeping the input order for equal times would fail
        // the test.
        const auto words = t.timedWords({doneRecord(MeetingTrack::System, 0, 0, 16000, QStringLiteral("sys"), {{QStringLiteral(" sys"), 0.1, 0.2, {}}}),
                                         doneRecord(MeetingTrack::Microphone, 0, 0, 16000, QStringLiteral("mic"), {{QStringLiteral(" mic"), 0.1, 0.2, {}}})});
        QCOMPARE(words.size(), size_t(2));
        QCOMPARE(words[0].track, MeetingTrack::Microphone);
    }

    // The file holds three lines for two keys, the pending one being written again later as done.
    // A reader that kept the first line would report work that is finished as still pending. The
    // system record comes out first although the other key was written before it. A directory that
    // does not exist gives an empty list.
    void segmentListKeepsTheLastLineOfAKey()
    {
        QTemporaryDir dir;
        auto pending = doneRecord(MeetingTrack::Microphone, 0, 16000, 48000, QString(), {}, MeetingSegmentRecord::Status::Pending);
        auto done = doneRecord(MeetingTrack::Microphone, 0, 16000, 48000, QStringLiteral("done now"));
        auto early = doneRecord(MeetingTrack::System, 0, 0, 8000, QStringLiteral("first"));
        QVERIFY(writeRecords(dir.path(), {pending, early, done}));
        const auto records = MeetingSegmentList::loadRecords(dir.path());
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0].key, early.key);
        QCOMPARE(records[1].status, MeetingSegmentRecord::Status::Done);
        QVERIFY(MeetingSegmentList::loadRecords(dir.filePath(QStringLiteral("nowhere"))).empty());
    }

    void missingJobsByKeyAndOverlap_data()
    {
        QTest::addColumn<int64_t>("knownStart");
        QTest::addColumn<int64_t>("knownEnd");
        QTest::addColumn<int>("knownSegment");
        QTest::addColumn<bool>("missing");
        // The job covers frames 1000 to 2000. This record overlaps it by 500 frames, the same half
        // that is not enough in the next row, so it is the matching key alone that makes the job
        // known.
        QTest::newRow("same key, even failed") << int64_t(1000) << int64_t(1500) << 0 << false;
        // An overlap of 500 of the job's 1000 frames still leaves the job missing; with the 510
        // frames of the next row it counts as known.
        QTest::newRow("exactly half") << int64_t(1500) << int64_t(3000) << 0 << true;
        QTest::newRow("more than half") << int64_t(1490) << int64_t(3000) << 0 << false;
        // The frames match exactly, but frame numbers count within one capture segment, so equal
        // ranges in different segments are different audio.
        QTest::newRow("another capture segment") << int64_t(1000) << int64_t(2000) << 1 << true;
    }
    void missingJobsByKeyAndOverlap()
    {
        QFETCH(int64_t, knownStart);
        QFETCH(int64_t, knownEnd);
        QFETCH(int, knownSegment);
        QFETCH(bool, missing);
        // The known record has failed in all rows, so the rows expecting no missing job also show
        // that a failed attempt is not handed out again.
        auto known = doneRecord(MeetingTrack::Microphone, knownSegment, knownStart, knownEnd, QString(), {}, MeetingSegmentRecord::Status::Failed);
        MeetingSegmentJob job;
        job.track = MeetingTrack::Microphone;
        job.captureSegment = 0;
        job.speech.start = 1000;
        job.speech.end = 2000;
        QCOMPARE(MeetingSegmentList::missingJobs({job}, {known}).size(), size_t(missing ? 1 : 0));
    }

    void recordedCaptureIsSegmentedAgain()
    {
        QTemporaryDir dir;
        // Two seconds of silence, four of speech, two of silence; a second capture segment whose
        // file is missing is skipped, and one with no frames is never opened.
        std::vector<float> samples(size_t(2 * kRate), 0.0f);
        const auto speech = speechLike(4, 1, 0.4);
        samples.insert(samples.end(), speech.begin(), speech.end());
        samples.resize(samples.size() + size_t(2 * kRate), 0.0f);
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), samples));
        auto journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, int64_t(samples.size())),
                                       journalSegment(MeetingTrack::Microphone, 1, 32000),
                                       journalSegment(MeetingTrack::System, 0, 0)});
        // A dictation masked the last two seconds of speech.
        MeetingCaptureJournal::Mask mask;
        mask.track = MeetingTrack::Microphone;
        mask.segment = 0;
        // Only the first masked frame is set. Speech lies at 2 s to 6 s, so the mask begins in the
        // middle of it, and the job has to end near 4 s.
        mask.startFrame = 4 * kRate;
        journal.masks.push_back(mask);
        // No detector factory is passed here, and the job still has to carry a vadMean. The
        // missing file of microphone segment 1 must not turn the whole result into a failure.
        const auto jobs = MeetingSegmentList::segmentRecordedCapture(dir.path(), journal, {});
        QVERIFY(jobs);
        QCOMPARE(jobs->size(), size_t(1));
        const auto &job = jobs->front();
        QCOMPARE(job.captureSegment, int64_t(0));
        // The limits allow for a detector that works in steps: speech may begin up to 512 frames
        // (32 ms) early or just under half a second late, and may run at most 512 frames into the
        // mask.
        QVERIFY(job.speech.speechStart >= 2 * kRate - 512 && job.speech.speechStart < int64_t(2.5 * kRate));
        QVERIFY(job.speech.speechEnd <= 4 * kRate + 512);
        QVERIFY(job.vadMean.has_value());
    }

    void eachJobIsHandedOutOnceItsAudioIsRead()
    {
        // A 24 s file with speech at 1-4 s and 14-17 s, then a short one: the first job comes out
        // after the first 10 s read, before the rest of the audio goes through voice activity.
        QTemporaryDir dir;
        std::vector<float> first(size_t(kRate), 0.0f);
        // Each pass appends 3 s of speech and then pads with silence to a fixed length, 14 s and
        // then 24 s, so the second burst starts exactly at 14 s.
        for (int burst = 0; burst < 2; ++burst) {
            const auto speech = speechLike(3, 1, 0.4);
            first.insert(first.end(), speech.begin(), speech.end());
            first.resize(size_t((burst == 0 ? 14 : 24) * kRate), 0.0f);
        }
        std::vector<float> second(size_t(kRate), 0.0f);
        const auto speech = speechLike(3, 1, 0.4);
        second.insert(second.end(), speech.begin(), speech.end());
        second.resize(size_t(6 * kRate), 0.0f);
        QVERIFY(writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), first));
        QVERIFY(writeWav(dir.filePath(QStringLiteral("system-0000.wav")), second));
        const auto journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, int64_t(first.size())),
                                             journalSegment(MeetingTrack::System, 0, int64_t(second.size()))});

        // Forwards to the real energy detector and counts the calls of analyze, which come once
        // per block of audio read. The count thus tells how far the reading had got when a job was
        // handed out.
        struct CountingVAD final : StreamingVAD {
            explicit CountingVAD(int &reads) : reads(reads) {}
            std::vector<VADFrame> analyze(const float *samples, size_t count) override
            {
                ++reads;
                return inner.analyze(samples, count);
            }
            std::vector<VADFrame> finish() override { return inner.finish(); }
            EnergyStreamingVAD inner;
            // A reference to the test's own counter, so the count goes on across the detectors
            // that the factory makes. The counter has to outlive them.
            int &reads;
        };
        int reads = 0;
        std::vector<MeetingSegmentJob> found;
        std::vector<int> readsAtFound;
        // The second callback runs while the segmentation is still going on, so it records the
        // count at that moment; reading it after the call would give the final total for all jobs.
        const auto jobs = MeetingSegmentList::segmentRecordedCapture(
            dir.path(), journal, [&] { return std::make_unique<CountingVAD>(reads); },
            [&](const MeetingSegmentJob &job) {
                found.push_back(job);
                readsAtFound.push_back(reads);
            });
        QVERIFY(jobs);
        QCOMPARE(jobs->size(), size_t(3));
        QCOMPARE(found, *jobs); // the same jobs, in the same order, the vadMean included
        // The segmenter holds a closed segment through the silence after it (its padding), so the
        // second comes out with the third read.
        QCOMPARE(readsAtFound, (std::vector<int>{1, 3, 4}));
        QCOMPARE(found[2].track, MeetingTrack::System);
    }
};

// The tests need no window system, so this main creates only a core application. The class with
// Q_OBJECT is declared in a .cpp, which is why the code moc generates for it is included below.
QTEST_GUILESS_MAIN(TestMeetingTrackTimeline)
#include "tst_MeetingTrackTimeline.moc"
