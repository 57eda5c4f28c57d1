#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class AiModelBackend;

// How a model's context window is shared between a prompt and its answer. Counts are the
// back end's (exact with llama.cpp; a generous estimate with a server, which gets a tenth more
// margin on top).
struct AiWindow {
    // The longest answer one step is asked for.
    static constexpr int kMaxAnswerTokens = 4096;

    int contextTokens = 0;
    bool estimates = false;

    static AiWindow of(const AiModelBackend &backend);

    // The room an answer keeps at least: 45 % of the window, from 256 to 4096 tokens.
    int answerRoom() const;
    // The largest prompt that leaves the answer its room.
    int promptLimit() const;
    // The answer's token limit after a prompt of this size: the rest of the window, at most
    // `longest` (a rewrite may be as long as what it rewrites).
    int maxTokensAfter(int promptTokens, int longest = kMaxAnswerTokens) const;
    // Whether a prompt of this size leaves at least `answerTokens` (or the answer room).
    bool fits(int promptTokens, int answerTokens = 0, int longest = kMaxAnswerTokens) const;
};

// The longest part of a transcript one step reads, whatever the window: long contexts lose the
// middle of what they read, and a part's notes must fit one answer.
inline constexpr int kMaxPartTokens = 8000;
inline constexpr int kMaxPartLines = 600;

// One line of a transcript as the planner weighs it.
struct AiPlanLine {
    int tokens = 0;      // the line itself, which may be repeated as context of the next part
    int extraTokens = 0; // what comes with it in its own part only (the user's notes written then)
};

// A part: lines [begin, end) are its own; [contextBegin, begin), the end of the part before,
// come first for context and are not cited.
struct AiChunk {
    int contextBegin = 0;
    int begin = 0;
    int end = 0;
    bool operator==(const AiChunk &) const = default;
};

struct AiChunkLimits {
    int budget = 0;        // tokens of lines (and their extras) in one part, context included
    int overlapBudget = 0; // tokens of context lines at most
    int maxLines = kMaxPartLines;
};

// Cuts the lines into consecutive parts at line boundaries: each takes as many lines as its
// budget holds after the context of the part before, and `fits` (the part's real prompt,
// counted) has the last word: a part it refuses gives up lines at its end. None when a single
// line does not fit; cut such lines first (splitText).
std::optional<std::vector<AiChunk>> planChunks(const std::vector<AiPlanLine> &lines, const AiChunkLimits &limits,
                                               const std::function<bool(const AiChunk &)> &fits);

// A run of neighbours [begin, end) joined by one step.
struct AiJoinGroup {
    int begin = 0;
    int end = 0;
    bool operator==(const AiJoinGroup &) const = default;
};

// One round of joining `count` neighbours (the parts' summaries, a question's findings) that do
// not fit one step together: consecutive groups covering [0, count) once, in order, each growing
// while `fits(begin, end)` (the joining step's real prompt, counted) holds. A group of one needs
// no step and is never asked about.
std::vector<AiJoinGroup> planJoinRound(int count, const std::function<bool(int begin, int end)> &fits);

// A text cut at word boundaries (at characters when a word is longer) into pieces of at most
// `maxTokens` tokens each, counted by `tokens`.
QStringList splitText(const QString &text, int maxTokens, const std::function<int(const QString &)> &tokens);

} // namespace qh
