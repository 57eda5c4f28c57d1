#include "meetings/capture/live/MeetingSpeechEngines.h"

#include "speech/LocalTranscriptionError.h"
#include "speech/WhisperContext.h"

#include <textcat.h>

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <map>
#include <mutex>

namespace qh {

namespace {

const QChar kBoundary(0x2581);

Error localError(const LocalTranscriptionError &error)
{
    return Error{error.code(), error.userMessage(), error.errorDescription()};
}

// The language guesser over the fingerprints Debian ships, narrowed to the user's candidates as a
// recogniser constrained to them is: over every fingerprint a short line ("Thank you all.") often
// ranks none of them near the top, and would be taken for the first. One guesser per set of
// candidates, made on first use and used under the lock.
struct TextCat {
    static constexpr const char *kFolder = "/usr/share/libexttextcat/";

    std::mutex lock;
    std::map<QString, void *> guessers; // by the candidates, sorted and joined

    static TextCat &shared()
    {
        static TextCat instance;
        return instance;
    }

    ~TextCat()
    {
        for (const auto &[codes, handle] : guessers)
            textcat_Done(handle);
    }

    // The candidate the text is most likely in; none when the guesser cannot tell (too short,
    // or no fingerprint of any candidate).
    std::optional<QString> best(const QString &text, QStringList candidates)
    {
        candidates.sort();
        candidates.removeDuplicates();
        std::lock_guard guard(lock);
        void *handle = guesserFor(candidates);
        if (!handle)
            return std::nullopt;
        const QByteArray utf8 = text.toUtf8();
        candidate_t *ranked = textcat_GetClassifyFullOutput(handle);
        const int n = textcat_ClassifyFull(handle, utf8.constData(), size_t(utf8.size()), ranked);
        std::optional<QString> found;
        for (int i = 0; i < n && !found; ++i) {
            const QString code = QString::fromUtf8(ranked[i].name).section(QLatin1Char('-'), 0, 0);
            if (candidates.contains(code))
                found = code;
        }
        textcat_ReleaseClassifyFullOutput(handle, ranked);
        return found;
    }

private:
    void *guesserFor(const QStringList &codes)
    {
        const QString key = codes.join(QLatin1Char(','));
        if (const auto it = guessers.find(key); it != guessers.end())
            return it->second;
        // The catalogue's lines ("de.lm  de--utf8") of the candidates' fingerprints.
        QByteArray kept;
        QFile catalogue(QString::fromLatin1(kFolder) + QStringLiteral("fpdb.conf"));
        if (catalogue.open(QIODevice::ReadOnly)) {
            while (!catalogue.atEnd()) {
                const QList<QByteArray> fields = catalogue.readLine().simplified().split(' ');
                if (fields.size() < 2 || fields[0].startsWith('#'))
                    continue;
                if (codes.contains(QString::fromLatin1(fields[1]).section(QLatin1Char('-'), 0, 0)))
                    kept += fields[0] + ' ' + fields[1] + '\n';
            }
        }
        if (kept.isEmpty())
            return nullptr;
        // The guesser reads its catalogue from a file, once, as it is made.
        QTemporaryFile narrowed;
        if (!narrowed.open() || narrowed.write(kept) != kept.size() || !narrowed.flush())
            return nullptr;
        void *handle = special_textcat_Init(QFile::encodeName(narrowed.fileName()).constData(), kFolder);
        if (!handle)
            return nullptr;
        textcat_SetProperty(handle, TCPROP_MINIMUM_DOCUMENT_SIZE, 3);
        guessers.emplace(key, handle);
        return handle;
    }
};

} // namespace

Error meetingModelUnavailable()
{
    return localError(LocalTranscriptionError::modelUnavailable(QStringLiteral("meeting")));
}

Error meetingModelLoadFailed(const LocalTranscriptionError &error)
{
    return localError(error);
}

Error parakeetMeetingError(ParakeetTranscriber::Error error)
{
    switch (error) {
    case ParakeetTranscriber::Error::NotPrepared:
        return Error{QStringLiteral("parakeet_not_prepared"), QStringLiteral("The meeting speech model is not ready."), {}};
    case ParakeetTranscriber::Error::ModelMissing:
        return Error{QStringLiteral("parakeet_model_missing"), QStringLiteral("The meeting speech model is not installed."), {}};
    case ParakeetTranscriber::Error::LoadFailed:
        return Error{QStringLiteral("parakeet_load_failed"), QStringLiteral("The meeting speech model could not be loaded."), {}};
    case ParakeetTranscriber::Error::TranscriptionFailed:
        break;
    }
    return Error{QStringLiteral("parakeet_failed"), QStringLiteral("The meeting audio could not be transcribed."), {}};
}

Error meetingTranscriptionAborted()
{
    return localError(LocalTranscriptionError::transcriptionAborted());
}

bool isMeetingTranscriptionAborted(const Error &error)
{
    return error.code == LocalTranscriptionError::transcriptionAborted().code();
}

QCoro::Task<Result<std::vector<MeetingSegmentASR>>> MeetingASREngine::transcribeWindow(MeetingSpeechWindow window, std::vector<float> samples,
                                                                                       MeetingLanguagePolicy policy, double,
                                                                                       WhisperAbortFlagPtr abort)
{
    std::vector<MeetingSegmentASR> results;
    for (size_t i = 0; i < window.parts().size(); ++i) {
        const auto &part = window.parts()[i];
        const double speechSeconds = double(part.speechEnd - part.speechStart) / double(MeetingSpeechWindow::kSampleRate);
        // Made in a statement of its own: GCC 12 mishandles by-value temporaries inside a co_await.
        auto transcription = transcribe(window.partSamples(samples, i), policy, speechSeconds, abort);
        auto result = co_await transcription;
        if (!result)
            co_return result.error();
        results.push_back(std::move(*result));
    }
    co_return results;
}

ParakeetMeetingEngine::ParakeetMeetingEngine(std::shared_ptr<ParakeetTranscriber> transcriber)
    : m_transcriber(std::move(transcriber))
{
}

std::vector<MeetingWord> ParakeetMeetingEngine::words(const std::vector<ParakeetTranscriber::Token> &tokens)
{
    std::vector<MeetingWord> words;
    QString text;
    double start = 0;
    double end = 0;
    std::vector<float> confidences;
    const auto close = [&] {
        const QString trimmed = MeetingSegmentFilter::trimSpacesAndTabs(text);
        if (!trimmed.isEmpty()) {
            float sum = 0;
            for (const float c : confidences)
                sum += c;
            std::optional<float> probability;
            if (!confidences.empty())
                probability = sum / float(confidences.size());
            words.push_back({QLatin1Char(' ') + trimmed, start, std::max(start, end), probability});
        }
        text.clear();
        confidences.clear();
    };
    for (const auto &token : tokens) {
        const bool opens = token.text.startsWith(kBoundary) || token.text.startsWith(QLatin1Char(' ')) || text.isEmpty();
        if (opens) {
            close();
            start = token.start;
        }
        QString piece = token.text;
        piece.replace(kBoundary, QLatin1Char(' '));
        text += piece;
        confidences.push_back(token.confidence);
        end = token.end;
    }
    close();
    return words;
}

std::optional<QString> ParakeetMeetingEngine::guessLanguage(const QString &text, const QStringList &candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    if (candidates.size() == 1)
        return candidates.front();
    return TextCat::shared().best(text, candidates).value_or(candidates.front());
}

QCoro::Task<Result<MeetingSegmentASR>> ParakeetMeetingEngine::transcribe(std::vector<float> samples, MeetingLanguagePolicy policy,
                                                                         double, WhisperAbortFlagPtr abort)
{
    if (abort && abort->isAborted())
        co_return meetingTranscriptionAborted();
    // Tasks are made in statements of their own: GCC 12 mishandles by-value temporaries inside a
    // co_await expression.
    auto transcription = m_transcriber->transcribe(std::move(samples));
    auto output = co_await transcription;
    if (!output)
        co_return parakeetMeetingError(output.error());
    MeetingSegmentASR result;
    result.text = output->text;
    result.words = words(output->tokens);
    result.language = guessLanguage(output->text, policy.candidates());
    result.languageSource = QStringLiteral("tagged");
    if (output->tokens.empty()) {
        result.meanTokenProbability = output->confidence;
    } else {
        float sum = 0;
        for (const auto &t : output->tokens)
            sum += t.confidence;
        result.meanTokenProbability = sum / float(output->tokens.size());
    }
    co_return result;
}

namespace {

// The twelve most probable detected languages, which is what the policy weighs.
QMap<QString, float> topLanguages(const std::optional<LanguageProbabilities> &detected)
{
    QMap<QString, float> top;
    if (!detected)
        return top;
    std::vector<std::pair<QString, float>> all;
    for (auto it = detected->cbegin(); it != detected->cend(); ++it)
        all.emplace_back(it.key(), it.value());
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (size_t i = 0; i < all.size() && i < 12; ++i)
        top.insert(all[i].first, all[i].second);
    return top;
}

} // namespace

QString WhisperMeetingEngine::expectedLanguage(const MeetingLanguagePolicy &policy, const QString &last)
{
    const QStringList &candidates = policy.candidates();
    if (candidates.isEmpty())
        return last.isEmpty() ? QStringLiteral("en") : last;
    QString best = candidates.front();
    int64_t bestCount = -1;
    for (const QString &c : candidates) {
        const int64_t count = policy.counts().value(c, 0);
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    return best;
}

WhisperMeetingEngine::WhisperMeetingEngine(std::shared_ptr<WhisperContextServing> context, QString modelName,
                                           WhisperDecodingOptions options, bool isEnglishOnly)
    : m_context(std::move(context))
    , m_modelName(std::move(modelName))
    , m_options(std::move(options))
    , m_isEnglishOnly(isEnglishOnly)
{
}

WhisperDecodingOptions WhisperMeetingEngine::meetingOptions()
{
    WhisperDecodingOptions options;
    options.temperature = 0;
    options.threadCount = 0;
    options.noContext = true;
    options.singleSegment = false;
    options.vadModelPath.reset();
    options.vadSpeechPadMs = 30;
    options.tokenTimestamps = true;
    options.suppressNonSpeechTokens = false;
    return options;
}

namespace {

// The failure of a run that did not succeed.
std::optional<Error> runFailure(const WhisperRun &run)
{
    if (run.status == WhisperRun::Status::Aborted)
        return meetingTranscriptionAborted();
    if (run.status == WhisperRun::Status::Failed)
        return localError(LocalTranscriptionError::transcriptionFailed());
    return std::nullopt;
}

} // namespace

QCoro::Task<WhisperMeetingEngine::Decoded> WhisperMeetingEngine::decode(std::vector<float> samples, MeetingLanguagePolicy policy,
                                                                        double speechSeconds, WhisperAbortFlagPtr abort)
{
    Decoded out;
    const SampleBuffer buffer = makeSampleBuffer(std::move(samples));
    if (m_isEnglishOnly) {
        out.choice = {QStringLiteral("en"), 1.0f, QStringLiteral("only")};
        auto decoding = m_context->run(buffer, out.choice.language, m_options, abort);
        out.run = co_await decoding;
    } else {
        // The context calls the chooser on its worker, once, before it answers.
        auto chosen = std::make_shared<MeetingLanguagePolicy::Choice>();
        WhisperLanguageChooser choose = [policy, speechSeconds, chosen](const std::optional<LanguageProbabilities> &detected) {
            *chosen = policy.choose(topLanguages(detected), speechSeconds);
            return chosen->language;
        };
        const QString expected = expectedLanguage(policy, m_lastLanguage);
        auto decoding = m_context->detectAndRun(buffer, expected, std::move(choose), m_options, abort);
        out.run = co_await decoding;
        out.choice = *chosen;
        if (!out.choice.language.isEmpty())
            m_lastLanguage = out.choice.language;
    }
    co_return out;
}

MeetingSegmentASR WhisperMeetingEngine::resultFrom(const std::vector<WhisperTextSegment> &segments, const WhisperRun &run,
                                                   const MeetingLanguagePolicy::Choice &choice)
{
    MeetingSegmentASR result;
    result.text = MeetingSegmentASR::textFrom(segments);
    result.words = MeetingSegmentASR::wordsFrom(segments);
    result.language = run.languageCode && !run.languageCode->isEmpty() ? *run.languageCode : choice.language;
    result.languageProbability = choice.probability;
    result.languageSource = choice.source;
    float probabilitySum = 0;
    float logSum = 0;
    size_t tokens = 0;
    for (const auto &segment : segments) {
        for (const auto &token : segment.tokens) {
            probabilitySum += token.probability;
            logSum += token.logProbability;
            ++tokens;
        }
    }
    if (tokens > 0) {
        result.meanTokenProbability = probabilitySum / float(tokens);
        result.averageLogProbability = logSum / float(tokens);
    }
    if (!segments.empty()) {
        double total = 0;
        double weighted = 0;
        float highest = 0;
        bool first = true;
        for (const auto &segment : segments) {
            const double duration = std::max(segment.end - segment.start, 0.0);
            total += duration;
            weighted += double(segment.noSpeechProbability) * duration;
            if (first || segment.noSpeechProbability > highest)
                highest = segment.noSpeechProbability;
            first = false;
        }
        result.noSpeechProbability = total > 0 ? float(weighted / total) : highest;
    }
    return result;
}

QCoro::Task<Result<MeetingSegmentASR>> WhisperMeetingEngine::transcribe(std::vector<float> samples, MeetingLanguagePolicy policy,
                                                                        double speechSeconds, WhisperAbortFlagPtr abort)
{
    auto decoding = decode(std::move(samples), std::move(policy), speechSeconds, abort);
    const Decoded decoded = co_await decoding;
    if (auto error = runFailure(decoded.run))
        co_return *error;
    co_return resultFrom(decoded.run.segments, decoded.run, decoded.choice);
}

QCoro::Task<Result<std::vector<MeetingSegmentASR>>> WhisperMeetingEngine::transcribeWindow(MeetingSpeechWindow window, std::vector<float> samples,
                                                                                           MeetingLanguagePolicy policy, double speechSeconds,
                                                                                           WhisperAbortFlagPtr abort)
{
    auto decoding = decode(std::move(samples), std::move(policy), speechSeconds, abort);
    const Decoded decoded = co_await decoding;
    if (auto error = runFailure(decoded.run))
        co_return *error;
    std::vector<MeetingSegmentASR> results;
    for (const auto &segments : window.split(decoded.run.segments))
        results.push_back(resultFrom(segments, decoded.run, decoded.choice));
    co_return results;
}

int WhisperMeetingEngine::maxConcurrentRuns() const
{
    return m_context->maxConcurrentRuns();
}

void WhisperMeetingEngine::setConcurrentRuns(int runs)
{
    m_context->setConcurrentRuns(runs);
}

} // namespace qh
