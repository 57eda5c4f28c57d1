#pragma once

#include "scratchpad/notes/ScratchpadAI.h"

namespace qh {

// An AI service that proposes the given suggestions at once and never transforms.
class FixedScratchpadAI final : public ScratchpadAIServing {
public:
    explicit FixedScratchpadAI(QList<ScratchpadSuggestion> suggestions) : m_suggestions(std::move(suggestions)) {}
    QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggest(ScratchpadSuggestBody, CancellationToken) override
    {
        co_return m_suggestions;
    }
    QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> transform(ScratchpadTransformBody, CancellationToken) override
    {
        co_return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::invalidResponse());
    }

private:
    QList<ScratchpadSuggestion> m_suggestions;
};

} // namespace qh
