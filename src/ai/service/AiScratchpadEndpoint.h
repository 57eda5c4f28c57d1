#pragma once

#include "ai/contracts/ScratchpadContract.h"
#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiServiceEndpoint.h"
#include "core/Result.h"

namespace qh {

// What the two endpoints ask of the model (model thread): a transform's outcome, or why there
// is none ("request_too_large" when the content and its rewrite do not fit the window); and
// the suggestions for a note.
Result<ScratchpadAIOutcome, AiEndpointFailure> scratchpadTransform(AiModelBackend &backend, const ScratchpadTransformBody &body,
                                                                   const CancellationToken &cancel);
Result<QList<ScratchpadSuggestion>, AiEndpointFailure> scratchpadSuggestions(AiModelBackend &backend, const ScratchpadSuggestBody &body,
                                                                             const CancellationToken &cancel);

// The scratchpad's two endpoints. "POST /scratchpad/v1/transform": an event stream with a
// "progress" event, then "result" (a rewrite in the note's Markdown, with the numbers of the
// images it left out, or an answer) or "error"; a rewrite is never empty, and content that
// does not fit the model's window with room for its rewrite is refused ("request_too_large")
// rather than cut. "POST /scratchpad/v1/suggestions": {"suggestions":[{"id","label",
// "instruction"}…]}, as many as asked, none repeating an earlier label; a long note is read from
// its start as far as a quick answer allows, since the client waits a few seconds only.
class AiScratchpadEndpoint final : public AiServiceEndpoint {
public:
    explicit AiScratchpadEndpoint(AiModelHost &model) : m_model(model) {}
    void registerRoutes(AiHttpServer &server) override;

private:
    AiModelHost &m_model;
};

} // namespace qh
