#pragma once

#include "ai/AiServerProbe.h"

#include <QPointer>

namespace qh {

class AiCertificateTrust;

// The AI pane's check of the user's server, with the service's own OpenAI-compatible back end
// (the same address rule, model list, request and schema fallback the service will use), run on
// a worker thread: that back end blocks the thread it runs on.
class OpenAiServerProbe final : public AiServerProbe {
public:
    // `certificates`: what https connections accept beyond this computer's authorities, and where
    // a refused certificate is kept; none: this computer's authorities alone.
    explicit OpenAiServerProbe(AiCertificateTrust *certificates = nullptr);

    QCoro::Task<Result<QStringList>> listModels(AiServerSettings::Server server, std::optional<QString> key) override;
    QCoro::Task<Outcome> test(AiServerSettings::Server server, std::optional<QString> key) override;

private:
    QPointer<AiCertificateTrust> m_certificates;
};

} // namespace qh
