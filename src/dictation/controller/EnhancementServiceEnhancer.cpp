/*
 * Passes each call of the controller's enhancement port on to the application's
 * EnhancementService, putting the language set into a fixed order on the way out and keeping no
 * state of its own.
 */
#include "dictation/controller/EnhancementServiceEnhancer.h"

#include "ai/EnhancementService.h"

#include <algorithm>

namespace qh::dictation {

bool EnhancementServiceEnhancer::isAvailable() const
{
    return m_service.isAvailable();
}

bool EnhancementServiceEnhancer::instantDictationEnabled() const
{
    return m_service.instantDictationEnabled();
}

QStringList EnhancementServiceEnhancer::selectedLanguages() const
{
    // Both iterators come from this one local set, as a range must. QSet has no stable order, so
    // sorting gives the same list for the same selection.
    const QSet<QString> set = m_service.selectedLanguages();
    QStringList languages(set.begin(), set.end());
    std::sort(languages.begin(), languages.end());
    return languages;
}

void EnhancementServiceEnhancer::addSelectedLanguage(const QString &code)
{
    // Reads, extends and writes back the whole set; a code already in it leaves the contents as
    // they were but is still saved.
    QSet<QString> languages = m_service.selectedLanguages();
    languages.insert(code);
    m_service.setSelectedLanguages(languages); // saved on every change
}

void EnhancementServiceEnhancer::warmUpForRecording(const QUuid &operationId, Duration at)
{
    m_service.recordingStarted(operationId, at);
}

QCoro::Task<Enhancer::RunResult> EnhancementServiceEnhancer::enhance(QString text, std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                                                                     std::optional<EnhancementDestination> destination,
                                                                     QList<EnhancementTermHint> hints, QUuid runId,
                                                                     CancellationToken token)
{
    // The parameters are by value, so they live in this coroutine's frame until the awaited run
    // ends, whatever the caller does with its own.
    auto running = m_service.enhance(text, vocabulary, destination, hints, runId, token);
    RunResult result = co_await std::move(running);
    co_return result;
}

} // namespace qh::dictation
