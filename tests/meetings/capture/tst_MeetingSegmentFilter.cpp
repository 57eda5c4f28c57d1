/*
 * Checks what happens to recognised speech after a segment is transcribed: whether it is kept or
 * dropped, how its text is normalised and cleaned of loops, and which language it is taken to be
 * in. Most tests are pairs of a data table and a body that feeds one row to the filter, the policy
 * or an engine and compares the result. Rows often sit on both sides of a limit, so moving a
 * threshold by a hundredth breaks a test. No model is loaded: a scripted Whisper context returns
 * prepared segments, and the other engine calls run on plain values or without a context.
 */
#include "meetings/capture/live/MeetingLanguagePolicy.h"
#include "meetings/capture/live/MeetingSegmentFilter.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"

#include "speech/WhisperContext.h"

#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
namespace Filter = MeetingSegmentFilter;

namespace {

// Leaves every confidence field unset and the word list empty, so a verdict on it rests on the
// text and on what the caller adds or passes in.
MeetingSegmentASR textResult(const QString &text)
{
    MeetingSegmentASR r;
    r.text = text;
    return r;
}

// Builds words the way the engines deliver them, each with its leading space, 0.2 s long and
// starting every 0.25 s. For "so", "and" that gives the text " so and", with words at 0 to 0.2 s
// and 0.25 to 0.45 s. Text and words agree, which lets a test check that both are shortened
// together.
MeetingSegmentASR wordsResult(const QStringList &words)
{
    MeetingSegmentASR r;
    double t = 0;
    for (const QString &w : words) {
        r.words.push_back({QLatin1Char(' ') + w, t, t + 0.2, 0.9f});
        r.text += QLatin1Char(' ') + w;
        t += 0.25;
    }
    return r;
}

// Times are in seconds, and p is the probability that is averaged into a word or a whole result.
WhisperTimedToken token(const char *bytes, double start, double end, float p)
{
    return WhisperTimedToken{QByteArray(bytes), start, end, p, -0.1f};
}

// A loaded model that answers every run with the same result.
class ScriptedWhisper final : public WhisperContextServing {
public:
    // Has to be filled in before the engine runs, since run() hands back whatever stands here.
    WhisperRun answer;
    // The samples, language and options are ignored, so a test sees only what the engine makes of
    // the answer.
    QCoro::Task<WhisperRun> run(SampleBuffer, std::optional<QString>, std::optional<WhisperDecodingOptions>,
                                WhisperAbortFlagPtr) override
    {
        co_return answer;
    }
    // Finds no language at all, so a language in the result can come only from the run itself or
    // from the engine's own default.
    QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer) override { co_return std::nullopt; }
    QCoro::Task<void> releaseModel() override { co_return; }
};

// The times are taken as given: an end before the start is allowed and is used to build a segment
// without a usable duration.
WhisperTextSegment timedSegment(double start, double end, float noSpeech, std::vector<WhisperTimedToken> tokens = {})
{
    WhisperTextSegment segment;
    segment.start = start;
    segment.end = end;
    segment.noSpeechProbability = noSpeech;
    segment.tokens = std::move(tokens);
    return segment;
}

} // namespace

// Test table columns are stored by metatype, so these types must be declared before the first
// addColumn or QFETCH that names them. The macro has to stand at global scope, hence the full qh::
// names.
Q_DECLARE_METATYPE(std::optional<float>)
Q_DECLARE_METATYPE(std::vector<qh::WhisperTextSegment>)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_MeetingSegmentFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("vadMean");
        // A negative value stands for a result without any token probability, which differs from a
        // probability of 0.
        QTest::addColumn<float>("meanToken");
        QTest::addColumn<QString>("expected"); // "keep" or the drop reason

        // Three blanks are as empty as no text, and so is punctuation alone in the next row, even
        // with strong voice activity.
        QTest::newRow("empty") << QStringLiteral("   ") << 0.9f << 0.9f << QStringLiteral("empty");
        QTest::newRow("punctuation only") << QStringLiteral("...!?") << 0.9f << 0.9f << QStringLiteral("empty");
        // A lone "you" is dropped only on weak voice activity: at 0.5 it goes, at 0.7 in the next
        // row it stays.
        QTest::newRow("lone you, weak") << QStringLiteral("you") << 0.5f << -1.0f << QStringLiteral("silencePhrase");
        QTest::newRow("lone you, strong") << QStringLiteral("you") << 0.7f << -1.0f << QStringLiteral("keep");
        // Closing credits are dropped even at 0.9, where a lone "you" would be kept. The plain
        // "Thank you." below has the same values and stays, so the phrases must not be matched by
        // their common words.
        QTest::newRow("credits") << QStringLiteral("Thanks for watching! Thank you for watching.") << 0.9f << 0.5f
                                 << QStringLiteral("silencePhrase");
        QTest::newRow("thank you is speech") << QStringLiteral("Thank you.") << 0.9f << 0.5f << QStringLiteral("keep");
        QTest::newRow("bracketed music") << QStringLiteral("[MUSIC]") << 0.5f << -1.0f << QStringLiteral("silencePhrase");
        QTest::newRow("notes") << QString(QChar(0x266A)) + QString(QChar(0x266A)) << 0.5f << -1.0f << QStringLiteral("silencePhrase");
        QTest::newRow("47 characters") << QStringLiteral("abababababababababababababababababababababababa") << 0.9f << 0.9f
                                       << QStringLiteral("keep");
        // Six words in 30 characters, ten times over: 300 characters that are not folded into one
        // sentence but dropped as a whole.
        QTest::newRow("sentence loop") << QStringLiteral("we will meet again next week. ").repeated(10) << 0.9f << 0.9f
                                       << QStringLiteral("repetition");
        // A single repeated word is reduced to one "okay" before repetition is judged, so a
        // hundred of them still leave something to keep.
        QTest::newRow("word loop collapses") << QStringLiteral("okay ").repeated(100) << 0.9f << 0.9f << QStringLiteral("keep");
    }
    void verdicts()
    {
        QFETCH(QString, text);
        QFETCH(float, vadMean);
        QFETCH(float, meanToken);
        QFETCH(QString, expected);
        MeetingSegmentASR r = textResult(text);
        // Set only for a real value, so that the -1 of the table never reaches the filter as a
        // probability.
        if (meanToken >= 0)
            r.meanTokenProbability = meanToken;
        // The level is left out here, so the rule for quiet segments takes no part in these rows.
        const Filter::Verdict v = Filter::verdict(r, vadMean, std::nullopt, 0, 10);
        QCOMPARE(v.keep ? QStringLiteral("keep") : Filter::reasonRawValue(v.reason), expected);
    }

    // One result is changed step by step, so the order of the checks matters. Each limit itself
    // still passes: 0.6 is kept and 0.61 dropped, -1.0 is kept and -1.01 dropped.
    void confidenceRulesAreStrict()
    {
        MeetingSegmentASR r = textResult(QStringLiteral("the budget is approved"));
        r.noSpeechProbability = 0.6f;
        // Already low before the first check, so that the no-speech value alone makes the
        // difference between keeping and dropping.
        r.averageLogProbability = -1.5f;
        QVERIFY(Filter::verdict(r, std::nullopt, std::nullopt, 0, 5).keep);
        r.noSpeechProbability = 0.61f;
        QCOMPARE(Filter::verdict(r, std::nullopt, std::nullopt, 0, 5).reason, Filter::Reason::NoSpeech);
        // Cleared so that the no-speech rule cannot decide the two checks that follow; they depend
        // on the average and the level of -50.
        r.noSpeechProbability.reset();
        r.averageLogProbability = -1.0f;
        QVERIFY(Filter::verdict(r, std::nullopt, -50.0f, 0, 5).keep);
        r.averageLogProbability = -1.01f;
        QCOMPARE(Filter::verdict(r, std::nullopt, -50.0f, 0, 5).reason, Filter::Reason::QuietLowConfidence);
    }

    void normalizing()
    {
        // Brackets and punctuation vanish and capitals are lowered, but the words inside the
        // brackets stay.
        QCOMPARE(Filter::normalize(QStringLiteral("[Music] Thank you, thanks for WATCHING!")),
                 QStringLiteral("music thank you thanks for watching"));
        // A bracketed note of applause becomes the same word as a music note, so one phrase can
        // cover both. The accent of the word before it folds away.
        QCOMPARE(Filter::normalize(QStringLiteral("Suscríbete (aplausos)")), QStringLiteral("suscribete music"));
        // Vowel signs are part of the word, not diacritics, spacing or not ("का" "की"; "के" "कु"),
        // as is the kana voicing mark ("か" "が"); accents on Latin letters fold away.
        QCOMPARE(Filter::normalize(QStringLiteral("का की")), QStringLiteral("का की"));
        QCOMPARE(Filter::normalize(QStringLiteral("के कु")), QStringLiteral("के कु"));
        // The result stays in decomposed form, where the voiced kana is a base letter plus a
        // combining mark. The expected text must be decomposed too, or equal-looking strings would
        // differ.
        QCOMPARE(Filter::normalize(QStringLiteral("か が")), QStringLiteral("か が").normalized(QString::NormalizationForm_KD));
        // If the voicing mark were folded like a Latin accent, these two syllables would become
        // the same.
        QVERIFY(Filter::normalize(QStringLiteral("か")) != Filter::normalize(QStringLiteral("が")));
        QCOMPARE(Filter::normalize(QStringLiteral("Ünïcödé")), QStringLiteral("unicode"));
    }

    void repetitionCollapse()
    {
        // Five in a row shrink to one, and the word list shrinks with the text: six words become
        // two. Three in a row, checked below, are ordinary speech and stay.
        const auto collapsed = Filter::collapseRepetitions(wordsResult({"so", "so", "so", "so", "so", "and"}));
        QCOMPARE(collapsed.text, QStringLiteral(" so and"));
        QCOMPARE(collapsed.words.size(), size_t(2));
        QCOMPARE(Filter::collapseRepetitions(wordsResult({"so", "so", "so", "and"})).text, QStringLiteral(" so so so and"));
        // Phrases of two words count as well, here said four times. This result has no word list,
        // so the loop has to be found in the text alone.
        QCOMPARE(Filter::collapseRepetitions(textResult(QStringLiteral("I mean I mean I mean I mean"))).text, QStringLiteral("I mean"));
        // Four Hindi words that share only their consonant are four words, not a loop.
        const QStringList hindi{QStringLiteral("का"), QStringLiteral("की"), QStringLiteral("को"), QStringLiteral("कौ")};
        // Were the vowel signs dropped, all four would compare equal and look like one word said
        // four times.
        QCOMPARE(Filter::collapseRepetitions(wordsResult(hindi)).words.size(), size_t(4));
    }

    // Words are judged by their middle, with some slack around the speech that is wider after it
    // than before it: 0.31 s too early is out, 0.5 s too late is still in. The text is rebuilt
    // from the words that remain.
    void speechWindow()
    {
        MeetingSegmentASR r;
        r.words = {{QStringLiteral(" early"), 0.0, 0.18, 0.9f}, {QStringLiteral(" inside"), 1.0, 1.2, 0.9f}, {QStringLiteral(" late"), 2.4, 2.6, 0.9f}};
        r.text = QStringLiteral(" early inside late");
        // Speech from 0.4 s to 2.0 s: the early word's middle is 0.31 s before it, the late word's 0.5 s after.
        const auto kept = Filter::keepSpeechWindow(r, 0.4, 2.0);
        QCOMPARE(kept.text, QStringLiteral(" inside late"));
    }

    void wordsFromTokens()
    {
        WhisperTextSegment segment;
        // A token with a leading space opens a word and one without continues it. The empty token
        // must not count: "Hello" averages 0.5 and 0.7 to 0.6, while including its 0.1 would give
        // about 0.43.
        segment.tokens = {token(" Hel", 0.0, 0.2, 0.5f), token("lo", 0.2, 0.4, 0.7f), token("", 0.4, 0.4, 0.1f), token(" world", 0.5, 0.9, 0.9f)};
        const auto words = MeetingSegmentASR::wordsFrom({segment});
        QCOMPARE(words.size(), size_t(2));
        QCOMPARE(words[0], (MeetingWord{QStringLiteral(" Hello"), 0.0, 0.4, 0.6f}));
        QCOMPARE(words[1].text, QStringLiteral(" world"));
        QCOMPARE(MeetingSegmentASR::textFrom({segment}), QStringLiteral(" Hello world"));

        // Parakeet pieces: the boundary mark opens a word.
        const QString mark(QChar(0x2581));
        // The mark turns into the leading space that Whisper words carry, so both engines give the
        // same form. The last piece is a mark with nothing after it and yields no word, which
        // leaves two.
        const auto pieces = ParakeetMeetingEngine::words(
            {{mark + QStringLiteral("Hel"), 0.0, 0.2, 0.4f}, {QStringLiteral("lo"), 0.2, 0.3, 0.6f}, {mark + QStringLiteral("world"), 0.4, 0.8, 0.8f}, {mark, 0.9, 1.0, 0.1f}});
        QCOMPARE(pieces.size(), size_t(2));
        QCOMPARE(pieces[0], (MeetingWord{QStringLiteral(" Hello"), 0.0, 0.3, 0.5f}));
        QCOMPARE(pieces[1].text, QStringLiteral(" world"));
    }

    // What a Whisper run says of its segment: no-speech probability weighted by the segments'
    // durations (the highest when they last nothing), token probabilities averaged, and the
    // language the run reports over the English-only model's own.
    void whisperResultFromItsSegments_data()
    {
        QTest::addColumn<std::vector<WhisperTextSegment>>("segments");
        QTest::addColumn<std::optional<QString>>("reported");
        QTest::addColumn<std::optional<float>>("noSpeech");
        QTest::addColumn<std::optional<float>>("meanToken");
        QTest::addColumn<QString>("language");
        // No-speech is (1 × 0.2 + 3 × 0.6) / 4 = 0.5. The token mean is (0.5 + 1.0) / 2 = 0.75,
        // not weighted: by duration it would be 0.875.
        QTest::newRow("weighted by duration")
            << std::vector{timedSegment(0, 1, 0.2f, {token(" a", 0, 1, 0.5f)}), timedSegment(1, 4, 0.6f, {token(" b", 1, 4, 1.0f)})}
            << std::optional<QString>() << std::optional(0.5f) << std::optional(0.75f) << QStringLiteral("en");
        // One segment has no length and the other ends before it starts, so there is no duration
        // to divide by, and the larger of 0.3 and 0.7 is taken.
        QTest::newRow("segments lasting nothing give the highest")
            << std::vector{timedSegment(1, 1, 0.3f), timedSegment(2, 1, 0.7f)} << std::optional<QString>()
            << std::optional(0.7f) << std::optional<float>() << QStringLiteral("en");
        // Without segments the probabilities stay unset rather than 0, which would read as certain
        // speech.
        QTest::newRow("no segments") << std::vector<WhisperTextSegment>{} << std::optional<QString>()
                                     << std::optional<float>() << std::optional<float>() << QStringLiteral("en");
        QTest::newRow("the run names another language")
            << std::vector{timedSegment(0, 2, 0.1f)} << std::optional(QStringLiteral("de")) << std::optional(0.1f)
            << std::optional<float>() << QStringLiteral("de");
    }
    void whisperResultFromItsSegments()
    {
        QFETCH(std::vector<WhisperTextSegment>, segments);
        QFETCH(std::optional<QString>, reported);
        QFETCH(std::optional<float>, noSpeech);
        QFETCH(std::optional<float>, meanToken);
        QFETCH(QString, language);
        auto context = std::make_shared<ScriptedWhisper>();
        context->answer.status = WhisperRun::Status::Succeeded;
        context->answer.segments = segments;
        context->answer.languageCode = reported;
        // The last argument marks the model as English-only, which is where the "en" of most rows
        // comes from.
        WhisperMeetingEngine engine(context, QStringLiteral("ggml-base.en"), WhisperMeetingEngine::meetingOptions(), true);
        // Two layers: the outer optional shows that the coroutine got to its end, the inner result
        // whether the transcription succeeded. Both are checked before the value is read.
        std::optional<Result<MeetingSegmentASR>> transcribed;
        // A coroutine lambda reaches its captures through the closure object, so the closure is
        // kept in a named variable that outlives the wait.
        const auto body = [&]() -> QCoro::Task<void> {
            transcribed = co_await engine.transcribe(std::vector<float>(16000), MeetingLanguagePolicy(), 1.0, nullptr);
        };
        QCoro::waitFor(body());
        QVERIFY(transcribed && *transcribed);
        const MeetingSegmentASR *result = &**transcribed;
        QCOMPARE(result->noSpeechProbability.has_value(), noSpeech.has_value());
        // Unwrapped first because QCOMPARE is tolerant for plain floats but exact for optionals,
        // and a weighted mean may be off in its last digit. The token means of the rows are exact
        // in binary and can be compared as they are.
        if (noSpeech)
            QCOMPARE(*result->noSpeechProbability, *noSpeech);
        QCOMPARE(result->meanTokenProbability, meanToken);
        // The average log probability comes from the tokens too, so it is there exactly when the
        // token mean is.
        QCOMPARE(result->averageLogProbability.has_value(), meanToken.has_value());
        QCOMPARE(result->language, std::optional(language));
        // Certainty and source stay the same even in the row where the run reports "de": only the
        // language itself is replaced.
        QCOMPARE(result->languageProbability, std::optional(1.0f));
        QCOMPARE(result->languageSource, QStringLiteral("only"));
        QCOMPARE(engine.identifier(), QStringLiteral("whisper:ggml-base.en"));
    }

    void languageGuessAmongCandidates()
    {
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(QStringLiteral("anything"), {}), std::nullopt);
        // A single candidate is the answer whatever the text says; this text is English.
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(QStringLiteral("anything"), {QStringLiteral("de")}), std::optional(QStringLiteral("de")));
        const QString german = QStringLiteral("Wir treffen uns morgen früh im Büro und besprechen die Zahlen für das nächste Quartal.");
        // The right language stands second, here and in the English case below, so falling back to
        // the first candidate would fail.
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(german, {QStringLiteral("en"), QStringLiteral("de")}), std::optional(QStringLiteral("de")));
        const QString english = QStringLiteral("We will meet tomorrow morning in the office and discuss the numbers for the next quarter.");
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(english, {QStringLiteral("de"), QStringLiteral("en")}), std::optional(QStringLiteral("en")));
        // Short lines, whose nearest fingerprints among all languages are none of the user's:
        // still told apart among the user's own, whichever comes first.
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(QStringLiteral("Thank you all."), {QStringLiteral("de"), QStringLiteral("en")}),
                 std::optional(QStringLiteral("en")));
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(QStringLiteral("Okay, danke."), {QStringLiteral("en"), QStringLiteral("de")}),
                 std::optional(QStringLiteral("de")));
        // Too short to tell: the first candidate.
        QCOMPARE(ParakeetMeetingEngine::guessLanguage(QStringLiteral("OK"), {QStringLiteral("fr"), QStringLiteral("en")}),
                 std::optional(QStringLiteral("fr")));
    }

    void languagePolicy_data()
    {
        QTest::addColumn<QStringList>("candidates");
        // How many confident German segments were heard before the choice; this is what the priors
        // are built from.
        QTest::addColumn<int>("deCount");
        QTest::addColumn<QStringList>("detected"); // "code=probability"
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected"); // "code probability source"
        const QStringList enDe{QStringLiteral("en"), QStringLiteral("de")};
        // The probability reported is the detected 0.4, not the weighted score by which German
        // won.
        QTest::newRow("prior wins short") << enDe << 3 << QStringList{"en=0.55", "de=0.40"} << 5.0 << QStringLiteral("de 0.4 prior");
        QTest::newRow("evidence wins long") << enDe << 3 << QStringList{"en=0.55", "de=0.40"} << 10.0 << QStringLiteral("en 0.55 detected");
        // The priors weigh fully below 3 s, half from 3 s and a fifth from 8 s.
        QTest::newRow("prior wins under 3 s") << enDe << 1 << QStringList{"en=0.6", "de=0.4"} << 2.9 << QStringLiteral("de 0.4 prior");
        // The same input as the row above, 0.1 s longer: the prior drops to half its weight and
        // the detection takes over. The next two rows do the same around 8 s.
        QTest::newRow("evidence wins at 3 s") << enDe << 1 << QStringList{"en=0.6", "de=0.4"} << 3.0 << QStringLiteral("en 0.6 detected");
        QTest::newRow("prior wins just under 8 s") << enDe << 3 << QStringList{"en=0.55", "de=0.40"} << 7.99 << QStringLiteral("de 0.4 prior");
        QTest::newRow("evidence wins at 8 s") << enDe << 3 << QStringList{"en=0.55", "de=0.40"} << 8.0 << QStringLiteral("en 0.55 detected");
        // With neither detection nor counts the candidates tie and the first wins, with
        // probability 0. In the next row two German segments are enough to decide.
        QTest::newRow("nothing detected") << enDe << 0 << QStringList{} << 5.0 << QStringLiteral("en 0 detected");
        QTest::newRow("nothing detected, counts") << enDe << 2 << QStringList{} << 5.0 << QStringLiteral("de 0 prior");
        // Exactly at both limits: a language outside the candidates is accepted from 3 s and from
        // 0.8 on. The next two rows miss one limit each, 2.9 s and 0.79, and fall back to a
        // candidate.
        QTest::newRow("foreign") << enDe << 0 << QStringList{"fr=0.8", "en=0.05", "de=0.05"} << 3.0 << QStringLiteral("fr 0.8 foreign");
        QTest::newRow("too short for foreign") << enDe << 0 << QStringList{"fr=0.95"} << 2.9 << QStringLiteral("en 0 detected");
        QTest::newRow("not confident enough") << enDe << 0 << QStringList{"fr=0.79", "de=0.05"} << 5.0 << QStringLiteral("de 0.05 detected");
        // The detected "en" is ignored when there is just one candidate to choose from.
        QTest::newRow("only") << QStringList{QStringLiteral("de")} << 0 << QStringList{"en=0.7"} << 5.0 << QStringLiteral("de 0 only");
        // Without candidates the most probable language wins even at 1 s, since nothing counts as
        // foreign. If nothing was detected either, the next row shows "en" as the last resort.
        QTest::newRow("no candidates") << QStringList{} << 0 << QStringList{"fr=0.4", "it=0.5"} << 1.0 << QStringLiteral("it 0.5 detected");
        QTest::newRow("no candidates, no detection") << QStringList{} << 0 << QStringList{} << 1.0 << QStringLiteral("en 0 detected");
    }
    void languagePolicy()
    {
        QFETCH(QStringList, candidates);
        QFETCH(int, deCount);
        QFETCH(QStringList, detected);
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        MeetingLanguagePolicy policy(candidates);
        // At 0.9 and 5 s every call passes the limits for being counted, so deCount calls give a
        // count of deCount.
        for (int i = 0; i < deCount; ++i)
            policy.observe(QStringLiteral("de"), 0.9f, 5);
        // Sorted by language code, so the order in which a row lists its detections has no
        // influence.
        QMap<QString, float> p;
        for (const QString &entry : detected)
            p.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1).toFloat());
        const auto choice = policy.choose(p, seconds);
        // Numbers are printed with six significant digits, so the float 0.4 reads "0.4" and not
        // the longer value it has as a double.
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(choice.language).arg(double(choice.probability)).arg(choice.source), expected);
    }

    // The language decoded in before a segment's detection is known: only its speed depends on it.
    void expectedLanguage_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("deCount");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        const QStringList enDe{QStringLiteral("en"), QStringLiteral("de")};
        // The only candidate goes before the language used last.
        QTest::newRow("only") << QStringList{QStringLiteral("fr")} << 0 << QStringLiteral("en") << QStringLiteral("fr");
        // Equal counts give the first candidate, although the last language was also one of them.
        QTest::newRow("first on ties") << enDe << 0 << QStringLiteral("de") << QStringLiteral("en");
        QTest::newRow("heard most") << enDe << 2 << QStringLiteral("en") << QStringLiteral("de");
        QTest::newRow("no candidates, last") << QStringList{} << 0 << QStringLiteral("it") << QStringLiteral("it");
        // An empty last language means that nothing has been decoded yet.
        QTest::newRow("no candidates, none yet") << QStringList{} << 0 << QString() << QStringLiteral("en");
    }
    void expectedLanguage()
    {
        QFETCH(QStringList, candidates);
        QFETCH(int, deCount);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        MeetingLanguagePolicy policy(candidates);
        for (int i = 0; i < deCount; ++i)
            policy.observe(QStringLiteral("de"), 0.9f, 5);
        QCOMPARE(WhisperMeetingEngine::expectedLanguage(policy, last), expected);
    }

    // A window is decoded in one language: Whisper joins neighbours only where theirs cannot
    // differ. One language set is not enough: a segment in another is still heard as foreign.
    void whisperJoinsOnlySegmentsOfOneLanguage_data()
    {
        QTest::addColumn<bool>("englishOnly");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<bool>("joins");
        const QStringList enDe{QStringLiteral("en"), QStringLiteral("de")};
        QTest::newRow("one language") << false << QStringList{QStringLiteral("de")} << false;
        QTest::newRow("two languages") << false << enDe << false;
        QTest::newRow("any language") << false << QStringList{} << false;
        // The model can only decode English, so two candidates do not stand in the way of joining.
        QTest::newRow("English-only model, two languages") << true << enDe << true;
    }
    void whisperJoinsOnlySegmentsOfOneLanguage()
    {
        QFETCH(bool, englishOnly);
        QFETCH(QStringList, candidates);
        QFETCH(bool, joins);
        // No context is needed, because the engine is only asked whether it joins and never
        // transcribes.
        const WhisperMeetingEngine engine(nullptr, QStringLiteral("test"), WhisperMeetingEngine::meetingOptions(), englishOnly);
        QCOMPARE(engine.joinsSpeech(MeetingLanguagePolicy(candidates)), joins);
    }

    void observingCountsOnlyConfidentCandidates()
    {
        MeetingLanguagePolicy policy({QStringLiteral("en"), QStringLiteral("de")});
        // Each of these three calls misses just one condition: the length, the probability, or
        // being a candidate. None may leave an entry behind, not even one with a count of zero.
        policy.observe(QStringLiteral("de"), 0.9f, 3.99);
        policy.observe(QStringLiteral("de"), 0.79f, 5);
        policy.observe(QStringLiteral("fr"), 0.99f, 5);
        QVERIFY(policy.counts().isEmpty());
        // Exactly on both limits, which still counts: 0.8 and 4 s are the least that is accepted.
        policy.observe(QStringLiteral("de"), 0.8f, 4);
        QCOMPARE(policy.counts().value(QStringLiteral("de")), int64_t(1));
    }
};

// Runs with a core application and no GUI. The test class is declared in this source file, so its
// moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_MeetingSegmentFilter)
#include "tst_MeetingSegmentFilter.moc"
