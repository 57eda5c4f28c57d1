#pragma once

#include "ai/AiServerProbe.h"

namespace qh {

// The AI pane's check of the user's server, with the service's own OpenAI-compatible back end
// (the same address rule, model list, request and schema fallback the service will use), run on
// a worker thread: that back end blocks the thread it runs on.
class OpenAiServerProbe final : public AiServerProbe {
public:
    QCoro::Task<Result<QStringList>> listModels(AiServerSettings::Server server, std::optional<QString> key) override;
    QCoro::Task<Outcome> test(AiServerSettings::Server server, std::optional<QString> key) override;
};

} // namespace qh
