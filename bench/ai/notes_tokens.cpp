// What a meeting's notes cost in the model's input: the tokens the notes writer sends to the
// model over all its steps (its parts, the joins of their summaries and the finish, retries
// included) against the transcript's own tokens, counted by the same model's tokenizer.
//
// BM_NotesInputTokens/<minutes>/<window> writes the notes of a meeting of 10, 60 or 180 minutes
// (an utterance of 20 words every 4 seconds from five speakers, 15 lines a minute, as
// bench_notes_request makes them) with AiNotesWriter over LlamaBackend, at a window of 4,096
// tokens (the bench model's) and of 32,768 (the recommended model's). The model is the
// generator's "test" preset trained for 32,768 tokens: the same byte-level vocabulary as the
// bench model, and answers that complete in a few hundred tokens (the bench model's run to their
// limit), so the run is about the prompts rather than the decoding. Counters:
//   input_tokens       the prompts of every model call, in the model's tokens with its template
//   transcript_tokens  the transcript's lines as the model reads them ("[u7 S1 12:05] text"),
//                      once each
//   ratio              input_tokens / transcript_tokens (goal: at most 1.5 at 32k for an hour)
//   parts, model_calls the parts the transcript was read in, and the model calls made
// The time is the tiny model's and says nothing about a real one (one thread: the tiny model's
// steps are too short to share). QUILLHAVEN_BENCH_TRACE=1 prints each call.

#include "ai/contracts/MeetingNotesContract.h"
#include "ai/service/AiNotesWriter.h"
#include "ai/service/AiPrompts.h"
#include "ai/service/llama/LlamaBackend.h"
#include "modelgen/LlamaModelGen.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kTrainedWindow = 32768;

const QString &modelPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("notes-tokens.gguf"));
        auto spec = *qh::modelgen::llamaPreset("test");
        spec.n_ctx_train = kTrainedWindow;
        const auto written = qh::modelgen::writeLlamaModel(p.toStdString(), spec);
        if (!written.ok)
            qFatal("%s", written.error.c_str());
        return p;
    }();
    return path;
}

qh::MeetingNotesRequest meeting(int minutes)
{
    static const QStringList words = QStringLiteral(
        "we should ship the release on friday after the review and ask the design team for icons "
        "budget planning customer feedback latency numbers migration schedule database backup")
                                         .split(u' ');
    qh::MeetingNotesRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.notesLanguage = QStringLiteral("en");
    r.meeting = {QStringLiteral("2026-03-05"), qint64(minutes) * 60, QStringLiteral("Planning")};
    for (int s = 0; s < 5; ++s)
        r.speakers.push_back({QStringLiteral("S%1").arg(s), s == 0});
    for (int i = 0; i < minutes * 15; ++i) {
        QStringList text;
        for (int w = 0; w < 20; ++w)
            text << words[(i * 7 + w * 3) % words.size()];
        r.utterances.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i % 5), i * 4.0, i * 4.0 + 3.2, text.join(u' ')});
    }
    return r;
}

// The service's back end, counting its calls and the prompts it is given.
class CountingBackend final : public qh::AiModelBackend {
public:
    explicit CountingBackend(std::unique_ptr<qh::LlamaBackend> inner) : m_inner(std::move(inner)) {}
    int contextTokens() const override { return m_inner->contextTokens(); }
    QString modelName() const override { return m_inner->modelName(); }
    int countTokens(const QList<qh::AiChatMessage> &messages) const override { return m_inner->countTokens(messages); }
    bool tokenCountsAreEstimates() const override { return false; }
    qh::AiResult<QString> generate(const qh::AiGeneration &generation, const qh::AiTextSink &onText,
                                   const qh::CancellationToken &cancel) override
    {
        ++calls;
        promptTokens += m_inner->countTokens(generation.messages);
        QElapsedTimer clock;
        clock.start();
        auto answer = m_inner->generate(generation, onText, cancel);
        if (trace) {
            std::fprintf(stderr, "call %d: prompt %d tokens, answer %d tokens, %lld ms%s\n", calls,
                         m_inner->countTokens(generation.messages), m_inner->lastAnswerTokens(), clock.elapsed(),
                         answer ? "" : ", failed");
        }
        return answer;
    }

    int calls = 0;
    qint64 promptTokens = 0;
    const bool trace = qEnvironmentVariableIsSet("QUILLHAVEN_BENCH_TRACE");

private:
    std::unique_ptr<qh::LlamaBackend> m_inner;
};

void BM_NotesInputTokens(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false\nquillhaven.ai.service.engine.warning=false"));
    const int minutes = int(state.range(0));
    qh::LlamaBackendConfig config;
    config.modelPath = modelPath();
    config.contextCap = int(state.range(1));
    config.threads = 1;
    config.seed = 7;
    auto llama = qh::LlamaBackend::create(config);
    if (!llama) {
        state.SkipWithError(qPrintable(llama.error().message));
        return;
    }
    CountingBackend backend(std::move(*llama));
    const qh::MeetingNotesRequest request = meeting(minutes);

    QStringList lines;
    for (const auto &u : request.utterances)
        lines << qh::aiprompts::line(u.id, u.speaker, u.start, u.text);
    const int transcript = backend.countTokens({{qh::AiChatMessage::Role::User, lines.join(u'\n')}})
        - backend.countTokens({{qh::AiChatMessage::Role::User, QString()}});

    qint64 input = 0;
    size_t parts = 0;
    for (auto _ : state) {
        backend.calls = 0;
        backend.promptTokens = 0;
        qh::AiNotesWriter writer(backend, request, {});
        const auto notes = writer.write({});
        if (!notes) {
            state.SkipWithError(qPrintable(notes.error().message));
            return;
        }
        input = backend.promptTokens;
        parts = writer.parts().size();
    }
    state.counters["input_tokens"] = double(input);
    state.counters["transcript_tokens"] = transcript;
    state.counters["ratio"] = double(input) / transcript;
    state.counters["parts"] = double(parts);
    state.counters["model_calls"] = backend.calls;
}
BENCHMARK(BM_NotesInputTokens)
    ->ArgsProduct({{10, 60, 180}, {4096, kTrainedWindow}})
    ->ArgNames({"minutes", "window"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
