/*
 * Forwards each shell call to the feature through a QPointer, so once the feature is destroyed the
 * questions answer false and the commands do nothing, except that a save still calls done. Only
 * the constructor needs a live feature, because it reaches into its library to pass the failure
 * signal on.
 */
#include "scratchpad/adapters/ScratchpadShellService.h"

#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"

namespace qh {

ScratchpadShellService::ScratchpadShellService(ScratchpadFeature *feature, QObject *parent)
    : ScratchpadService(parent)
    , m_feature(feature)
{
    connect(&feature->library(), &ScratchpadLibrary::deleteAllFailedChanged, this, &ScratchpadService::deleteAllFailedChanged);
}

void ScratchpadShellService::deleteAllNotes()
{
    if (m_feature)
        m_feature->deleteAllNotes();
}

bool ScratchpadShellService::deleteAllFailed() const
{
    return m_feature && m_feature->library().deleteAllFailed();
}

bool ScratchpadShellService::hasUnsavedWork() const
{
    return m_feature && m_feature->hasUnsavedWork();
}

void ScratchpadShellService::saveForTermination(Done done)
{
    if (!m_feature) {
        done();
        return;
    }
    // Feature and done are parameters rather than captures: parameters live in the coroutine
    // frame, while captures would die with this temporary lambda when the flush first suspends.
    [](QPointer<ScratchpadFeature> feature, Done done) -> QCoro::Task<void> {
        auto flush = feature->flushForQuit();
        co_await std::move(flush);
        done();
    }(m_feature, std::move(done));
}

void ScratchpadShellService::revealUnsavedWork()
{
    if (m_feature)
        m_feature->revealUnsavedWork();
}

} // namespace qh
