#pragma once

#include "ai/contracts/MeetingNotesContract.h"
#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiStructuredStep.h"
#include "core/Result.h"

#include <functional>

namespace qh {

// Writes the notes of one "meetings/v1/notes" request with a model (model thread).
//
// A meeting whose transcript fits the model's window (counted in its own tokens, with room left
// for the answer) is read in one step. A longer one is never cut: its lines are split into parts
// at line boundaries (AiTranscriptChunks), each part read with the end of the part before it as
// context it may not cite and with the user's notes written during it; what each part yields that
// cites lines (topics, decisions, tasks, questions, risks, facts, quotes, names, additions to the
// user's notes) is merged in meeting order, without repeats, and the parts' summaries are joined
// by the model into the title, gist, overview and participants, in rounds when they do not fit
// at once. The steps are reported as the stream's stages: "thinking" for each part read,
// "writing" for each joining step, "retrying" when an answer is asked for again, "checking" for
// the last checks.
//
// Every answer is checked against the request: it may only cite the request's lines, speakers
// and notes, and the notes need a title and an overview. An answer that fails its check is asked
// for once more, then the notes fail with "invalid_provider_output"; they are never sent empty or
// citing what the request does not have.
class AiNotesWriter {
public:
    struct Hooks {
        std::function<void(MeetingNotesStage)> stage;
        // Called between steps: the host runs interactive work that waits (AiModelHost::yieldToInteractive).
        std::function<void()> yield;
    };

    using Outcome = Result<MeetingNotesStreamEvent::Notes, AiEndpointFailure>;

    AiNotesWriter(AiModelBackend &backend, const MeetingNotesRequest &request, Hooks hooks, AiStepCache *cache = nullptr);

    Outcome write(const CancellationToken &cancel);

    // The parts the transcript was read in (1 when at once); the own lines of each, by index.
    struct Part {
        int firstLine = 0; // index into the request's utterances
        int lastLine = 0;
        bool operator==(const Part &) const = default;
    };
    const std::vector<Part> &parts() const { return m_parts; }

private:
    AiModelBackend &m_backend;
    const MeetingNotesRequest m_request;
    Hooks m_hooks;
    AiStepCache *m_cache;
    std::vector<Part> m_parts;
};

} // namespace qh
