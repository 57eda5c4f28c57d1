/*
 * Runs the meeting transcription queue against scripted engines, with real WAV and record files in
 * a temporary directory. Rig holds that directory, the microphone audio and the state its fake
 * engines share, so a test can script answers beforehand and read the calls afterwards. A queue
 * test enqueues jobs, ends the input, waits for drain() and compares the queue's records with what
 * the engine saw. Where a call must be caught in progress, a promise in the shared gate holds it
 * until the test finishes that promise. The first tests need no queue: they pin the record lines,
 * the level measure and the voice activity log.
 */
#include "meetings/capture/MeetingWAVWriter.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "meetings/capture/live/MeetingVADLog.h"
#include "speech/WhisperContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <deque>

#include <sys/resource.h>

using namespace qh;
using Status_ = MeetingSegmentRecord::Status;

namespace {

// A file that can't be opened reads as empty bytes, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An engine whose answers are scripted; `hold()` makes the next calls wait until `release()`.
class FakeEngine final : public MeetingASREngine {
public:
    // Lives apart from the engine, since the queue makes engines through a factory and lets them
    // go while the counts must last. Apart from the two atomics nothing here is synchronised, so
    // engine calls and test code have to run on one thread.
    struct Shared {
        // Counts transcribe() only; a joined window shows up in windowParts instead.
        int calls = 0;
        // Each call that passes the gate without an abort takes one entry from the front. An
        // aborted call takes none, windows never look here, and with the list empty every call
        // succeeds.
        std::deque<bool> failures; // true: fail that call
        // Null lets calls straight through. A call waits on the promise it found when it arrived,
        // so putting another gate here doesn't release it; only finishing the old promise does.
        std::shared_ptr<QPromise<void>> gate;
        WhisperAbortFlagPtr lastFlag;
        QString text = QStringLiteral(" the quarterly numbers look good");
        bool joins = false;                 // answers windows of segments
        std::vector<QStringList> joinAsked; // the languages of each policy asked whether to join
        std::vector<size_t> windowParts;   // parts of each window asked for
        std::vector<int64_t> windowSamples; // and its length
        std::atomic<int> made{0};           // engines made, and those still alive
        std::atomic<int> alive{0};
        int most = 1;                       // calls it may make at once
        std::vector<int> runsSet;           // what the queue said it makes at once, per call
        // A length stands for a call's identity here, so a test that needs to tell calls apart
        // must give them segments of different lengths.
        std::vector<size_t> inFlight;       // the lengths of the calls going now
        std::vector<size_t> lengths;        // the length of every call, in order
        size_t mostInFlight = 0;
        // Means "two calls of one track at once" only in a test that gives each track a segment
        // length of its own, as twoTracksAtOnce() does.
        bool sameLengthAtOnce = false;      // two calls of one length went at once
    };
    explicit FakeEngine(std::shared_ptr<Shared> shared) : m(std::move(shared))
    {
        ++m->made;
        ++m->alive;
    }
    ~FakeEngine() override { --m->alive; }
    // Waits at the gate, if one is set: false when the run was aborted meanwhile.
    static QCoro::Task<bool> passGate(std::shared_ptr<Shared> m, WhisperAbortFlagPtr abort)
    {
        // Stored before the wait, so a test can look at the flag while the call is still held at
        // the gate.
        m->lastFlag = abort;
        if (m->gate) {
            // The future is taken before suspending, because the test may replace or reset the
            // gate while this call waits.
            QFuture<void> wait = m->gate->future();
            co_await wait;
        }
        // Read after the wait, so an abort raised while the call was held counts. A call without a
        // flag can't be aborted.
        co_return !(abort && abort->isAborted());
    }
    QString identifier() const override { return QStringLiteral("fake:engine"); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy, double,
                                                      WhisperAbortFlagPtr abort) override
    {
        // A local copy of the pointer, held in the coroutine's frame: the state stays alive across
        // the wait below, and nothing after it has to go through the engine object.
        auto m = this->m;
        ++m->calls;
        const size_t length = samples.size();
        m->lengths.push_back(length);
        // Has to come before this call adds its own length, or every call would match itself.
        if (std::find(m->inFlight.begin(), m->inFlight.end(), length) != m->inFlight.end())
            m->sameLengthAtOnce = true;
        m->inFlight.push_back(length);
        m->mostInFlight = std::max(m->mostInFlight, m->inFlight.size());
        auto passing = passGate(m, abort);
        const bool passed = co_await passing;
        // Done before the abort check, so an interrupted call leaves the list as well; otherwise a
        // test waiting for inFlight to empty after a pause would never see it. Only one entry of
        // this length is removed.
        m->inFlight.erase(std::find(m->inFlight.begin(), m->inFlight.end(), length));
        if (!passed)
            co_return meetingTranscriptionAborted();
        if (!m->failures.empty()) {
            const bool fail = m->failures.front();
            m->failures.pop_front();
            if (fail)
                co_return Error{QStringLiteral("fake_failed"), QStringLiteral("The fake engine failed."), {}};
        }
        MeetingSegmentASR r;
        // No samples give an empty text; the default text otherwise counts as five words, which
        // the word totals in the tests build on.
        r.text = samples.empty() ? QString() : m->text;
        r.language = QStringLiteral("en");
        r.languageProbability = 0.9f;
        r.languageSource = QStringLiteral("detected");
        r.meanTokenProbability = 0.8f;
        co_return r;
    }
    int maxConcurrentRuns() const override { return m->most; }
    void setConcurrentRuns(int runs) override { m->runsSet.push_back(runs); }
    bool joinsSpeech(const MeetingLanguagePolicy &policy) const override
    {
        // The method is const but the state behind the pointer is not, so the question can be
        // recorded here.
        m->joinAsked.push_back(policy.candidates());
        return m->joins;
    }
    // Part i hears " part<i>" from 0.1 s to 0.3 s of its own audio.
    QCoro::Task<Result<std::vector<MeetingSegmentASR>>> transcribeWindow(MeetingSpeechWindow window, std::vector<float> samples,
                                                                         MeetingLanguagePolicy, double, WhisperAbortFlagPtr abort) override
    {
        auto m = this->m;
        // Recorded before the gate, so a test can wait for this entry to know that a window is in
        // progress.
        m->windowParts.push_back(window.parts().size());
        m->windowSamples.push_back(int64_t(samples.size()));
        auto passing = passGate(m, abort);
        if (!co_await passing)
            co_return meetingTranscriptionAborted();
        std::vector<MeetingSegmentASR> results;
        for (size_t i = 0; i < window.parts().size(); ++i) {
            // One result per part, in the window's order. The number in the text is the part's
            // position there, which lets a test see which segment received which answer.
            MeetingSegmentASR r;
            r.text = QStringLiteral(" part%1").arg(i);
            r.words = {{r.text, 0.1, 0.3, 0.9f}};
            r.language = QStringLiteral("en");
            r.languageProbability = 0.9f;
            r.languageSource = QStringLiteral("detected");
            r.meanTokenProbability = 0.8f;
            results.push_back(r);
        }
        co_return results;
    }

private:
    std::shared_ptr<Shared> m;
};

// The directory is declared first and so destroyed last: the WAV writer is gone before its folder
// is removed.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<FakeEngine::Shared> engine = std::make_shared<FakeEngine::Shared>();
    std::unique_ptr<MeetingWAVWriter> wav;

    // Three seconds are 48000 samples, enough for the jobs up to sample 48000 that most tests use.
    // Tests with later segments append more first.
    Rig()
    {
        auto made = MeetingWAVWriter::create(dir.filePath(QStringLiteral("microphone-0001.wav")), 0, 60);
        wav = std::move(made.value());
        appendSeconds(3);
    }
    // Appends a sine at 16000 samples a second, starting again at phase zero on each call. At the
    // default amplitude its RMS is 0.3 / sqrt(2), about 0.21 or -13.5 dB, which lies in the range
    // the level checks accept. A failed append marks the test as failed but returns only from this
    // helper.
    void appendSeconds(double seconds, float amplitude = 0.3f)
    {
        std::vector<float> tone(size_t(seconds * 16000));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = amplitude * float(std::sin(double(i) * 0.2));
        QVERIFY(wav->append(tone.data(), tone.size()));
    }
    // Each call makes a new queue over the same directory and the same engine state. A second
    // queue can therefore restore what the first one wrote, and the counts run on across both.
    std::unique_ptr<MeetingTranscriptionQueue> queue(const QStringList &languages = {QStringLiteral("en")})
    {
        // The factory captures this copy rather than the rig, so it holds the engine state by
        // itself.
        auto shared = engine;
        auto q = std::make_unique<MeetingTranscriptionQueue>(
            dir.path(),
            [shared]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
                // A fresh engine on every call, so `made` tells how often the queue loaded its
                // model.
                co_return std::shared_ptr<MeetingASREngine>(std::make_shared<FakeEngine>(shared));
            },
            languages);
        // A short wait for audio that isn't in the file yet: drain() has to sit through it for the
        // segment in waitsForAudioStillBeingWritten() whose samples never come.
        q->setSampleWait(10, std::chrono::milliseconds(20));
        return q;
    }
    QString recordsPath() const { return dir.filePath(QStringLiteral("segments.ndjson")); }
};

// A multilingual model in miniature: loud audio is detected as German, quiet as English (by the
// mean magnitude of whatever it is given), and a run answers one word of the language it was
// told to decode in.
class LoudIsGermanWhisper final : public WhisperContextServing {
public:
    std::vector<size_t> runLengths; // the samples of every run, in order

    QCoro::Task<WhisperRun> run(SampleBuffer samples, std::optional<QString> language, std::optional<WhisperDecodingOptions>,
                                WhisperAbortFlagPtr) override
    {
        runLengths.push_back(samples->size());
        const QString code = language.value_or(QStringLiteral("en"));
        const QByteArray word = code == QLatin1String("de") ? QByteArray(" hallo") : QByteArray(" hello");
        WhisperTextSegment segment;
        // The one segment spans all the audio given: 96000 samples end at 6 s.
        segment.end = double(samples->size()) / 16000.0;
        segment.tokens = {WhisperTimedToken{word, 0.1, 0.4, 0.9f, -0.1f}};
        segment.text = QString::fromUtf8(word);
        WhisperRun r;
        r.status = WhisperRun::Status::Succeeded;
        r.segments = {segment};
        r.languageCode = code;
        co_return r;
    }
    QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer samples) override
    {
        double sum = 0;
        for (const float x : *samples)
            sum += std::abs(x);
        // The mean magnitude of a sine is 2/pi of its amplitude: 0.3 gives about 0.19 and 0.8
        // about 0.51, either side of 0.35. The mean runs over the whole buffer, so 6 s of quiet
        // joined to 4 s of loud comes to about 0.32 and would pass for English. The empty check
        // avoids a division by zero.
        const bool loud = !samples->empty() && sum / double(samples->size()) > 0.35;
        co_return loud ? LanguageProbabilities{{QStringLiteral("de"), 0.95f}, {QStringLiteral("en"), 0.03f}}
                       : LanguageProbabilities{{QStringLiteral("en"), 0.97f}, {QStringLiteral("de"), 0.02f}};
    }
    QCoro::Task<void> releaseModel() override { co_return; }
};

// A job in capture segment 1 whose speech begins 1600 samples (0.1 s) after its start and ends as
// long before its end: job(0, 16000) has speech from 1600 to 14400. A segment shorter than 3200
// samples would put the speech's end before its start. The key comes from track, capture segment
// and start, here "microphone-0001@0".
MeetingSegmentJob job(int64_t start, int64_t end, MeetingTrack track = MeetingTrack::Microphone)
{
    return MeetingSegmentJob{track, 1, {start, end, start + 1600, end - 1600, MeetingSpeechSegment::CutReason::Silence, 0.9f}, 0.8f};
}

// A key the queue doesn't hold gives a default record, which is pending with no attempts. A check
// for just those values therefore says something only when the key is known to be queued.
MeetingSegmentRecord recordOf(const MeetingTranscriptionQueue &q, const QString &key)
{
    for (const auto &r : q.orderedRecords()) {
        if (r.key == key)
            return r;
    }
    return {};
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for its namesake. Every test builds its own directory, so they share nothing but the
// process: the file size limit and signal handler that two of them change must be put back.
class tst_MeetingTranscriptionQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the line byte for byte, as records already on disk have to stay readable: keys in
    // alphabetical order, slashes escaped, fields without a value left out and one line feed at
    // the end.
    void recordLineBytes()
    {
        MeetingSegmentRecord r;
        r.key = QStringLiteral("microphone-0002@48000");
        r.job = MeetingSegmentJob{MeetingTrack::Microphone, 2, {48000, 80000, 51200, 76800, MeetingSpeechSegment::CutReason::Silence, 0.9f}, 0.1f};
        r.status = Status_::Done;
        r.attempts = 1;
        r.engine = QStringLiteral("whisper:ggml-base.en");
        r.text = QStringLiteral(" 1/2 done");
        r.words = std::vector<MeetingWord>{{QStringLiteral(" 1/2"), 0.5, 0.75, 0.3f}, {QStringLiteral(" done"), 1, 1.25, std::nullopt}};
        r.levelP90 = -23.5f;
        r.milliseconds = 412;
        // Floats are expected in their short form, 0.9 rather than 0.8999999761581421, and whole
        // numbers without a decimal point, as in "start":1.
        const QByteArray expected =
            R"({"attempts":1,"engine":"whisper:ggml-base.en","job":{"captureSegment":2,"speech":{"cutReason":"silence","end":80000,)"
            R"("maxProbability":0.9,"speech End":0,"speechStart":51200,"start":48000},"track":"microphone","vadMean":0.1},)"
            R"("key":"microphone-0002@48000","levelP90":-23.5,"milliseconds":412,"status":"done","text":" 1\/2 done","version":1,)"
            R"("words":[{"end":0.75,"probability":0.3,"start":0.5,"text":" 1\/2"},{"end":1.25,"start":1,"text":" done"}]})"
            "\n";
        // The comparison uses this copy, in which the replace below puts in the speechEnd entry
        // with the job's value, 76800.
        QByteArray golden = expected;
        golden.replace(R"("speech End":0,)", R"("speechEnd":76800,)");
        QCOMPARE(*r.encodeLine(), golden);
        // decodeLine() is given the line without its line feed, hence the chop; the record must
        // come back equal in every field.
        QCOMPARE(MeetingSegmentRecord::decodeLine(golden.chopped(1)), std::optional(r));

        MeetingSegmentRecord bare;
        bare.key = QStringLiteral("system-0001@0");
        bare.job.track = MeetingTrack::System;
        const QByteArray line = *bare.encodeLine();
        // Searches the whole line, so the nested job is covered too: vadMean would stand there,
        // not at the top level.
        for (const char *absent : {"engine", "text", "languageProbability", "meanTokenProbability", "vadMean", "words"})
            QVERIFY2(!line.contains(absent), absent);
        QCOMPARE(MeetingSegmentRecord::decodeLine(line), std::optional(bare));
        // JSON has no infinity, so such a record yields no line at all instead of one that can't
        // be read back.
        bare.levelP90 = std::numeric_limits<float>::infinity();
        QVERIFY(!bare.encodeLine());
    }

    // A line that can't be used costs only itself: the records before and after it are still read.
    void loadingSkipsBrokenLines()
    {
        QTemporaryDir dir;
        MeetingSegmentRecord a;
        a.key = QStringLiteral("microphone-0001@0");
        MeetingSegmentRecord b = a;
        b.attempts = 1;
        QByteArray unknownStatus = *a.encodeLine();
        unknownStatus.replace("\"pending\"", "\"waiting\"");
        QByteArray noAttempts = *a.encodeLine();
        noAttempts.replace("\"attempts\":0,", "");
        // In order: a whole record, a blank line, a status that isn't known, a record without its
        // attempts, a second whole record, and the first 30 bytes of a line that never got its
        // end.
        const QByteArray bytes = *a.encodeLine() + "\n" + unknownStatus + noAttempts + *b.encodeLine() + b.encodeLine()->left(30);
        QFile f(dir.filePath(QStringLiteral("segments.ndjson")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const auto records = MeetingSegmentRecord::load(f.fileName());
        // Both records carry the same key and both come back: load() gives one record per line in
        // file order and doesn't merge the states of one segment.
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0], a);
        QCOMPARE(records[1], b);
        // A file that doesn't exist reads as no records.
        QVERIFY(MeetingSegmentRecord::load(dir.filePath(QStringLiteral("missing"))).empty());
    }

    // A write a full disk cut short leaves a line without its end, with the next record
    // appended to it: the records whole after the torn part are read, and so is one that lost
    // only its line feed.
    void loadingRecoversRecordsAfterATornLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("keys"); // of the records read, in order
        MeetingSegmentRecord a;
        a.key = QStringLiteral("microphone-0001@0");
        // The text itself holds something that looks like the start of a record. A reader
        // searching a torn line for the next record meets this brace first and mustn't stop there.
        a.text = QStringLiteral(" a {\"key\":1} in the words");
        a.words = std::vector<MeetingWord>{{QStringLiteral(" a"), 0.1, 0.2, 0.9f}};
        MeetingSegmentRecord b;
        b.key = QStringLiteral("microphone-0001@16000");
        MeetingSegmentRecord c;
        c.key = QStringLiteral("system-0001@0");
        const QByteArray la = *a.encodeLine(), lb = *b.encodeLine(), lc = *c.encodeLine();
        // Twelve bytes from the start of the "words" key reach just into the first word, so the
        // cut leaves `"words":[{"e` with an array, an object and a string all open.
        const qsizetype inWords = la.indexOf("\"words\"") + 12;
        QTest::newRow("torn, then a record") << la.left(40) + lb << QStringList{b.key};
        QTest::newRow("torn in its words") << lc + la.left(inWords) + lb << QStringList{c.key, b.key};
        QTest::newRow("torn in its text") << la.left(la.indexOf("in the")) + lb + lc << QStringList{b.key, c.key};
        // Two fragments stand before the whole record, so finding the end of the first torn part
        // isn't enough; the search has to go on past the second.
        QTest::newRow("twice torn, then a record") << la.left(20) + la.left(70) + lb << QStringList{b.key};
        // Nothing of the first record is missing, so both records on the shared line must be read.
        QTest::newRow("only its line feed lost") << la.chopped(1) + lb << QStringList{a.key, b.key};
        QTest::newRow("torn at the end") << lb + la.left(50) << QStringList{b.key};
    }
    void loadingRecoversRecordsAfterATornLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, keys);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("segments.ndjson")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QStringList read;
        for (const MeetingSegmentRecord &r : MeetingSegmentRecord::load(f.fileName()))
            read << r.key;
        QCOMPARE(read, keys);
    }

    // Levels are taken over frames of 480 samples, 30 ms at 16 kHz. One sample fewer makes no
    // frame, and then there is no level rather than a low one.
    void levels()
    {
        QCOMPARE(MeetingSegmentRecord::measureLevelP90(std::vector<float>(479, 0.5f)), std::nullopt);
        // Digital silence gives the floor of -120 dB, not minus infinity, which encodeLine() would
        // refuse.
        QCOMPARE(MeetingSegmentRecord::measureLevelP90(std::vector<float>(480, 0.0f)), std::optional(-120.0f));
        std::vector<float> square(480);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = i % 2 ? 1.0f : -1.0f;
        QCOMPARE(MeetingSegmentRecord::measureLevelP90(square), std::optional(0.0f));
        std::vector<float> twoFrames(1000, 0.0f);
        // Two whole frames, one silent and one at full scale, with 40 loud samples left over. The
        // result is the silent frame's level: with so few frames the percentile takes the lower
        // one, without a value in between, and the remainder doesn't count.
        std::fill(twoFrames.begin() + 480, twoFrames.end(), 1.0f);
        QCOMPARE(MeetingSegmentRecord::measureLevelP90(twoFrames), std::optional(-120.0f));
    }

    // A batch the disk takes only part of is lost whole: the frames after it stay on their places.
    void vadLogKeepsFramesWholeWhenTheDiskFills()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vad-microphone-0001.bin"));
        auto log = MeetingVADLog::create(path);
        QVERIFY(log);
        // The file-size limit stands in for a full disk: a write is cut at the limit, the next fails.
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error, as on a full disk.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = saved;
        // Room for the 4 bytes of the header, 100 frames of two bytes and one byte more, 205 in
        // all: the batch of 160 frames is cut in the middle of a frame. Only the soft limit is
        // lowered, so the process may raise it again.
        full.rlim_cur = 4 + 2 * 100 + 1;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        (*log)->append(std::vector<VADFrame>(160, VADFrame{0, 1.0f, -10.0f}));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Limit and handler are both back before the next check, because a failing QCOMPARE leaves
        // the function at once and later tests would inherit them.
        std::signal(SIGXFSZ, previousHandler);
        // The part of the batch that fitted is cut off again and only the header remains. Left in
        // place, its odd byte would shift every later frame by one.
        QCOMPARE(readAll(path), QByteArray("QHVD"));

        (*log)->append(std::vector<VADFrame>(1, VADFrame{0, 0.5f, -45.5f}));
        (*log)->close();
        // The header's four letters in hex, then the one frame, written by close(): 0x80 is 128
        // for the probability 0.5, and 0xd2 is -46 for the level -45.5.
        QCOMPARE(readAll(path).toHex(), QByteArray("51485644") + QByteArray("80d2"));
    }

    // A frame is two bytes. The probability is scaled to 0-255 and rounded, so 0.5 gives 127.5 and
    // then 128; the level is a signed whole number of dB held between -127 and 0, so -200 is
    // stored as -127 (0x81) and 3 as 0.
    void vadLogBytes()
    {
        QCOMPARE(MeetingVADLog::probabilityByte(0.5f), uint8_t(128));
        QCOMPARE(MeetingVADLog::probabilityByte(1.0f), uint8_t(255));
        QCOMPARE(MeetingVADLog::probabilityByte(-0.1f), uint8_t(0));
        // Not a number is stored as the highest probability, not as zero.
        QCOMPARE(MeetingVADLog::probabilityByte(std::nanf("")), uint8_t(255));
        QCOMPARE(uint8_t(MeetingVADLog::levelByte(-45.5f)), uint8_t(0xD2));
        QCOMPARE(uint8_t(MeetingVADLog::levelByte(-200.0f)), uint8_t(0x81));
        QCOMPARE(MeetingVADLog::levelByte(3.0f), int8_t(0));
        QCOMPARE(MeetingVADLog::fileName(MeetingTrack::Microphone, 3), QStringLiteral("vad-microphone-0003.bin"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vad-system-0001.bin"));
        // A file left from before, readable by others: create() must both empty it and narrow its
        // permissions to the owner.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old frames");
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        auto log = MeetingVADLog::create(path);
        QVERIFY(log);
        QCOMPARE(readAll(path), QByteArray("QHVD"));
        // Qt reports the rights of the current user next to the owner's, so for one's own file
        // both pairs are set.
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        (*log)->append(std::vector<VADFrame>(100, VADFrame{0, 1.0f, -10.0f}));
        // Frames are gathered first: 100 of them leave only the header on disk, and with 60 more
        // the batch of 160 is complete and goes out as 320 bytes.
        QCOMPARE(readAll(path).size(), 4);
        (*log)->append(std::vector<VADFrame>(60, VADFrame{0, 0.0f, -10.0f}));
        QCOMPARE(readAll(path).size(), 4 + 320);
        (*log)->append(std::vector<VADFrame>(1, VADFrame{0, 0.5f, -45.5f}));
        (*log)->close();
        // A batch that isn't full is written by close(); without that call the last frames
        // wouldn't be in the file yet.
        QCOMPARE(readAll(path).right(2).toHex(), QByteArray("80d2"));
    }

    // The plain course of a meeting: enqueue, finishInput() to say that nothing more comes, then
    // drain() to wait until all is worked. The rig's engine allows one call at a time.
    void transcribesOneAtATime()
    {
        Rig rig;
        auto q = rig.queue();
        q->enqueue(job(0, 16000));
        q->enqueue(job(16000, 40000));
        q->enqueue(job(0, 16000)); // the same key again: ignored
        q->finishInput();
        QCoro::waitFor(q->drain());
        const auto records = q->orderedRecords();
        QCOMPARE(records.size(), size_t(2));
        for (const auto &r : records) {
            QCOMPARE(r.status, Status_::Done);
            QCOMPARE(r.attempts, int64_t(1));
            QCOMPARE(r.engine, std::optional(QStringLiteral("fake:engine")));
            QVERIFY(r.levelP90 && *r.levelP90 < -9 && *r.levelP90 > -14);
            QVERIFY(r.milliseconds);
            QCOMPARE(r.text, std::optional(QStringLiteral(" the quarterly numbers look good")));
        }
        // Five words in each of the two texts; the repeated key adds neither a call nor words.
        QCOMPARE(q->transcribedWords(), int64_t(10));
        QCOMPARE(rig.engine->calls, 2);
        // Lines: pending 0, pending 1, done - per job.
        QCOMPARE(MeetingSegmentRecord::load(rig.recordsPath()).size(), size_t(6));
        // The records hold what was said, so neither group nor others may read them.
        QCOMPARE(QFile(rig.recordsPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QCoro::waitFor(q->close());
    }

    // Words are counted at every Unicode space, as the transcript counts them.
    void wordsSplitAtUnicodeSpaces()
    {
        Rig rig;
        // A no-break space, an em space and an ideographic space divide the words: "bonjour", "à",
        // "tous" and "merci" make four, where a split at ASCII spaces alone would find one.
        rig.engine->text = QStringLiteral(" bonjour\u00A0\u00E0\u2003tous\u3000merci");
        auto q = rig.queue();
        q->enqueue(job(0, 16000));
        q->finishInput();
        QCoro::waitFor(q->drain());
        QCOMPARE(recordOf(*q, job(0, 16000).key()).status, Status_::Done);
        QCOMPARE(q->transcribedWords(), int64_t(4));
        QCoro::waitFor(q->close());
    }

    // The model stays while the meeting may still bring speech, and goes once nothing is left.
    void theEngineGoesWhenNothingIsLeft()
    {
        Rig rig;
        auto q = rig.queue();
        q->enqueue(job(0, 16000));
        // The input isn't finished here, so the queue falls idle with its engine loaded. The job
        // enqueued next has to use that same engine, which `made` staying at 1 shows.
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).status, Status_::Done);
        q->enqueue(job(16000, 32000));
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@16000")).status, Status_::Done);
        QCOMPARE(rig.engine->made.load(), 1);
        QCOMPARE(rig.engine->alive.load(), 1);

        q->finishInput();
        QCoro::waitFor(q->drain());
        // Polled rather than compared once, since the engine may be let go only shortly after
        // drain() returns.
        QTRY_COMPARE(rig.engine->alive.load(), 0);

        // A job after that (a retry) loads it again.
        q->enqueue(job(32000, 48000));
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@32000")).status, Status_::Done);
        QCOMPARE(rig.engine->made.load(), 2);
        // The input was finished earlier, so the engine goes again after this one job without a
        // second finishInput().
        QTRY_COMPARE(rig.engine->alive.load(), 0);

        // A meeting stopped mid-way: the close lets it go.
        auto live = rig.queue();
        // This queue works in the same directory but hasn't restored it, so it doesn't know the
        // key and takes the job as new.
        live->enqueue(job(0, 16000));
        QTRY_COMPARE(recordOf(*live, QStringLiteral("microphone-0001@0")).status, Status_::Done);
        QCOMPARE(rig.engine->alive.load(), 1);
        QCoro::waitFor(live->close());
        QTRY_COMPARE(rig.engine->alive.load(), 0);
    }

    void neighboursOfOneFileShareAWindow()
    {
        Rig rig;
        rig.engine->joins = true;
        // 43 s of microphone audio in all: the long segment below ends at sample 528000, which is
        // 33 s.
        rig.appendSeconds(40);
        auto system = MeetingWAVWriter::create(rig.dir.filePath(QStringLiteral("system-0001.wav")), 0, 60);
        std::vector<float> tone(48000, 0.1f);
        QVERIFY((*system)->append(tone.data(), tone.size()));
        auto q = rig.queue();
        // As a restored meeting: every job waits before the worker starts.
        q->setPaused(true);
        // Enqueued ahead of the segment that starts at 0, so the order in the window has to come
        // from the start times and not from the order of arrival.
        q->enqueue(job(24000, 40000));
        q->enqueue(job(0, 16000));
        q->enqueue(job(0, 16000, MeetingTrack::System));
        q->enqueue(job(48000, 64000));
        q->enqueue(job(80000, 80000 + 28 * 16000)); // would pass 30 s with the others
        q->setPaused(false);
        q->finishInput();
        QCoro::waitFor(q->drain());

        // One window for the three short microphone segments (3 s, two gaps); the long one and
        // the system track's each alone.
        QCOMPARE(rig.engine->windowParts, std::vector<size_t>{3});
        QCOMPARE(rig.engine->windowSamples, std::vector<int64_t>{48000 + 2 * MeetingSpeechWindow::kGapSamples});
        // transcribe() was used for the 28 s segment, which makes 31 s with the three short ones
        // even before the gaps, and for the system track's.
        QCOMPARE(rig.engine->calls, 2);
        // Each segment keeps its own record, text and words, in the window's order by start.
        const QStringList keys{QStringLiteral("microphone-0001@0"), QStringLiteral("microphone-0001@24000"),
                               QStringLiteral("microphone-0001@48000")};
        for (int i = 0; i < keys.size(); ++i) {
            const auto r = recordOf(*q, keys[i]);
            QCOMPARE(r.status, Status_::Done);
            QCOMPARE(r.attempts, int64_t(1));
            QCOMPARE(r.text, std::optional(QStringLiteral(" part%1").arg(i)));
            // Word times count from the start of the segment, not of the window, so the second and
            // third part begin at 0.1 s like the first.
            QCOMPARE(r.words->front().start, 0.1);
            QVERIFY(r.levelP90 && *r.levelP90 < -9);
            QCOMPARE(r.engine, std::optional(QStringLiteral("fake:engine")));
        }
        QCOMPARE(recordOf(*q, QStringLiteral("system-0001@0")).status, Status_::Done);
        // The engine's plain text instead of a " part" answer shows that this segment went through
        // transcribe() by itself.
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@80000")).text, std::optional(rig.engine->text));
        QCoro::waitFor(q->close());
    }

    // Whether neighbours join is the engine's answer for the track's languages: an engine that
    // says no for two languages gets each segment alone.
    void neighboursJoinOnlyWhereTheEngineSaysTheirLanguageAgrees()
    {
        Rig rig;
        auto q = rig.queue({QStringLiteral("en"), QStringLiteral("de")});
        q->setPaused(true);
        q->enqueue(job(0, 16000));
        q->enqueue(job(16000, 32000));
        q->setPaused(false);
        q->finishInput();
        QCoro::waitFor(q->drain());
        // Checked first, because the loop below would pass without comparing anything if the
        // engine had never been asked.
        QVERIFY(!rig.engine->joinAsked.empty());
        for (const QStringList &asked : rig.engine->joinAsked)
            QCOMPARE(asked, (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
        QVERIFY(rig.engine->windowParts.empty());
        QCOMPARE(rig.engine->calls, 2);
        QCoro::waitFor(q->close());
    }

    // The user speaks English (the one language set) and a guest answers in German: with a
    // multilingual model each segment is detected on its own, so the guest's turn is decoded in
    // German, and only a turn long enough for the foreign rule leaves the user's language.
    void aGuestsTurnInAnotherLanguageIsDecodedInItsOwn()
    {
        Rig rig;                        // 0-3 s the user, quiet
        rig.appendSeconds(3);           // 3-6 s the user
        rig.appendSeconds(4, 0.8f);     // 6-10 s the guest
        rig.appendSeconds(5);           // 10-15 s the user
        rig.appendSeconds(2.5, 0.8f);   // 15-17.5 s the guest, briefly
        // Here the real WhisperMeetingEngine runs over a scripted model, so its choice of language
        // is under test and not just the queue. The test keeps the context to read the run lengths
        // afterwards.
        auto context = std::make_shared<LoudIsGermanWhisper>();
        MeetingTranscriptionQueue q(
            rig.dir.path(),
            [context]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
                co_return std::shared_ptr<MeetingASREngine>(std::make_shared<WhisperMeetingEngine>(
                    context, QStringLiteral("multilingual"), WhisperMeetingEngine::meetingOptions(), false));
            },
            {QStringLiteral("en")});
        // All four wait together, as in a meeting processed after its stop.
        q.setPaused(true);
        // The borders of the turns above in samples: 6 s is 96000, 10 s is 160000, 15 s is 240000
        // and 17.5 s is 280000.
        const std::vector<MeetingSegmentJob> jobs{job(0, 96000), job(96000, 160000), job(160000, 240000), job(240000, 280000)};
        for (const MeetingSegmentJob &j : jobs)
            q.enqueue(j);
        q.setPaused(false);
        q.finishInput();
        QCoro::waitFor(q.drain());

        // The last turn is as loud as the guest's first and so is detected as German too, but at
        // 2.5 s it is too short for the foreign rule and is decoded in English. The 4 s turn is
        // long enough.
        const QStringList expected{QStringLiteral("en only hello"), QStringLiteral("de foreign hallo"),
                                   QStringLiteral("en only hello"), QStringLiteral("en only hello")};
        // Language, its source and the text of each record (a dropped one has none).
        QStringList heard;
        for (const MeetingSegmentJob &j : jobs) {
            const auto r = recordOf(q, j.key());
            heard << QStringLiteral("%1 %2%3").arg(r.language.value_or(QString()), r.languageSource.value_or(QString()),
                                                   r.text.value_or(QString()));
        }
        QCOMPARE(heard, expected);
        for (const MeetingSegmentJob &j : jobs)
            QCOMPARE(recordOf(q, j.key()).status, Status_::Done);
        // The guest's turn is German with the confidence of its own detection.
        QCOMPARE(recordOf(q, jobs[1].key()).languageProbability, std::optional(0.95f));
        // One run per segment, each over its own samples.
        QCOMPARE(context->runLengths, (std::vector<size_t>{96000, 64000, 80000, 40000}));
        QCoro::waitFor(q.close());
    }

    // Segments that share a window are interrupted together: each must return to pending with its
    // attempt taken back, and neither may be lost or counted twice.
    void aPausedWindowGoesBackWhole()
    {
        Rig rig;
        rig.engine->joins = true;
        rig.engine->gate = std::make_shared<QPromise<void>>();
        rig.engine->gate->start();
        auto q = rig.queue();
        // Pausing before the jobs arrive makes both wait together; otherwise the worker could take
        // the first one alone.
        q->setPaused(true);
        q->enqueue(job(0, 16000));
        q->enqueue(job(16000, 32000));
        q->setPaused(false);
        QTRY_COMPARE(rig.engine->windowParts.size(), size_t(1));
        // The pause raises the abort flag of the call in progress, which still sits at the gate
        // and returns only once that opens.
        q->setPaused(true);
        QVERIFY(rig.engine->lastFlag->isAborted());
        rig.engine->gate->finish();
        // Removed so that the second run, after the pause ends, isn't held.
        rig.engine->gate.reset();
        // A started segment counts one attempt; back at zero means that the pause took it back and
        // the segment has its full tries left.
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@16000")).attempts, int64_t(0));
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).attempts, int64_t(0));
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).status, Status_::Pending);
        q->setPaused(false);
        q->finishInput();
        QCoro::waitFor(q->drain());
        // The same two segments were joined again. Their attempts of 1 below show that the
        // interrupted run left no trace in the count.
        QCOMPARE(rig.engine->windowParts, (std::vector<size_t>{2, 2}));
        for (const auto &r : q->orderedRecords()) {
            QCOMPARE(r.status, Status_::Done);
            QCOMPARE(r.attempts, int64_t(1));
        }
        QCoro::waitFor(q->close());
    }

    // A segment gets two attempts, and after the second failure it stays failed.
    void failuresAreRetriedOnce()
    {
        Rig rig;
        // One entry for each of the four calls, two per segment. The three failures match the
        // three messages announced below, and Qt Test fails the test if an announced message never
        // comes.
        rig.engine->failures = {true, false, true, true};
        // Each failure says which attempt it ended and why.
        QTest::ignoreMessage(QtCriticalMsg, "Segment failed (attempt 1): The fake engine failed.");
        QTest::ignoreMessage(QtCriticalMsg, "Segment failed (attempt 1): The fake engine failed.");
        QTest::ignoreMessage(QtCriticalMsg, "Segment failed (attempt 2): The fake engine failed.");
        auto q = rig.queue();
        q->enqueue(job(0, 16000));
        q->enqueue(job(16000, 32000));
        q->finishInput();
        QCoro::waitFor(q->drain());
        // First job: fails, goes to the back, succeeds. Second: fails twice.
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).status, Status_::Done);
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).attempts, int64_t(2));
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@16000")).status, Status_::Failed);
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@16000")).attempts, int64_t(2));
        QCoro::waitFor(q->close());
    }

    // The job a pause interrupts goes back to the front and is worked next, also ahead of a job
    // that failed once earlier and waits at the back for its retry.
    void anInterruptedJobGoesAheadOfAWaitingRetry()
    {
        Rig rig;
        rig.engine->failures = {true};
        rig.engine->gate = std::make_shared<QPromise<void>>();
        rig.engine->gate->start();
        auto q = rig.queue();
        q->enqueue(job(0, 16000));     // 16000 samples: fails once
        q->enqueue(job(16000, 48000)); // 32000 samples: interrupted
        QTRY_COMPARE(rig.engine->calls, 1);
        // The next gate is in place before the old one opens, so the call that follows the failure
        // is held in its turn and can be interrupted.
        auto passing = std::exchange(rig.engine->gate, std::make_shared<QPromise<void>>());
        rig.engine->gate->start();
        passing->finish();
        QTRY_COMPARE(rig.engine->calls, 2);
        q->setPaused(true);
        // The held call returns with its flag raised and counts as interrupted, not failed.
        rig.engine->gate->finish();
        rig.engine->gate.reset();
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@16000")).attempts, int64_t(0));
        q->setPaused(false);
        q->finishInput();
        QCoro::waitFor(q->drain());
        // The lengths tell the jobs apart: 16000 fails and goes to the back, 32000 is interrupted,
        // then goes again first, and the retry of 16000 comes last.
        QCOMPARE(rig.engine->lengths, (std::vector<size_t>{16000, 32000, 32000, 16000}));
        for (const auto &r : q->orderedRecords())
            QCOMPARE(r.status, Status_::Done);
        QCoro::waitFor(q->close());
    }

    void waitsForAudioStillBeingWritten()
    {
        Rig rig;
        auto q = rig.queue();
        // The segment ends at 64000, so it has to wait and not be read short. The two seconds
        // appended below bring the file to 80000 samples.
        q->enqueue(job(32000, 64000)); // the file holds 48000 samples
        QTest::qWait(60);
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@32000")).status, Status_::Pending);
        rig.appendSeconds(2);
        q->enqueue(job(200000, 220000)); // never written
        q->finishInput();
        QCoro::waitFor(q->drain());
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@32000")).status, Status_::Done);
        const auto never = recordOf(*q, QStringLiteral("microphone-0001@200000"));
        // Audio that never comes ends like an engine failure, with both attempts used, so drain()
        // returns instead of waiting for ever.
        QCOMPARE(never.status, Status_::Failed);
        QCOMPARE(never.attempts, int64_t(2));
        QCoro::waitFor(q->close());
    }

    // An engine of two calls at once: after two calls one at a time, two go at once, each of its
    // own track (a track's language policy learns from its segments in order); a pause
    // interrupts both, and both go again.
    void twoTracksAtOnce()
    {
        Rig rig;
        auto system = MeetingWAVWriter::create(rig.dir.filePath(QStringLiteral("system-0001.wav")), 0, 60);
        std::vector<float> tone(3 * 16000, 0.2f);
        QVERIFY(system.value()->append(tone.data(), tone.size()));
        rig.engine->most = 2;
        rig.engine->gate = std::make_shared<QPromise<void>>();
        rig.engine->gate->start();
        // Lets one round of calls pass: a new closed gate is set before the old one opens, so the
        // calls that start next are held again.
        const auto step = [&] {
            auto passing = std::exchange(rig.engine->gate, std::make_shared<QPromise<void>>());
            rig.engine->gate->start();
            passing->finish();
        };
        auto q = rig.queue();
        // Microphone segments of one second, the system's of half a second.
        for (int i = 0; i < 3; ++i) {
            // Nine jobs within 3 s of each track: three of 16000 samples for the microphone and
            // six of 8000 for the system. With a length per track, two calls of equal length at
            // once would mean two of the same track.
            q->enqueue(job(i * 16000, (i + 1) * 16000));
            q->enqueue(job(i * 8000, (i + 1) * 8000, MeetingTrack::System));
            q->enqueue(job(24000 + i * 8000, 24000 + (i + 1) * 8000, MeetingTrack::System));
        }
        QTRY_COMPARE(rig.engine->calls, 1);
        QCOMPARE(rig.engine->inFlight.size(), size_t(1));
        step();
        QTRY_COMPARE(rig.engine->calls, 2);
        QCOMPARE(rig.engine->inFlight.size(), size_t(1));
        step();
        QTRY_COMPARE(rig.engine->inFlight.size(), size_t(2));
        QVERIFY(!rig.engine->sameLengthAtOnce);
        // The engine is told how many calls share it: 1 for the first calls, 2 by the time both
        // tracks run.
        QCOMPARE(rig.engine->runsSet.back(), 2);
        QCOMPARE(rig.engine->runsSet.front(), 1);

        q->setPaused(true);
        step();
        QTRY_COMPARE(rig.engine->inFlight.size(), size_t(0));
        int interrupted = 0;
        for (const auto &r : q->orderedRecords())
            interrupted += r.status == Status_::Pending && r.attempts == 0 ? 1 : 0;
        // Two of the nine were done one at a time, two were interrupted and five had not started:
        // seven are pending with no attempt counted.
        QCOMPARE(interrupted, 7);
        rig.engine->gate->finish();
        rig.engine->gate.reset();
        q->setPaused(false);
        q->finishInput();
        QCoro::waitFor(q->drain());
        for (const auto &r : q->orderedRecords()) {
            QCOMPARE(r.status, Status_::Done);
            QCOMPARE(r.attempts, int64_t(1));
        }
        QCOMPARE(rig.engine->mostInFlight, size_t(2));
        QVERIFY(!rig.engine->sameLengthAtOnce);
        // One call for each segment, and a second one for the two that the pause interrupted.
        QCOMPARE(rig.engine->calls, 9 + 2);
        QCoro::waitFor(q->close());
    }

    // A pause stops the call in progress and keeps the next from starting; the interrupted segment
    // is then worked again as if it had never begun.
    void pauseInterruptsAndResumes()
    {
        Rig rig;
        rig.engine->gate = std::make_shared<QPromise<void>>();
        rig.engine->gate->start();
        auto q = rig.queue();
        q->enqueue(job(0, 16000));
        q->enqueue(job(16000, 32000));
        QTRY_COMPARE(rig.engine->calls, 1);
        q->setPaused(true);
        QVERIFY(rig.engine->lastFlag->isAborted());
        rig.engine->gate->finish();
        rig.engine->gate.reset();
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).attempts, int64_t(0));
        QCOMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).status, Status_::Pending);
        QTest::qWait(50);
        QCOMPARE(rig.engine->calls, 1); // nothing starts while paused
        q->setPaused(false);
        q->finishInput();
        QCoro::waitFor(q->drain());
        const auto records = q->orderedRecords();
        QCOMPARE(records[0].status, Status_::Done);
        QCOMPARE(records[0].attempts, int64_t(1));
        QCOMPARE(records[1].status, Status_::Done);
        // The interrupted call, the same segment again, and the second segment.
        QCOMPARE(rig.engine->calls, 3);
        QCoro::waitFor(q->close());
    }

    // The disk fills while a record is written: the file keeps only whole lines, so the records
    // written once there is room again each stand on a line of their own. The file size limit
    // stands in for the full disk: the kernel writes what fits, then refuses the rest.
    void aRecordCutShortLeavesNoTornLine()
    {
        Rig rig;
        rig.engine->gate = std::make_shared<QPromise<void>>();
        rig.engine->gate->start();
        auto q = rig.queue();
        q->enqueue(job(0, 16000));
        // With the call held at the gate, the lines for the enqueued and the started job are
        // already in the file, so the size taken next is that of whole lines.
        QTRY_COMPARE(rig.engine->calls, 1);
        const qint64 before = QFileInfo(rig.recordsPath()).size();
        QVERIFY(before > 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Leaves 50 bytes, less than the next record's line needs: the write begins, is cut short
        // and then refused.
        const rlimit full{rlim_t(before + 50), limit.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^segments\\.ndjson not written: .+")));
        rig.engine->gate->finish();
        rig.engine->gate.reset();
        // The failed write doesn't undo the work: the queue holds the segment as done although its
        // line didn't reach the file.
        QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).status, Status_::Done);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::signal(SIGXFSZ, previous);

        q->enqueue(job(16000, 32000));
        q->finishInput();
        QCoro::waitFor(q->drain());
        QCoro::waitFor(q->close());
        // Splitting leaves an empty piece after the last line feed, which is passed over. Every
        // other piece must be a record, so a fragment left by the failed write would show up here.
        for (const QByteArray &line : readAll(rig.recordsPath()).split('\n')) {
            if (!line.isEmpty())
                QVERIFY2(MeetingSegmentRecord::decodeLine(line), line.constData());
        }
        int second = 0;
        for (const MeetingSegmentRecord &r : MeetingSegmentRecord::load(rig.recordsPath()))
            second += r.key == QLatin1String("microphone-0001@16000");
        QCOMPARE(second, 3); // pending, started, done
    }

    // Three queues work in one directory in turn: the first is closed in the middle of a call, the
    // second resumes what is pending, and the third also takes up what failed.
    void closeAndRestoreWithoutRedoingWork()
    {
        Rig rig;
        {
            auto q = rig.queue();
            q->enqueue(job(0, 16000));
            QTRY_COMPARE(recordOf(*q, QStringLiteral("microphone-0001@0")).status, Status_::Done);
            // Set only after the first job is done, so just the call for the second one is held
            // while the third waits behind it.
            rig.engine->gate = std::make_shared<QPromise<void>>();
            rig.engine->gate->start();
            q->enqueue(job(16000, 32000));
            q->enqueue(job(32000, 48000));
            QTRY_COMPARE(rig.engine->calls, 2);
            // Started but not yet awaited: the call in progress still hangs at the gate, which is
            // opened before the wait for the close.
            auto closing = q->close();
            rig.engine->gate->finish();
            rig.engine->gate.reset();
            QCoro::waitFor(std::move(closing));
            QCoro::waitFor(q->drain()); // closed: returns at once
        }
        // The last line of the interrupted job shows its attempts restored.
        auto lines = MeetingSegmentRecord::load(rig.recordsPath());
        // The interrupted job's state is written once more at the close, with its attempt taken
        // back. Without that line a restored queue would find one of the two attempts already
        // spent.
        QCOMPARE(lines.back().key, QStringLiteral("microphone-0001@16000"));
        QCOMPARE(lines.back().attempts, int64_t(0));
        QCOMPARE(lines.back().status, Status_::Pending);

        // A failed job with two attempts and one pending with two attempts already.
        MeetingSegmentRecord failed;
        failed.key = QStringLiteral("system-0001@0");
        failed.job = job(0, 16000, MeetingTrack::System);
        failed.status = Status_::Failed;
        failed.attempts = 2;
        MeetingSegmentRecord spent;
        spent.key = QStringLiteral("system-0001@100");
        spent.job = job(100, 16000, MeetingTrack::System);
        // Its status is left at pending: the record of a segment that had used both attempts
        // without reaching an end, as after a crash.
        spent.attempts = 2;
        QFile file(rig.recordsPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write(*failed.encodeLine() + *spent.encodeLine());
        file.close();
        // The added system segments need audio of their own to read; the retry at the end would
        // fail on them without this file.
        QVERIFY(QFile::copy(rig.dir.filePath(QStringLiteral("microphone-0001.wav")), rig.dir.filePath(QStringLiteral("system-0001.wav"))));

        rig.engine->calls = 0;
        auto restored = rig.queue();
        // With false, failed segments stay as they are. A pending one with both attempts spent
        // isn't tried again either but becomes failed, which the check on "system-0001@100" shows.
        QCoro::waitFor(restored->restore(false));
        restored->finishInput();
        QCoro::waitFor(restored->drain());
        QCOMPARE(rig.engine->calls, 2); // the two pending microphone jobs, nothing finished again
        QCOMPARE(recordOf(*restored, QStringLiteral("microphone-0001@16000")).status, Status_::Done);
        QCOMPARE(recordOf(*restored, QStringLiteral("system-0001@100")).status, Status_::Failed);
        QCOMPARE(recordOf(*restored, QStringLiteral("system-0001@0")).status, Status_::Failed);
        // Three texts of five words: the segment finished before the close counts from its record,
        // without a new call.
        QCOMPARE(restored->transcribedWords(), int64_t(15));
        restored->enqueue(job(0, 16000)); // known key: ignored
        QCoro::waitFor(restored->close());

        auto retrying = rig.queue();
        // With true the failed segments are taken up once more and count from zero, so the one
        // that stood at two attempts ends with one. Both system segments are failed by now, the
        // second through the previous restore.
        QCoro::waitFor(retrying->restore(true));
        retrying->finishInput();
        QCoro::waitFor(retrying->drain());
        QCOMPARE(recordOf(*retrying, QStringLiteral("system-0001@0")).status, Status_::Done);
        QCOMPARE(recordOf(*retrying, QStringLiteral("system-0001@100")).status, Status_::Done);
        QCOMPARE(recordOf(*retrying, QStringLiteral("system-0001@0")).attempts, int64_t(1));
        QCoro::waitFor(retrying->close());
    }

    // A segment filtered out loses its text and words but keeps what was measured, so one can
    // still see why it was dropped. It adds nothing to the word count.
    void droppedRecordsKeepTheirMeasures()
    {
        Rig rig;
        rig.engine->text = QStringLiteral(" you");
        auto q = rig.queue();
        MeetingSegmentJob weak = job(0, 16000);
        // Lowered from the 0.8 that job() sets: together with the text " you" the filter takes the
        // segment for a phrase heard in silence.
        weak.vadMean = 0.3f;
        q->enqueue(weak);
        q->finishInput();
        QCoro::waitFor(q->drain());
        const auto r = q->orderedRecords().front();
        QCOMPARE(r.status, Status_::Dropped);
        QCOMPARE(r.dropReason, std::optional(MeetingSegmentFilter::Reason::SilencePhrase));
        QVERIFY(!r.text && !r.words);
        QVERIFY(r.engine && r.levelP90 && r.milliseconds && r.language);
        QCOMPARE(q->transcribedWords(), int64_t(0));
        QCoro::waitFor(q->close());
    }
};

// Runs the tests with an event loop but no display, which the QTRY checks and the coroutines
// depend on. The include below is needed because the class with Q_OBJECT is declared in a source
// file.
QTEST_GUILESS_MAIN(tst_MeetingTranscriptionQueue)
#include "tst_MeetingTranscriptionQueue.moc"
