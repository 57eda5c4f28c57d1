/*
 * Declares the adapter that lets the dictation controller reach the enhancement service through
 * its own port, so that the controller depends on the Enhancer interface alone.
 */
#pragma once

#include "dictation/controller/DictationPorts.h"

namespace qh {

// A forward declaration is enough for a reference; the source file includes the full type.
class EnhancementService;

namespace dictation {

// The controller's Enhancer over the application's EnhancementService. Not owning; main thread.
class EnhancementServiceEnhancer final : public Enhancer {
public:
    explicit EnhancementServiceEnhancer(EnhancementService &service) : m_service(service) {}

    bool isAvailable() const override;
    bool instantDictationEnabled() const override;
    QStringList selectedLanguages() const override;
    void addSelectedLanguage(const QString &code) override;
    void warmUpForRecording(const QUuid &operationId, Duration at) override;
    QCoro::Task<RunResult> enhance(QString text, std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                                   std::optional<EnhancementDestination> destination, QList<EnhancementTermHint> hints,
                                   QUuid runId, CancellationToken token) override;

private:
    // Bound once in the constructor and not replaceable; the service has to outlive this adapter.
    EnhancementService &m_service;
};

} // namespace dictation
} // namespace qh
