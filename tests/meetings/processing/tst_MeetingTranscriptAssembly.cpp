/*
 * Builds a synthetic two-track meeting and checks what the assembler and the finalizer make of it.
 * GeneratedMeeting writes microphone and system WAV files with a known echo, plus matching
 * recognition records; tests pass these and a diarizer to assemble and compare speakers, texts and
 * removed words. ScriptedDiarizer answers from tables keyed by WAV file name, so the expected
 * speakers are known beforehand. The meeting is made once and shared, so a test must read it
 * without changing it. Other tests call the assembler's static rules with plain numbers, or run
 * the finalizer over a dictionary in a temporary folder.
 */
#include "meetings/processing/MeetingTranscriptAssembler.h"
#include "meetings/processing/MeetingTranscriptFinalizer.h"

#include "../../vocabulary/FakeSpellChecker.h"
#include "ProcessingFixture.h"
#include "audio/StreamingVAD.h"
#include "core/AppDefaults.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

using namespace qh;
using namespace qh::test;

namespace {

// Both tracks of a journal are given this same base, so neither is shifted against the other and
// the echo delay is what separates the two sounds.
constexpr uint64_t kBase = 7'000'000'000'000ULL;
// Seconds. It shifts both the echo samples and the microphone records of the far end, so words and
// sound agree. It has to stay below the 0.5 s pause before the user's answer, or echo and user
// would overlap: 14 + 0.12 is still less than 14.5.
constexpr double kEchoDelay = 0.12;
constexpr float kEchoGain = 0.1f; // -20 dB

// One stretch of speech by one voice, in seconds from the start of the meeting. The label is what
// the scripted diarizer calls the voice. The words go into the records alone; the generated sound
// does not depend on them.
struct Burst {
    double start;
    double end;
    QString label;
    QStringList words;
};

// A diarizer that knows the voices of the generated meeting.
class ScriptedDiarizer final : public MeetingDiarizing {
public:
    // Keyed by file name without its folder, such as system-0000.wav. A name that is missing gives
    // a diarization without turns, not a failure; a failure needs an entry in `failing`.
    QHash<QString, std::vector<TrackDiarization::Turn>> turnsByTrackFile;
    QHash<QString, QMap<QString, std::vector<float>>> centroidsByTrackFile;
    QSet<QString> failing;
    // Raised on entry, before any waiting, so a test can see that a request has arrived while it
    // is still held.
    int calls = 0;
    int releases = 0;
    bool holding = false; // every request waits until `open`
    bool open = false;
    QCoro::Task<Result<TrackDiarization, QString>> diarize(TrackDiarizationInput input) override
    {
        ++calls;
        // Sleeping in short steps gives control back to the event loop, so the other track's
        // request can come in and the test can set `open`. The wait has no time limit: a test that
        // sets `holding` must also open it.
        while (holding && !open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // A track may consist of several parts; the first one names it, so the list must not be
        // empty.
        const QString name = QFileInfo(input.parts.front().wavPath).fileName();
        // The string becomes the error side of the Result, and its text turns up again in the log
        // message that the failing-track test expects.
        if (failing.contains(name))
            co_return QStringLiteral("scripted failure");
        TrackDiarization out;
        out.turns = turnsByTrackFile.value(name);
        out.centroids = centroidsByTrackFile.value(name);
        co_return out;
    }
    QCoro::Task<void> release() override
    {
        // Counted so that tests can tell one release per assembly from one release per track.
        ++releases;
        co_return;
    }
};

// Owns the temporary folder, so the WAV files last exactly as long as this object. The pattern
// repeats every 18 s: 14 s of far end, half a second of pause, 3 s of user, half a second of
// pause. The first round is 1 to 15 and 15.5 to 18.5, and the next begins at 19.
struct GeneratedMeeting {
    QTemporaryDir dir;
    MeetingCaptureJournal journal;
    std::vector<MeetingSegmentRecord> records;
    std::vector<Burst> user, others;
    // Has to cover the last burst, the user's sixth answer, which ends at 1 + 5 * 18 + 17.5 =
    // 108.5 s. Mixing into the system track relies on this and does not check the index, so a
    // longer pattern needs a larger value here.
    double seconds = 110;

    GeneratedMeeting()
    {
        // The far end talks most of the time (two voices); the user answers in between. The
        // loudspeaker's sound reaches the microphone 120 ms later at -20 dB.
        const QStringList far1{"the", "budget", "review", "moves", "to", "thursday", "because", "finance", "needs", "numbers"};
        const QStringList far2{"shipping", "dates", "depend", "on", "the", "vendor", "and", "their", "new", "contract"};
        // Shares "the" and "to" with the far end, so removing echo by matching words without
        // regard to time could take the user's words as well.
        const QStringList mine{"I", "can", "send", "the", "draft", "tonight", "after", "deploy", "to", "kubernetis"};
        // Long turns of the far end leave whole analysis windows of echo alone.
        for (int i = 0; i < 6; ++i) {
            const double t = 1 + i * 18;
            // Even rounds are voice X with the first word list, odd rounds voice Y with the
            // second, which gives each of them three turns.
            others.push_back({t, t + 14, i % 2 ? QStringLiteral("Y") : QStringLiteral("X"), i % 2 ? far2 : far1});
            user.push_back({t + 14.5, t + 17.5, QStringLiteral("A"), mine});
        }
        const auto n = size_t(seconds * kRate);
        std::vector<float> system(n, 0.0f), microphone(n, 0.0f);
        // A fixed seed repeats the same noise on every run with the same standard library, so a
        // failure can be reproduced.
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0, 1e-4f);
        // The two tracks take separate draws, so their noise is unrelated and the echo is the one
        // sound they have in common.
        for (size_t i = 0; i < n; ++i) {
            system[i] = noise(random);
            microphone[i] = noise(random);
        }
        unsigned seed = 10;
        for (const auto &b : others) {
            // The seed rises with each burst, 10 to 15 here and 16 to 21 for the user, so no two
            // bursts are generated from the same one.
            const auto voice = speechLike(b.end - b.start, seed++, 0.35, b.label == QStringLiteral("X") ? 190 : 230);
            const auto at = size_t(b.start * kRate);
            for (size_t i = 0; i < voice.size(); ++i) {
                system[at + i] += voice[i];
                // The same samples go into the microphone later and at a tenth of the amplitude:
                // the burst at 1 s is heard there from 1.12 s on.
                const size_t echoAt = at + i + size_t(kEchoDelay * kRate);
                if (echoAt < n)
                    microphone[echoAt] += kEchoGain * voice[i];
            }
        }
        // The user is mixed into the microphone alone; nothing of this voice reaches the system
        // track.
        for (const auto &b : user) {
            const auto voice = speechLike(b.end - b.start, seed++, 0.3, 120);
            const auto at = size_t(b.start * kRate);
            for (size_t i = 0; i < voice.size() && at + i < n; ++i)
                microphone[at + i] += voice[i];
        }
        writeWav(dir.filePath(QStringLiteral("microphone-0000.wav")), microphone);
        writeWav(dir.filePath(QStringLiteral("system-0000.wav")), system);
        // The journal has to agree with the files just written: one segment per track, index 0 as
        // in the file names, and n samples long.
        journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, int64_t(n), kBase),
                                  journalSegment(MeetingTrack::System, 0, int64_t(n), kBase)});
        // What the live pass recognised: the far end on the system track, and on the microphone
        // both the user and (late, quiet) the far end's words again.
        for (const auto &b : others) {
            // Segment bounds are sample positions in the track, while the word times are counted
            // from the start of the burst: 0.1 to 13.9 s for a turn of 14 s.
            records.push_back(doneRecord(MeetingTrack::System, 0, int64_t(b.start * kRate), int64_t(b.end * kRate),
                                         b.words.join(' '), spacedWords(b.words, 0.1, b.end - b.start - 0.1)));
            // The echo's record has the same words at the same spacing, moved by the delay. Six
            // such records of ten words are the 60 words that echo removal has to take out.
            const double s = b.start + kEchoDelay;
            records.push_back(doneRecord(MeetingTrack::Microphone, 0, int64_t(s * kRate), int64_t((b.end + kEchoDelay) * kRate),
                                         b.words.join(' '), spacedWords(b.words, 0.1, b.end - b.start - 0.1)));
        }
        for (const auto &b : user)
            records.push_back(doneRecord(MeetingTrack::Microphone, 0, int64_t(b.start * kRate), int64_t(b.end * kRate),
                                         b.words.join(' '), spacedWords(b.words, 0.1, b.end - b.start - 0.1)));
    }

    // Hands the bursts back as exact turns, as a diarizer without mistakes would, so a wrong
    // speaker in a transcript points at the assembler and not at the diarization.
    std::vector<TrackDiarization::Turn> turns(const std::vector<Burst> &bursts) const
    {
        std::vector<TrackDiarization::Turn> out;
        for (const auto &b : bursts)
            out.push_back({b.label, b.start, b.end});
        return out;
    }
};

// Keeps the order of the transcript. Tests search these texts for far-end words that should have
// gone with the echo.
QStringList microphoneTexts(const MeetingTranscript &t)
{
    QStringList out;
    for (const auto &u : t.utterances)
        if (u.track == MeetingTrack::Microphone)
            out << u.text;
    return out;
}

} // namespace

class TestMeetingTranscriptAssembly : public QObject {
    Q_OBJECT

    GeneratedMeeting *m_meeting = nullptr;

private Q_SLOTS:
    // Qt Test calls this once before the first test and cleanupTestCase after the last one;
    // deleting the meeting also removes its folder.
    void initTestCase() { m_meeting = new GeneratedMeeting; }
    void cleanupTestCase() { delete m_meeting; }

    void echoWordsLeaveTheMicrophoneAndVoicesAreSeparated()
    {
        ScriptedDiarizer diarizer;
        diarizer.turnsByTrackFile.insert(QStringLiteral("microphone-0000.wav"), m_meeting->turns(m_meeting->user));
        diarizer.turnsByTrackFile.insert(QStringLiteral("system-0000.wav"), m_meeting->turns(m_meeting->others));
        // The two centroids are at right angles, so their cosine similarity is 0 and X and Y
        // cannot pass for one voice. The microphone's voice gets no centroid.
        diarizer.centroidsByTrackFile[QStringLiteral("system-0000.wav")] = {{QStringLiteral("X"), {1, 0}}, {QStringLiteral("Y"), {0, 1}}};
        const auto output = QCoro::waitFor(MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal,
                                                                                 m_meeting->records, &diarizer, std::nullopt,
                                                                                 std::nullopt));
        // A missing correlation counts as 0 and fails. The message then shows -9, which no
        // correlation can be, and so tells "not measured" from "measured but low".
        QVERIFY2(output.echoMedianCorrelation.value_or(0) > 0.5f, qPrintable(QString::number(output.echoMedianCorrelation.value_or(-9))));
        // Six far-end turns of ten words each. A lower count means that echo stayed behind, a
        // higher one that words of the user were removed too.
        QCOMPARE(output.echoRemovedWords, 60);
        QCOMPARE(output.transcript.mode, MeetingMode::RemoteWithEcho);
        QVERIFY(output.transcript.speakersSeparated);
        QCOMPARE(diarizer.calls, 2);
        // One release serves both diarized tracks.
        QCOMPARE(diarizer.releases, 1);
        // "budget" occurs only in X's words and "vendor" only in Y's, so there is one telltale
        // word for each far-end voice.
        for (const QString &text : microphoneTexts(output.transcript))
            QVERIFY2(!text.contains(QStringLiteral("budget")) && !text.contains(QStringLiteral("vendor")), qPrintable(text));
        QStringList speakers;
        // The star marks the speaker taken for the user, so one comparison covers the ids, their
        // order and who is self.
        for (const auto &s : output.transcript.speakers)
            speakers << s.id + (s.isSelf ? QStringLiteral("*") : QString());
        QCOMPARE(speakers, QStringList({QStringLiteral("S0*"), QStringLiteral("S1"), QStringLiteral("S2")}));
        // Every system utterance belongs to the far end's voices, every microphone one to the user.
        for (const auto &u : output.transcript.utterances)
            QCOMPARE(u.speaker == QStringLiteral("S0"), u.track == MeetingTrack::Microphone);
    }

    // The second track is asked for while the first is still being diarized, and the transcript
    // is the one the tracks give one after the other.
    void bothTracksAreDiarizedAtOnce()
    {
        // Both diarizers get the same answers, so the two transcripts could differ only through
        // the timing of the requests.
        const auto script = [&](ScriptedDiarizer &diarizer) {
            diarizer.turnsByTrackFile.insert(QStringLiteral("microphone-0000.wav"), m_meeting->turns(m_meeting->user));
            diarizer.turnsByTrackFile.insert(QStringLiteral("system-0000.wav"), m_meeting->turns(m_meeting->others));
            diarizer.centroidsByTrackFile[QStringLiteral("system-0000.wav")] = {{QStringLiteral("X"), {1, 0}}, {QStringLiteral("Y"), {0, 1}}};
        };
        ScriptedDiarizer immediate;
        script(immediate);
        const auto expected = QCoro::waitFor(MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal,
                                                                                   m_meeting->records, &immediate, std::nullopt,
                                                                                   std::nullopt));
        ScriptedDiarizer held;
        script(held);
        held.holding = true;
        // A QCoro task starts running when it is called, so the requests go out without an await;
        // the assembly then stays suspended on the held diarizer.
        auto assembling = MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal, m_meeting->records, &held,
                                                               std::nullopt, std::nullopt);
        // Runs the event loop while waiting. If the assembler waited for the first track before
        // asking for the second, the count would stay at 1, because nothing opens the diarizer
        // yet, and this would time out with false.
        const bool bothAsked = QTest::qWaitFor([&] { return held.calls == 2; });
        // Opened before `bothAsked` is checked, because a failing QVERIFY leaves the function at
        // once and would abandon an assembly that still uses the local diarizer.
        held.open = true;
        const auto output = QCoro::waitFor(std::move(assembling));
        QVERIFY(bothAsked);
        QCOMPARE(held.releases, 1);
        QVERIFY(output.transcript.speakersSeparated);
        QVERIFY(output.transcript == expected.transcript);
        QCOMPARE(output.echoRemovedWords, expected.echoRemovedWords);
    }

    // The meeting's tracks read ahead while it was recorded give the transcript, its speakers and
    // their voices that the tracks diarized whole at the stop give.
    void aFollowedRecordingAssemblesAsTheWholeTracks()
    {
        QTemporaryDir models;
        // The folder holds a revision marker and no model files. write returns the number of
        // bytes, so 2 means that all of "r1" was written, and close flushes it before a diarizer
        // can look for it.
        QDir().mkpath(models.filePath(Diarizer::modelFolderName));
        QFile marker(models.filePath(Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision")));
        QVERIFY(marker.open(QIODevice::WriteOnly) && marker.write("r1") == 2);
        marker.close();
        // Shared by both diarizers, so they judge speech with the same kind of detector and a
        // difference cannot come from there.
        const auto energy = [] { return std::make_unique<EnergyStreamingVAD>(); };
        const Diarizer::Options options{0.6, 0.2, 8, std::nullopt, std::nullopt};
        OfflineDiarizer whole(models.path(), options, energy);
        OfflineMeetingDiarizer wholePort(whole);
        const auto expected = QCoro::waitFor(MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal,
                                                                                   m_meeting->records, &wholePort, std::nullopt,
                                                                                   std::nullopt));
        // Same folder, options and detector as `whole`; reading ahead is the one thing that
        // differs.
        OfflineDiarizer followed(models.path(), options, energy);
        OfflineMeetingDiarizer followedPort(followed);
        // Twenty seconds left for the stop: both tracks speak in them.
        followed.follow(m_meeting->dir.path(), 3600, 20.0);
        // The last twenty seconds run from 90 to 110 s and hold the far end's turn at 91 to 105
        // and the user's answer at 105.5 to 108.5. Waiting here lets the read-ahead finish before
        // the assembly asks for it.
        QCoro::waitFor(followed.catchUp(m_meeting->dir.path()));
        QCOMPARE(followed.followedSamples(m_meeting->dir.path()).size(), 2);
        const auto output = QCoro::waitFor(MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal,
                                                                                 m_meeting->records, &followedPort, std::nullopt,
                                                                                 std::nullopt));
        // Shows that the assembly used what had been read ahead for both tracks. Without this
        // check the comparisons below would also pass if that work were ignored and the tracks
        // diarized whole again.
        QCOMPARE(followed.followedTaken(), 2);
        QVERIFY(expected.transcript.speakersSeparated);
        // Keeps the comparison from passing on two transcripts that are equal merely because no
        // voices were told apart.
        QVERIFY(expected.transcript.speakers.size() >= 2);
        QVERIFY(output.transcript == expected.transcript);
        // The loop below visits the expected keys alone, so this is what catches an extra voice in
        // the output.
        QCOMPARE(output.voices.keys(), expected.voices.keys());
        for (const auto &key : expected.voices.keys())
            QCOMPARE(output.voices.value(key), expected.voices.value(key));
        QCOMPARE(output.echoRemovedWords, expected.echoRemovedWords);
    }

    // A track's words may come from a record whose text is only a line break or another space
    // than a plain one, as long as it has a word list: such a track is diarized like any other.
    void everyTrackWithWordsIsDiarized_data()
    {
        // The rows change the record's text and nothing else; the word list is the same in all
        // three. QString::trimmed would leave nothing of the first two texts, so a test on trimmed
        // text would skip a track that has words.
        QTest::addColumn<QString>("microphoneText");
        QTest::newRow("line break") << QStringLiteral("\n");
        QTest::newRow("no-break space") << QStringLiteral("\u00a0");
        QTest::newRow("plain text") << QStringLiteral("hello there");
    }
    void everyTrackWithWordsIsDiarized()
    {
        QFETCH(QString, microphoneText);
        // No WAV file is written here: the scripted diarizer looks at the file name and never
        // opens the file.
        QTemporaryDir dir;
        const int64_t frames = int64_t(10 * kRate);
        const auto journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, frames, kBase),
                                             journalSegment(MeetingTrack::System, 0, frames, kBase)});
        const QStringList hello{"hello", "there"}, fine{"fine", "thanks"};
        const std::vector<MeetingSegmentRecord> records{
            doneRecord(MeetingTrack::Microphone, 0, int64_t(1 * kRate), int64_t(2 * kRate), microphoneText, spacedWords(hello, 0.1, 0.9)),
            doneRecord(MeetingTrack::System, 0, int64_t(5 * kRate), int64_t(6 * kRate), fine.join(' '), spacedWords(fine, 0.1, 0.9))};
        ScriptedDiarizer diarizer;
        // One turn over the whole ten seconds, so the words at 1 to 2 s on the microphone and at 5
        // to 6 s on the system track both fall inside a turn.
        diarizer.turnsByTrackFile.insert(QStringLiteral("microphone-0000.wav"), {{QStringLiteral("A"), 0, 10}});
        diarizer.turnsByTrackFile.insert(QStringLiteral("system-0000.wav"), {{QStringLiteral("X"), 0, 10}});
        const auto output = QCoro::waitFor(
            MeetingTranscriptAssembler::assemble(dir.path(), journal, records, &diarizer, std::nullopt, std::nullopt));
        // A microphone track passed over for its blank text would leave this at 1.
        QCOMPARE(diarizer.calls, 2);
        QVERIFY(output.transcript.speakersSeparated);
        // The label "A" exists nowhere but in the scripted microphone turn, so this key proves
        // that the track's diarization reached the result.
        QVERIFY(output.voices.contains(MeetingTranscriptBuilder::VoiceKey{MeetingTrack::Microphone, QStringLiteral("A")}));
    }

    void withoutDiarizerOrWhenOneTrackFailsVoicesAreWholeTracks()
    {
        // With a null diarizer the assembly still succeeds, with one speaker for each of the two
        // tracks.
        const auto plain = QCoro::waitFor(MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal,
                                                                                m_meeting->records, nullptr, std::nullopt, std::nullopt));
        QVERIFY(!plain.transcript.speakersSeparated);
        QCOMPARE(plain.transcript.speakers.size(), size_t(2));
        // Without diarized voices there is nothing from which to learn the user's voice.
        QVERIFY(!plain.userEmbeddingToLearn);

        ScriptedDiarizer diarizer;
        diarizer.turnsByTrackFile.insert(QStringLiteral("microphone-0000.wav"), m_meeting->turns(m_meeting->user));
        diarizer.failing.insert(QStringLiteral("system-0000.wav"));
        // Has to come before the call that logs. Qt Test also fails the test if the announced
        // message never appears, so this checks the logging as well.
        QTest::ignoreMessage(QtCriticalMsg, "Diarization of system failed: scripted failure");
        const auto failed = QCoro::waitFor(MeetingTranscriptAssembler::assemble(m_meeting->dir.path(), m_meeting->journal,
                                                                                 m_meeting->records, &diarizer, std::nullopt, std::nullopt));
        // The microphone was diarized successfully, yet its result is not used alone: one failed
        // track puts both back to whole-track voices.
        QVERIFY(!failed.transcript.speakersSeparated);
        QCOMPARE(failed.transcript.speakers.size(), size_t(2));
        // The diarizer is released after a failure too.
        QCOMPARE(diarizer.releases, 1);
    }

    void shortVoicesMergeIntoTheMostSimilar_data()
    {
        QTest::addColumn<std::vector<float>>("shortCentroid");
        QTest::addColumn<QString>("label");
        // Both centroids have a length of about 1, so their similarity to A's {1, 0} is simply the
        // first number: 0.6 merges and 0.45 does not. The limit lies somewhere between the two.
        QTest::newRow("similarity 0.6") << std::vector<float>{0.6f, 0.8f} << QStringLiteral("A");
        QTest::newRow("similarity 0.45") << std::vector<float>{0.45f, 0.893f} << QStringLiteral("B");
    }
    void shortVoicesMergeIntoTheMostSimilar()
    {
        QFETCH(std::vector<float>, shortCentroid);
        QFETCH(QString, label);
        // A single word that fills the whole interval, so the talk time of a voice is easy to read
        // off: 40 s for A, and 1.5 + 1 = 2.5 s for B.
        auto w = [](double s, double e) { return MeetingTimedWord{MeetingTrack::System, s, e, QStringLiteral(" x"), {}, {}, {}}; };
        const std::vector<AttributedUtterance> utterances{{MeetingTrack::System, QStringLiteral("A"), {w(0, 40)}, false},
                                                          {MeetingTrack::System, QStringLiteral("B"), {w(41, 42.5)}, false},
                                                          {MeetingTrack::System, QStringLiteral("B"), {w(43, 44)}, false}};
        MeetingTranscriptAssembler::Centroids centroids;
        centroids.insert({MeetingTrack::System, QStringLiteral("A")}, {1, 0});
        centroids.insert({MeetingTrack::System, QStringLiteral("B")}, shortCentroid);
        const auto out = MeetingTranscriptAssembler::mergeShortVoices(utterances, centroids);
        // Looks at B's first utterance, which carries A's label after a merge and keeps its own
        // otherwise.
        QCOMPARE(out[1].label, label);
    }

    void meetingModes_data()
    {
        QTest::addColumn<double>("systemShare");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<MeetingMode>("mode");
        // Echo is set here and still does not matter: a system share of 0.03 decides for InRoom
        // first. The other rows keep the share at 0.4 and vary the second voice and the echo.
        QTest::newRow("little remote talk") << 0.03 << 100.0 << 0.0 << true << MeetingMode::InRoom;
        // 35 s make the second voice count as established, while the 5 s in the rows below do not;
        // there the echo flag alone chooses between the two remote modes.
        QTest::newRow("two established voices in the room") << 0.4 << 40.0 << 35.0 << false << MeetingMode::Hybrid;
        QTest::newRow("remote with echo") << 0.4 << 40.0 << 5.0 << true << MeetingMode::RemoteWithEcho;
        QTest::newRow("remote") << 0.4 << 40.0 << 5.0 << false << MeetingMode::Remote;
    }
    void meetingModes()
    {
        QFETCH(double, systemShare);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(bool, echo);
        QFETCH(MeetingMode, mode);
        QMap<QString, double> talk{{QStringLiteral("a"), first}, {QStringLiteral("b"), second}};
        QCOMPARE(MeetingTranscriptAssembler::meetingMode(echo, talk, systemShare, 0), mode);
    }

    void embeddingToLearn_data()
    {
        QTest::addColumn<double>("main");
        QTest::addColumn<double>("other");
        QTest::addColumn<bool>("learned");
        // 600 / 620 is about 0.97 of the talk. The next row has a still higher share, 55 / 56 or
        // about 0.98, and is refused, so a high share is not enough without enough seconds.
        QTest::newRow("600 of 620 s") << 600.0 << 20.0 << true;
        QTest::newRow("55 s") << 55.0 << 1.0 << false;
        QTest::newRow("0.85 of the talk") << 85.0 << 15.0 << false;
    }
    void embeddingToLearn()
    {
        QFETCH(double, main);
        QFETCH(double, other);
        QFETCH(bool, learned);
        QMap<QString, double> talk{{QStringLiteral("a"), main}, {QStringLiteral("b"), other}};
        // The main voice has a centroid in every row, so an empty result comes from the talk times
        // and not from a missing embedding.
        QHash<QString, std::vector<float>> centroids{{QStringLiteral("a"), {1, 2}}};
        QCOMPARE(MeetingTranscriptAssembler::embeddingToLearn(talk, centroids).has_value(), learned);
    }

    void finaliserAppliesTermsThenReplacements()
    {
        QTemporaryDir dir;
        // Settings and dictionary both live in the temporary folder, so the test neither reads nor
        // changes those of the person running it.
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
        PersonalDictionaryStore store(dir.filePath(QStringLiteral("P.json")), defaults, [] { return QString(); });
        (void)store.addWords(QStringLiteral("Kubernetes"));
        QVERIFY(store.addReplacement(QStringLiteral("the draft"), QStringLiteral("the proposal"), true));
        FakeSpellChecker checker;
        // "kubernetis" is not among the known words, which leaves it open to correction into the
        // dictionary's "Kubernetes".
        checker.known = {"deploy", "to", "send", "the", "draft", "tonight"};
        MeetingTranscriptFinalizer finalizer{&store, &checker, TermCorrectionPolicy::standard()};

        MeetingTranscript transcript;
        auto utterance = [](QString text, std::optional<QString> language) {
            MeetingTranscript::Utterance u;
            u.text = std::move(text);
            u.language = std::move(language);
            return u;
        };
        transcript.utterances = {utterance(QStringLiteral("we deploy to kubernetis tonight"), QStringLiteral("en")),
                                 utterance(QStringLiteral("send the draft"), QStringLiteral("fr")),
                                 utterance(QStringLiteral("nothing here"), QStringLiteral("en"))};
        auto [done, changed] = QCoro::waitFor(finalizer.finalize(transcript));
        QCOMPARE(done.utterances[0].text, QStringLiteral("we deploy to Kubernetes tonight"));
        // French keeps its words through the term pass but still gets the Replacements.
        QCOMPARE(done.utterances[1].text, QStringLiteral("send the proposal"));
        // The first utterance changed through the term and the second through the Replacement; the
        // third matched neither.
        QCOMPARE(changed, 2);

        // New Replacements are used by the next meeting's pass.
        QVERIFY(store.addReplacement(QStringLiteral("nothing"), QStringLiteral("something"), true));
        // The same finalizer and the same input again. The finalizer points at the store, so the
        // added Replacement applies without building a new one. The first pass left `transcript`
        // as it was, so all three utterances count as changed now.
        auto [again, changedAgain] = QCoro::waitFor(finalizer.finalize(transcript));
        QCOMPARE(again.utterances[2].text, QStringLiteral("something here"));
        QCOMPARE(changedAgain, 3);

        // An empty transcript comes back empty and counts no changes.
        auto [empty, none] = QCoro::waitFor(finalizer.finalize(MeetingTranscript{}));
        QVERIFY(empty.utterances.empty());
        QCOMPARE(none, 0);
    }

    // Only the text that ends up stored counts: a term correction that a Replacement undoes, or a
    // rewrite into the same letters in another Unicode form, leaves the utterance as it was.
    void finaliserCountsOnlyTextThatEndsDifferent()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
        PersonalDictionaryStore store(dir.filePath(QStringLiteral("P.json")), defaults, [] { return QString(); });
        (void)store.addWords(QStringLiteral("Kubernetes"));
        // Turns the corrected term back: "kubernetis" becomes "Kubernetes" in the term pass and
        // "kubernetis" again here, so the text ends where it began.
        QVERIFY(store.addReplacement(QStringLiteral("Kubernetes"), QStringLiteral("kubernetis"), true));
        // A decomposed "é" written back precomposed.
        QVERIFY(store.addReplacement(QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00e9"), true));
        FakeSpellChecker checker;
        checker.known = {"deploy", "to", "tonight", "meet", "at", "the"};
        MeetingTranscriptFinalizer finalizer{&store, &checker, TermCorrectionPolicy::standard()};

        MeetingTranscript transcript;
        for (const QString &text : {QStringLiteral("we deploy to kubernetis tonight"), QStringLiteral("meet at the cafe\u0301")}) {
            MeetingTranscript::Utterance u;
            u.text = text;
            u.language = QStringLiteral("en");
            transcript.utterances.push_back(u);
        }
        auto [done, changed] = QCoro::waitFor(finalizer.finalize(transcript));
        // Both utterances are rewritten on the way, so counting the rewrites instead of comparing
        // first and last text would not give 0.
        QCOMPARE(changed, 0);
        QCOMPARE(done.utterances[0].text, transcript.utterances[0].text);
        // QString compares code units, so "e" with a combining accent differs from the single "é".
        // This passes only if the original decomposed text is kept, not merely one that looks the
        // same.
        QCOMPARE(done.utterances[1].text, transcript.utterances[1].text);
    }
};

// Runs the tests under a QCoreApplication, whose event loop drives the coroutines, without needing
// a display.
QTEST_GUILESS_MAIN(TestMeetingTranscriptAssembly)
#include "tst_MeetingTranscriptAssembly.moc"
