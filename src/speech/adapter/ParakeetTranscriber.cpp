/*
 * Speech recognition with the Parakeet engine, run as jobs on one serial executor. prepare(),
 * transcribe() and release() each submit a job there and await its future, so loading, running and
 * freeing the shared context follow one another without a lock. Callers prepare first, then
 * transcribe as often as they like; after a release the model must be prepared again. The
 * process-wide offline flag is also kept here, apart from the recogniser.
 */
#include "speech/adapter/ParakeetTranscriber.h"

#include "speech/FreedMemory.h"
#include "speech/SpeechThreads.h"

#include "core/SerialExecutor.h"
#include "core/ThreadBudget.h"

#include "parakeet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorofuture.h>

namespace qh {

namespace {
std::atomic<bool> g_offline{true};
}

void SpeechModelAdapter::setOfflineMode(bool on)
{
    g_offline = on;
}

bool SpeechModelAdapter::isOfflineMode()
{
    return g_offline;
}

struct ParakeetTranscriber::Private {
    Private() : executor(QStringLiteral(".parakeetTranscriber")) {}
    QString directory;
    int threads = 0; // 0: the thread budget chooses for each run
    qint64 modelBytes = 0;
    std::atomic<bool> prepared{false};
    parakeet_context *context = nullptr; // only on `executor`
    // Declared last, so it is destroyed first, while the fields its jobs use still exist.
    SerialExecutor executor;

    Result<void, Error> load()
    {
        // Two prepare() calls may both pass the flag check before the first load ends; the second
        // job then finds the context and succeeds without loading twice.
        if (context)
            return {};
        const QString path = QDir(directory).filePath(modelFileName);
        if (!QFileInfo(path).isFile())
            return Error::ModelMissing;
        ThreadBudget::shared().mark(); // the first run looks back over the load
        parakeet_context_params params = parakeet_context_default_params();
        params.use_gpu = false;
        try {
            context = parakeet_init_from_file_with_params(QFile::encodeName(path).constData(), params);
        } catch (...) {
            context = nullptr;
        }
        if (!context)
            return Error::LoadFailed;
        // Kept for run(), which sizes its thread count by it when no fixed count was given.
        modelBytes = QFileInfo(path).size();
        prepared = true;
        return {};
    }

    Result<Output, Error> run(const std::vector<float> &samples)
    {
        if (!context)
            return Error::NotPrepared;
        parakeet_state *state = parakeet_init_state(context); // nothing carries over between calls
        if (!state)
            return Error::TranscriptionFailed;
        parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
        params.n_threads = threads > 0 ? threads : speechThreadsFor(modelBytes);
        params.no_context = true;
        // Stays nonzero if the engine throws, so an exception takes the same path as an error code
        // and the state below is still freed.
        int rc = -1;
        try {
            rc = parakeet_full_with_state(context, state, params, samples.data(), static_cast<int>(samples.size()));
        } catch (...) {
            rc = -1;
        }
        Output out;
        if (rc == 0) {
            double sum = 0;
            for (int s = 0; s < parakeet_full_n_segments_from_state(state); ++s) {
                out.text += QString::fromUtf8(parakeet_full_get_segment_text_from_state(state, s));
                for (int t = 0; t < parakeet_full_n_tokens_from_state(state, s); ++t) {
                    const parakeet_token_data data = parakeet_full_get_token_data_from_state(state, s, t);
                    const char *text = parakeet_token_to_str(context, data.id);
                    // Engine times are hundredths of a second: a t0 of 150 becomes 1.5. A null
                    // token string becomes empty text.
                    out.tokens.push_back(Token{QString::fromUtf8(text ? text : ""), data.t0 / 100.0, data.t1 / 100.0, data.p});
                    sum += data.p;
                }
            }
            // Token probabilities of 0.9 and 0.7 give 0.8; without tokens the result is 0, not a
            // division by zero.
            out.confidence = out.tokens.empty() ? 0.0f : float(sum / double(out.tokens.size()));
        }
        parakeet_free_state(state);
        if (threads <= 0)
            ThreadBudget::shared().mark();
        if (rc != 0)
            return Error::TranscriptionFailed;
        return out;
    }

    void free()
    {
        // Repeating this is harmless: after release(), the destructor's job finds no context and
        // only resets the fields.
        if (context) {
            parakeet_free(context);
            returnFreedMemory();
        }
        context = nullptr;
        prepared = false;
    }
};

ParakeetTranscriber::ParakeetTranscriber(QString modelsDirectory, int threadCount) : d(std::make_unique<Private>())
{
    d->directory = std::move(modelsDirectory);
    d->threads = threadCount;
}

ParakeetTranscriber::~ParakeetTranscriber()
{
    Private *p = d.get();
    // Posted before the shutdown, so that the context is freed on the executor too. The job holds
    // a raw pointer, so it has to run before `d` goes.
    d->executor.post([p] { p->free(); });
    d->executor.shutdown();
}

bool ParakeetTranscriber::isPrepared() const
{
    return d->prepared;
}

QCoro::Task<Result<void, ParakeetTranscriber::Error>> ParakeetTranscriber::prepare()
{
    if (d->prepared)
        co_return Result<void, Error>();
    Private *p = d.get();
    QFuture<std::shared_ptr<Result<void, Error>>> loading =
        d->executor.submit([p] { return std::make_shared<Result<void, Error>>(p->load()); });
    const auto result = co_await loading;
    co_return *result;
}

QCoro::Task<Result<ParakeetTranscriber::Output, ParakeetTranscriber::Error>> ParakeetTranscriber::transcribe(std::vector<float> samples)
{
    // Only an early exit: a release() already queued may free the context first, and run() then
    // checks again and gives NotPrepared.
    if (!d->prepared)
        co_return Error::NotPrepared;
    Private *p = d.get();
    // The job shares ownership of the samples, so they outlive this coroutine's frame if need be,
    // and copying the lambda copies no audio.
    auto buffer = std::make_shared<const std::vector<float>>(std::move(samples));
    QFuture<std::shared_ptr<Result<Output, Error>>> running =
        d->executor.submit([p, buffer] { return std::make_shared<Result<Output, Error>>(p->run(*buffer)); });
    const auto result = co_await running;
    co_return *result;
}

QCoro::Task<void> ParakeetTranscriber::release()
{
    Private *p = d.get();
    // Takes its turn behind jobs already queued; isPrepared() stays true until it runs.
    QFuture<void> freeing = d->executor.submit([p] { p->free(); });
    co_await freeing;
}

} // namespace qh
