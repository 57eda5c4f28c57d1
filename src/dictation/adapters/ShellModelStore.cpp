/*
 * Starts the pause of the speech models' downloads and that of the AI models before waiting on
 * either, then calls `done` once both have finished.
 */
#include "dictation/adapters/ShellModelStore.h"

#include "ai/AiLocalModels.h"
#include "speech/models/LocalModelStore.h"

namespace qh::dictation {

ShellModelStore::ShellModelStore(LocalModelStore &store, AiModelInstaller &aiModels, QObject *parent)
    : ModelStoreService(parent), m_store(&store), m_aiModels(&aiModels)
{
}

void ShellModelStore::pauseDownloadsForTermination(Done done)
{
    // A speech store already destroyed skips the AI pause as well.
    if (!m_store) {
        if (done)
            done();
        return;
    }
    (void)[](QCoro::Task<void> pause, QCoro::Task<void> pauseAi, Done done) -> QCoro::Task<void> {
        co_await std::move(pause);
        co_await std::move(pauseAi);
        if (done)
            done();
    }(m_store->pauseDownloadsForTermination(), m_aiModels->pause(), std::move(done));
}

} // namespace qh::dictation
