#include "speech/WhisperContext.h"

#include "speech/FreedMemory.h"
#include "speech/SpeechLogging.h"
#include "speech/SpeechThreads.h"

#include "core/Logging.h"
#include "core/SerialExecutor.h"
#include "core/ThreadBudget.h"

#include "whisper.h"

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace qh {

const WhisperDecodingOptions &WhisperDecodingOptions::defaults()
{
    static const WhisperDecodingOptions options = [] {
        WhisperDecodingOptions o;
        o.threadCount = 0; // chosen for each run from the free processors
        if (const int threads = qEnvironmentVariableIntValue("QUILLHAVEN_WHISPER_THREADS"); threads > 0)
            o.threadCount = threads; // a fixed count, for comparisons
        // Benchmarks on generated random-weight models bound the decoder, as their bare runs do:
        // such a model "fails" every temperature and decodes every window to its token limit,
        // and its random timestamps move through the audio in steps that follow every detail of
        // it. One segment of at most N tokens per 30-second window is the same work for any audio.
        if (const int maxTokens = qEnvironmentVariableIntValue("QUILLHAVEN_WHISPER_MAX_TOKENS"); maxTokens > 0) {
            o.maxTokens = maxTokens;
            o.singleSegment = true;
        }
        if (qEnvironmentVariableIsSet("QUILLHAVEN_WHISPER_TEMPERATURE_INC"))
            o.temperatureIncrement = qEnvironmentVariable("QUILLHAVEN_WHISPER_TEMPERATURE_INC").toFloat();
        return o;
    }();
    return options;
}

int64_t WhisperDecodingOptions::defaultThreadCount(int64_t processorCount)
{
    return std::clamp<int64_t>(processorCount - 2, 1, 8);
}

const WhisperRun &WhisperRun::failed()
{
    static const WhisperRun run{WhisperRun::Status::Failed, {}, std::nullopt};
    return run;
}

const WhisperRun &WhisperRun::aborted()
{
    static const WhisperRun run{WhisperRun::Status::Aborted, {}, std::nullopt};
    return run;
}

QString runStatusName(WhisperRun::Status status)
{
    switch (status) {
    case WhisperRun::Status::Succeeded: return QStringLiteral("succeeded");
    case WhisperRun::Status::Aborted: return QStringLiteral("aborted");
    case WhisperRun::Status::Failed: return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

namespace {

// Feeds whisper.cpp's model loader from a file and keeps the account its own file reader does
// not: that one ignores short reads, so a cut file leaves fields unset (read as they lay in
// memory), a header without tensors loads as an "empty model", and a model cut in its header
// loads with zeroed sizes that crash the state made after it. So the file's layout is walked
// first (`layoutIsWhole`), and the load reads the same open file, zero-filling and counting any
// read past its end: whisper.cpp ends a whole file by reading the next tensor's header (three
// 4-byte fields) and then asking eof(), so a file ends soundly only where such a probe starts
// exactly at its end, after at least one tensor (`endedWhole`).
class ModelFileReader {
public:
    explicit ModelFileReader(const QString &path)
        : m_file(path)
    {
    }

    bool open() { return m_file.open(QIODevice::ReadOnly); }

    // The header, the mel filters, the vocabulary and then whole tensors up to the file's end,
    // one at least; the file is left at its start.
    bool layoutIsWhole()
    {
        const qint64 size = m_file.size();
        const auto field = [this](int32_t &value) { return m_file.read(reinterpret_cast<char *>(&value), sizeof value) == sizeof value; };
        const auto skip = [this, size](qint64 bytes) { return bytes >= 0 && bytes <= size - m_file.pos() && m_file.seek(m_file.pos() + bytes); };
        const auto walk = [&] {
            int32_t value = 0;
            for (int header = 0; header < 12; ++header) // the magic and eleven hyper-parameters
                if (!field(value))
                    return false;
            int32_t mels = 0, fft = 0, words = 0;
            if (!field(mels) || !field(fft) || mels < 0 || fft < 0 || (mels > 0 && fft > size / mels)
                || !skip(qint64(mels) * fft * qint64(sizeof(float))))
                return false;
            if (!field(words) || words < 0)
                return false;
            for (int32_t word = 0; word < words; ++word)
                if (!field(value) || !skip(qint64(uint32_t(value))))
                    return false;
            int tensors = 0;
            while (m_file.pos() < size) {
                int32_t dims = 0, name = 0, type = 0;
                if (!field(dims) || !field(name) || !field(type) || dims < 1 || dims > 4 || type < 0 || type >= GGML_TYPE_COUNT)
                    return false;
                qint64 elements = 1;
                for (int32_t d = 0; d < dims; ++d) {
                    if (!field(value) || value < 0 || (value > 0 && elements > size / value))
                        return false;
                    elements *= value;
                }
                const qint64 block = ggml_blck_size(ggml_type(type));
                const qint64 typeSize = qint64(ggml_type_size(ggml_type(type)));
                if (block <= 0 || typeSize <= 0 || !skip(name) || !skip(elements * typeSize / block))
                    return false;
                ++tensors;
            }
            return tensors > 0;
        };
        const bool whole = walk();
        return m_file.seek(0) && whole;
    }

    whisper_model_loader loader()
    {
        whisper_model_loader l{};
        l.context = this;
        l.read = [](void *self, void *output, size_t size) { return static_cast<ModelFileReader *>(self)->read(output, size); };
        l.eof = [](void *self) { return static_cast<ModelFileReader *>(self)->eof(); };
        l.close = [](void *self) { static_cast<ModelFileReader *>(self)->m_file.close(); };
        return l;
    }

    // The file ended in the probe past its last tensor, and held one tensor at least.
    bool endedWhole() const { return !m_cut && m_endedOnProbe && m_probes > 1; }

private:
    static constexpr size_t kProbeReads = 3;
    static constexpr size_t kProbeField = sizeof(int32_t);

    size_t read(void *output, size_t size)
    {
        auto *bytes = static_cast<char *>(output);
        const qint64 got = m_readsPastEnd > 0 ? 0 : std::max<qint64>(m_file.read(bytes, qint64(size)), 0);
        if (size_t(got) == size)
            return size;
        std::memset(bytes + got, 0, size - size_t(got));
        if (got != 0 || size != kProbeField || ++m_readsPastEnd > kProbeReads)
            m_cut = true;
        return size;
    }

    bool eof()
    {
        ++m_probes;
        if (m_readsPastEnd == 0)
            return false;
        m_endedOnProbe = m_readsPastEnd == kProbeReads;
        return true;
    }

    QFile m_file;
    size_t m_readsPastEnd = 0;
    int m_probes = 0;
    bool m_cut = false;
    bool m_endedOnProbe = false;
};

bool abortCallback(void *userData)
{
    const auto *flag = static_cast<const WhisperAbortFlag *>(userData);
    return flag ? flag->isAborted() : false;
}

// whisper.cpp asks the abort callback only after a pass's encoder; this one keeps an aborted
// run from starting its next pass (or its first).
bool encoderBeginCallback(whisper_context *, whisper_state *, void *userData)
{
    return !abortCallback(userData);
}

// What whisper.cpp analyses: it mirrors the first half frame of the samples before them, reading
// that many past the first whatever their count, so a recording shorter than that (one cut by a
// refused write) had it read past the end of its buffer. Such a one is followed by silence, as
// whisper.cpp follows every recording with its own; none at all is left as it is.
struct AnalysisInput {
    static constexpr int kLeast = WHISPER_N_FFT / 2 + 1;
    std::vector<float> padded;
    const float *samples;
    int count;

    AnalysisInput(const float *given, int n) : samples(given), count(n)
    {
        if (n >= kLeast || n <= 0 || !given)
            return;
        padded.assign(kLeast, 0.0f);
        std::copy(given, given + n, padded.begin());
        samples = padded.data();
        count = kLeast;
    }
};

// A run's model and the state it works in: the context's own (none here), or one of a lane
// beside it. whisper.cpp's calls without a state are those with the context's own.
struct Model {
    whisper_context *context = nullptr;
    whisper_state *state = nullptr;

    int full(const whisper_full_params &params, const float *samples, int count) const
    {
        const AnalysisInput input(samples, count);
        return state ? whisper_full_with_state(context, state, params, input.samples, input.count)
                     : whisper_full(context, params, input.samples, input.count);
    }
    int decode(const whisper_token *tokens, int count, int past, int threads) const
    {
        return state ? whisper_decode_with_state(context, state, tokens, count, past, threads)
                     : whisper_decode(context, tokens, count, past, threads);
    }
    const float *logits() const { return state ? whisper_get_logits_from_state(state) : whisper_get_logits(context); }
    int pcmToMel(const float *samples, int count, int threads) const
    {
        const AnalysisInput input(samples, count);
        return state ? whisper_pcm_to_mel_with_state(context, state, input.samples, input.count, threads)
                     : whisper_pcm_to_mel(context, input.samples, input.count, threads);
    }
    int langAutoDetect(int threads, float *probabilities) const
    {
        return state ? whisper_lang_auto_detect_with_state(context, state, 0, threads, probabilities)
                     : whisper_lang_auto_detect(context, 0, threads, probabilities);
    }
    int segments() const { return state ? whisper_full_n_segments_from_state(state) : whisper_full_n_segments(context); }
    int tokens(int segment) const
    {
        return state ? whisper_full_n_tokens_from_state(state, segment) : whisper_full_n_tokens(context, segment);
    }
    whisper_token tokenId(int segment, int token) const
    {
        return state ? whisper_full_get_token_id_from_state(state, segment, token) : whisper_full_get_token_id(context, segment, token);
    }
    const char *tokenText(int segment, int token) const
    {
        return state ? whisper_full_get_token_text_from_state(context, state, segment, token)
                     : whisper_full_get_token_text(context, segment, token);
    }
    whisper_token_data tokenData(int segment, int token) const
    {
        return state ? whisper_full_get_token_data_from_state(state, segment, token)
                     : whisper_full_get_token_data(context, segment, token);
    }
    int64_t segmentStart(int segment) const
    {
        return state ? whisper_full_get_segment_t0_from_state(state, segment) : whisper_full_get_segment_t0(context, segment);
    }
    int64_t segmentEnd(int segment) const
    {
        return state ? whisper_full_get_segment_t1_from_state(state, segment) : whisper_full_get_segment_t1(context, segment);
    }
    float noSpeech(int segment) const
    {
        return state ? whisper_full_get_segment_no_speech_prob_from_state(state, segment)
                     : whisper_full_get_segment_no_speech_prob(context, segment);
    }
    const char *segmentText(int segment) const
    {
        return state ? whisper_full_get_segment_text_from_state(state, segment) : whisper_full_get_segment_text(context, segment);
    }
    int languageId() const { return state ? whisper_full_lang_id_from_state(state) : whisper_full_lang_id(context); }
};

// whisper_lang_auto_detect over the encoder output already in the run's state: the
// language tokens' logits after the start-of-transcript token, with the same softmax, so the
// probabilities are the ones it would give for the same window.
std::optional<LanguageProbabilities> languageProbabilitiesOfEncoded(const Model &model, int threads)
{
    whisper_context *context = model.context;
    const whisper_token sot = whisper_token_sot(context);
    if (model.decode(&sot, 1, 0, threads) != 0)
        return std::nullopt;
    const float *logits = model.logits();
    if (!logits)
        return std::nullopt;
    // whisper.cpp walks its languages in the order of their codes and sorts from there; the
    // same order keeps ties and the sum's rounding the same.
    std::vector<int> ids;
    for (int id = 0; id <= whisper_lang_max_id(); ++id) {
        if (whisper_lang_str(id))
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end(), [](int a, int b) { return std::strcmp(whisper_lang_str(a), whisper_lang_str(b)) < 0; });
    // In doubles, as whisper.cpp ranks them.
    std::vector<std::pair<double, int>> ranked;
    ranked.reserve(ids.size());
    for (const int id : ids)
        ranked.emplace_back(logits[whisper_token_lang(context, id)], id);
    if (ranked.empty())
        return std::nullopt;
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const double max = ranked.front().first;
    double sum = 0.0;
    for (auto &entry : ranked) {
        entry.first = std::exp(entry.first - max);
        sum += entry.first;
    }
    for (auto &entry : ranked)
        entry.first /= sum;
    LanguageProbabilities map;
    for (const auto &[probability, id] : ranked)
        map.insert(QString::fromUtf8(whisper_lang_str(id)), float(probability));
    return map;
}

// One run that detects its language from its own first encoder pass. whisper.cpp calls the
// abort callback right after each pass's encoder, before anything is decoded; the first call
// sees the first window encoded, which is all detection needs. When the chosen language is not
// the one the run decodes in, the run stops there, before any decoding (nor any sampling that
// would move the state's random generator), and is made again in the chosen language.
struct SharedPassDetection {
    Model model;
    const WhisperAbortFlag *abortFlag = nullptr;
    int threads = 1;
    const WhisperLanguageChooser *choose = nullptr;
    QString decodingIn;

    bool detected = false;
    std::optional<LanguageProbabilities> probabilities;
    QString chosen;
    bool otherLanguage = false;
};

bool sharedPassAbortCallback(void *userData)
{
    auto *detection = static_cast<SharedPassDetection *>(userData);
    if (detection->abortFlag && detection->abortFlag->isAborted())
        return true;
    if (detection->detected)
        return false;
    detection->detected = true;
    detection->probabilities = languageProbabilitiesOfEncoded(detection->model, detection->threads);
    detection->chosen = (*detection->choose)(detection->probabilities);
    if (detection->chosen == detection->decodingIn)
        return false;
    detection->otherLanguage = true;
    quietEngineErrorsOnThisThread(true); // whisper.cpp reports the stop as a failed encode
    return true;
}

bool sharedPassEncoderBeginCallback(whisper_context *, whisper_state *, void *userData)
{
    const auto *detection = static_cast<const SharedPassDetection *>(userData);
    return !(detection->abortFlag && detection->abortFlag->isAborted());
}

} // namespace

QCoro::Task<WhisperRun> WhisperContextServing::detectAndRun(SampleBuffer samples, QString expected,
                                                            WhisperLanguageChooser choose,
                                                            std::optional<WhisperDecodingOptions> options,
                                                            WhisperAbortFlagPtr abortFlag)
{
    (void)expected;
    auto detection = detectLanguage(samples);
    const std::optional<LanguageProbabilities> probabilities = co_await detection;
    if (abortFlag && abortFlag->isAborted())
        co_return WhisperRun::aborted();
    const QString language = choose(probabilities);
    auto decoding = run(samples, language, options, abortFlag);
    co_return co_await decoding;
}

struct WhisperContext::Private {
    explicit Private(const WhisperDecodingOptions &o) : options(o), executor(QStringLiteral(".whisperContext")) {}

    // A lane runs one run at a time on a state of its own; the first is the context's own state
    // on `executor`, which also loads and frees the model.
    struct Lane {
        std::atomic<int> queued{0}; // runs submitted and not yet ended
    };

    // Made and freed on `executor`; runs on the second lane read it under `lifetime` shared, the
    // free takes it alone, so a free never overlaps a run on either lane.
    whisper_context *context = nullptr;
    std::shared_mutex lifetime;
    std::atomic<bool> loaded{false};
    std::atomic<qint64> modelBytes{0};
    const WhisperDecodingOptions options;
    SerialExecutor executor;
    // The second lane, made when two runs at a time are first asked for; its state is made at
    // its first run there and freed with the model.
    std::mutex laneMutex;
    std::unique_ptr<SerialExecutor> secondExecutor;
    whisper_state *secondState = nullptr;
    Lane lanes[2];
    std::atomic<int> concurrentRuns{1};
    RunTurns turns; // the two lanes' runs beside each other, or one alone when the budget says so

    void free()
    {
        const std::unique_lock lock(lifetime);
        if (secondState) {
            whisper_free_state(secondState);
            secondState = nullptr;
        }
        if (context) {
            whisper_free(context);
            context = nullptr;
            returnFreedMemory();
        }
        loaded = false;
    }

    // The lane a run goes to: with two runs at a time the one with less waiting, the first on a
    // tie; a run with a voice-activity model always the first (whisper.cpp runs that model only
    // over the context's own state).
    int laneFor(const std::optional<WhisperDecodingOptions> &override)
    {
        const WhisperDecodingOptions &o = override ? *override : options;
        if (concurrentRuns.load() < 2 || o.vadModelPath)
            return 0;
        return lanes[1].queued.load() < lanes[0].queued.load() ? 1 : 0;
    }

    SerialExecutor &executorOf(int lane) { return lane == 1 ? *secondExecutor : executor; }

    // On lane `lane`'s executor: the model and that lane's state (made at its first run there).
    std::optional<Model> modelOn(int lane)
    {
        if (!context)
            return std::nullopt;
        if (lane == 0)
            return Model{context, nullptr};
        if (!secondState)
            secondState = whisper_init_state(context);
        if (!secondState)
            return std::nullopt;
        return Model{context, secondState};
    }

    // An explicit count, else the budget's choice for this model now; each lane's share of it
    // while two runs are made at once. `alone`: the budget had a thread for one run only.
    // `shared`: what the runs going at once may take together (RunTurns holds a run back that
    // would not fit beside them).
    struct Threads {
        int count = 1;
        bool alone = false;
        int shared = std::numeric_limits<int>::max();
        RunTurns::Claim claim() const { return {count, shared, alone}; }
    };
    Threads threadsFor(const WhisperDecodingOptions &o, int lane) const
    {
        const ThreadBudget::Split split{concurrentRuns.load(), lane};
        if (o.threadCount > 0)
            return {ThreadBudget::share(int(o.threadCount), split), false};
        const ThreadBudget::Decision decision = speechThreadDecision(modelBytes.load(), split);
        return {decision.threads, decision.runs < split.runs, decision.sharedThreads};
    }
    // A run the turns held back to go alone on its shared threads says so in the budget's category.
    static void logTurn(const Threads &asked, const RunTurns::Claim &going)
    {
        if (going.alone && !asked.alone)
            qCInfo(lcSpeech).noquote() << LogEvent(QStringLiteral("thread_budget_turn"))
                                                .add(QStringLiteral("threads"), going.threads)
                                                .add(QStringLiteral("alone"), 1);
    }

    // With `detection`, the run detects its language on the way (see SharedPassDetection).
    WhisperRun run(const Model &model, int lane, const std::vector<float> &samples, const std::optional<QString> &language,
                   const std::optional<WhisperDecodingOptions> &override, const WhisperAbortFlagPtr &abortFlag,
                   SharedPassDetection *detection = nullptr)
    {
        whisper_context *context = model.context;
        const WhisperDecodingOptions &o = override ? *override : options;

        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        const Threads threads = threadsFor(o, lane);
        params.n_threads = threads.count;
        params.translate = false;
        params.no_context = o.noContext;
        params.single_segment = o.singleSegment;
        params.print_special = false;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.token_timestamps = o.tokenTimestamps;
        const QByteArray languageBytes = language ? language->toUtf8() : QByteArray();
        params.language = language ? languageBytes.constData() : nullptr;
        params.suppress_nst = o.suppressNonSpeechTokens;
        params.temperature = o.temperature;
        if (o.temperatureIncrement)
            params.temperature_inc = *o.temperatureIncrement;
        if (o.maxTokens)
            params.max_tokens = *o.maxTokens;
        if (detection) {
            detection->model = model;
            detection->abortFlag = abortFlag.get();
            detection->decodingIn = language.value_or(QString());
            params.abort_callback = sharedPassAbortCallback;
            params.abort_callback_user_data = detection;
            params.encoder_begin_callback = sharedPassEncoderBeginCallback;
            params.encoder_begin_callback_user_data = detection;
        } else if (abortFlag) {
            params.abort_callback = abortCallback;
            params.abort_callback_user_data = abortFlag.get();
            params.encoder_begin_callback = encoderBeginCallback;
            params.encoder_begin_callback_user_data = abortFlag.get();
        }
        const QByteArray vadPath = o.vadModelPath ? o.vadModelPath->toUtf8() : QByteArray();
        if (o.vadModelPath) {
            params.vad = true;
            params.vad_model_path = vadPath.constData();
            params.vad_params.speech_pad_ms = static_cast<int>(o.vadSpeechPadMs);
        }

        int rc = -1;
        try {
            const RunTurns::Turn turn(turns, threads.claim());
            logTurn(threads, turn.claim());
            params.n_threads = turn.claim().threads;
            if (!model.state)
                whisper_reset_timings(context);
            rc = model.full(params, samples.data(), static_cast<int>(samples.size()));
        } catch (const std::exception &e) {
            qCWarning(lcSpeech).noquote() << LogEvent(QStringLiteral("whisper_full_exception")).add(QStringLiteral("what"), QString::fromUtf8(e.what()));
            rc = -1;
        } catch (...) {
            rc = -1;
        }
        if (detection && detection->otherLanguage)
            quietEngineErrorsOnThisThread(false);
        if (o.threadCount <= 0)
            ThreadBudget::shared().mark(); // the next run looks back from here
        if (abortFlag && abortFlag->isAborted())
            return WhisperRun::aborted();
        if (detection && detection->otherLanguage)
            return WhisperRun::failed(); // stopped on purpose; the caller runs it again
        if (rc != 0) {
            qCCritical(lcSpeech, "whisper_full failed");
            return WhisperRun::failed();
        }

        WhisperRun result;
        result.status = WhisperRun::Status::Succeeded;
        const whisper_token eot = whisper_token_eot(context);
        const int segmentCount = model.segments();
        result.segments.reserve(static_cast<size_t>(std::max(0, segmentCount)));
        for (int i = 0; i < segmentCount; ++i) {
            WhisperTextSegment segment;
            const int tokenCount = model.tokens(i);
            for (int j = 0; j < tokenCount; ++j) {
                if (model.tokenId(i, j) >= eot)
                    continue;
                const char *text = model.tokenText(i, j);
                if (!text)
                    continue;
                const whisper_token_data data = model.tokenData(i, j);
                segment.tokens.push_back(WhisperTimedToken{QByteArray(text), data.t0 / 100.0, data.t1 / 100.0, data.p, data.plog});
            }
            segment.start = model.segmentStart(i) / 100.0;
            segment.end = model.segmentEnd(i) / 100.0;
            segment.noSpeechProbability = model.noSpeech(i);
            segment.text = QString::fromUtf8(model.segmentText(i));
            result.segments.push_back(std::move(segment));
        }
        const int langId = model.languageId();
        if (langId >= 0) {
            if (const char *code = whisper_lang_str(langId))
                result.languageCode = QString::fromUtf8(code);
        }
        return result;
    }

    std::optional<LanguageProbabilities> detect(const Model &model, int lane, const std::vector<float> &samples)
    {
        try {
            const Threads chosen = threadsFor(options, lane);
            const RunTurns::Turn turn(turns, chosen.claim());
            logTurn(chosen, turn.claim());
            const int threads = turn.claim().threads;
            if (model.pcmToMel(samples.data(), static_cast<int>(samples.size()), threads) != 0)
                return std::nullopt;
            std::vector<float> probs(static_cast<size_t>(whisper_lang_max_id() + 1), 0.0f);
            if (model.langAutoDetect(threads, probs.data()) < 0)
                return std::nullopt;
            if (options.threadCount <= 0)
                ThreadBudget::shared().mark(); // as after a run
            LanguageProbabilities map;
            for (int id = 0; id <= whisper_lang_max_id(); ++id) {
                if (const char *code = whisper_lang_str(id))
                    map.insert(QString::fromUtf8(code), probs[static_cast<size_t>(id)]);
            }
            return map;
        } catch (...) {
            return std::nullopt;
        }
    }

    WhisperRun detectAndRun(const Model &model, int lane, const std::vector<float> &samples, const QString &expected,
                            const WhisperLanguageChooser &choose, const std::optional<WhisperDecodingOptions> &override,
                            const WhisperAbortFlagPtr &abortFlag)
    {
        const WhisperDecodingOptions &o = override ? *override : options;
        const bool shared = !o.vadModelPath && whisper_is_multilingual(model.context) && !expected.isEmpty();
        if (shared) {
            SharedPassDetection detection;
            detection.threads = threadsFor(options, lane).count; // as detect() counts them
            detection.choose = &choose;
            WhisperRun first = run(model, lane, samples, expected, override, abortFlag, &detection);
            if (first.status == WhisperRun::Status::Aborted)
                return first;
            if (detection.otherLanguage)
                return run(model, lane, samples, detection.chosen, override, abortFlag);
            if (detection.detected)
                return first;
            // No encoder pass (under 100 ms of audio, or a failure before it): detect apart.
            const QString language = choose(detect(model, lane, samples));
            if (abortFlag && abortFlag->isAborted())
                return WhisperRun::aborted();
            return language == expected ? first : run(model, lane, samples, language, override, abortFlag);
        }
        const std::optional<LanguageProbabilities> probabilities = detect(model, lane, samples);
        if (abortFlag && abortFlag->isAborted())
            return WhisperRun::aborted();
        return run(model, lane, samples, choose(probabilities), override, abortFlag);
    }

    // Runs `work(model, lane)` on the lane the options pick, under the model's shared lock;
    // `otherwise` when there is no model.
    template<typename R, typename Work>
    QFuture<R> submit(const std::optional<WhisperDecodingOptions> &override, R otherwise, Work work)
    {
        const int lane = laneFor(override);
        lanes[lane].queued.fetch_add(1);
        return executorOf(lane).submit([this, lane, otherwise = std::move(otherwise), work = std::move(work)]() -> R {
            struct Ended {
                std::atomic<int> &queued;
                ~Ended() { queued.fetch_sub(1); }
            } ended{lanes[lane].queued};
            const std::shared_lock lock(lifetime);
            const std::optional<Model> model = modelOn(lane);
            if (!model)
                return otherwise;
            return work(*model, lane);
        });
    }
};

WhisperContext::WhisperContext(const WhisperDecodingOptions &decodingOptions)
    : d(std::make_unique<Private>(decodingOptions))
{
}

WhisperContext::~WhisperContext()
{
    Private *p = d.get();
    {
        const std::lock_guard lock(d->laneMutex);
        if (d->secondExecutor)
            d->secondExecutor->shutdown(); // its runs end before the model goes
    }
    d->executor.post([p] { p->free(); });
    d->executor.shutdown();
}

const WhisperDecodingOptions &WhisperContext::decodingOptions() const
{
    return d->options;
}

bool WhisperContext::hasModel() const
{
    return d->loaded;
}

void WhisperContext::setConcurrentRuns(int runs)
{
    runs = std::clamp(runs, 1, 2);
    if (runs == 2) {
        const std::lock_guard lock(d->laneMutex);
        if (!d->secondExecutor)
            d->secondExecutor = std::make_unique<SerialExecutor>(QStringLiteral(".whisperContext2"));
    }
    d->concurrentRuns = runs;
}

int WhisperContext::concurrentRuns() const
{
    return d->concurrentRuns.load();
}

QCoro::Task<Result<void, LocalTranscriptionError>> WhisperContext::load(QString modelPath)
{
    Private *p = d.get();
    QFuture<bool> loading = d->executor.submit([p, modelPath] {
        const std::unique_lock lock(p->lifetime);
        if (p->context)
            return true;
        // The first run's window: from here, over the load (this process's own work, which does
        // not count) and the recording beside it. A mark at the end would leave a run that
        // starts right after the load no window to decide on.
        ThreadBudget::shared().mark();
        whisper_context_params params = whisper_context_default_params();
        params.flash_attn = true;
        ModelFileReader reader(modelPath);
        try {
            if (reader.open() && reader.layoutIsWhole()) {
                whisper_model_loader loader = reader.loader();
                p->context = whisper_init_with_params(&loader, params);
            }
        } catch (...) {
            p->context = nullptr;
        }
        if (p->context && !reader.endedWhole()) {
            qCWarning(lcSpeech, "The model at %s ends before its tensors do", qUtf8Printable(modelPath));
            whisper_free(p->context);
            p->context = nullptr;
        }
        p->loaded = p->context != nullptr;
        p->modelBytes = QFileInfo(modelPath).size();
        return p->context != nullptr;
    });
    const bool ok = co_await loading;
    if (!ok) {
        qCCritical(lcSpeech, "Unable to load model at %s", qUtf8Printable(modelPath));
        co_return LocalTranscriptionError::modelLoadFailed(modelPath);
    }
    co_return Result<void, LocalTranscriptionError>();
}

QCoro::Task<WhisperRun> WhisperContext::run(SampleBuffer samples, std::optional<QString> language,
                                            std::optional<WhisperDecodingOptions> options,
                                            WhisperAbortFlagPtr abortFlag)
{
    Private *p = d.get();
    if (!samples)
        co_return WhisperRun::failed();
    QFuture<WhisperRun> done = d->submit(options, WhisperRun::failed(), [p, samples, language, options, abortFlag](const Model &model, int lane) {
        return p->run(model, lane, *samples, language, options, abortFlag);
    });
    co_return co_await done;
}

QCoro::Task<std::optional<LanguageProbabilities>> WhisperContext::detectLanguage(SampleBuffer samples)
{
    Private *p = d.get();
    if (!samples)
        co_return std::nullopt;
    QFuture<std::optional<LanguageProbabilities>> done =
        d->submit(std::nullopt, std::optional<LanguageProbabilities>(), [p, samples](const Model &model, int lane) {
            return p->detect(model, lane, *samples);
        });
    co_return co_await done;
}

QCoro::Task<WhisperRun> WhisperContext::detectAndRun(SampleBuffer samples, QString expected, WhisperLanguageChooser choose,
                                                     std::optional<WhisperDecodingOptions> options,
                                                     WhisperAbortFlagPtr abortFlag)
{
    Private *p = d.get();
    if (!samples || !choose)
        co_return WhisperRun::failed();
    QFuture<WhisperRun> done =
        d->submit(options, WhisperRun::failed(), [p, samples, expected, choose, options, abortFlag](const Model &model, int lane) {
            return p->detectAndRun(model, lane, *samples, expected, choose, options, abortFlag);
        });
    co_return co_await done;
}

void WhisperContext::waitForIdle()
{
    {
        const std::lock_guard lock(d->laneMutex);
        if (d->secondExecutor)
            d->secondExecutor->waitForIdle();
    }
    d->executor.waitForIdle();
}

QCoro::Task<void> WhisperContext::releaseModel()
{
    Private *p = d.get();
    QFuture<void> done = d->executor.submit([p] { p->free(); });
    co_await done;
}

} // namespace qh
