/*
 * Divides a context window between prompt and answer, then cuts or groups transcript text to
 * match. The planners keep no state: token counts come with the lines or from callbacks, and the
 * callback's verdict overrides the planner's own sums. Each planner works greedily from the front
 * and takes at least one item per pass, which is what ends its loop.
 */
#include "ai/service/AiTranscriptChunks.h"

#include "ai/service/AiModelBackend.h"

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double kEstimateMargin = 0.9;

} // namespace

AiWindow AiWindow::of(const AiModelBackend &backend)
{
    return {backend.contextTokens(), backend.tokenCountsAreEstimates()};
}

int AiWindow::answerRoom() const
{
    // A window of 8192 gives 3686, and 16384 is capped at 4096. In a small window the floor is
    // half of it: 400 gives 200, not 256.
    return std::clamp(int(contextTokens * 0.45), std::min(256, contextTokens / 2), kMaxAnswerTokens);
}

int AiWindow::promptLimit() const
{
    const int limit = contextTokens - answerRoom();
    return estimates ? int(limit * kEstimateMargin) : limit;
}

int AiWindow::maxTokensAfter(int promptTokens, int longest) const
{
    // Undoes the margin of promptLimit(): with estimates and a window of 8192, the limit is 4055,
    // which counts here as 4506 and leaves 3686, the full answer room.
    const int used = estimates ? int(std::ceil(promptTokens / kEstimateMargin)) : promptTokens;
    // The result is 1 even when the prompt overfills the window, so it does not show that a prompt
    // fits; fits() checks promptLimit() first.
    return std::clamp(contextTokens - used, 1, std::max(1, longest));
}

bool AiWindow::fits(int promptTokens, int answerTokens, int longest) const
{
    if (promptTokens > promptLimit())
        return false;
    return answerTokens <= 0 || maxTokensAfter(promptTokens, longest) >= answerTokens;
}

std::optional<std::vector<AiChunk>> planChunks(const std::vector<AiPlanLine> &lines, const AiChunkLimits &limits,
                                               const std::function<bool(const AiChunk &)> &fits)
{
    std::vector<AiChunk> chunks;
    const int n = int(lines.size());
    int begin = 0;
    while (begin < n) {
        AiChunk chunk;
        chunk.begin = begin;
        chunk.contextBegin = begin;
        int context = 0;
        // The end of the part before, for context, a tenth of the part's lines at most.
        while (chunk.contextBegin > 0 && begin - chunk.contextBegin < std::max(1, limits.maxLines / 10)
               && context + lines[size_t(chunk.contextBegin - 1)].tokens <= limits.overlapBudget) {
            // Stops at the first line over the budget, so the context stays an unbroken run up to
            // `begin`.
            --chunk.contextBegin;
            context += lines[size_t(chunk.contextBegin)].tokens;
        }
        // Context is paid for first: with a budget of 1000 and 200 of context, 800 remain for the
        // part's own lines.
        int used = context;
        chunk.end = begin;
        while (chunk.end < n && chunk.end - begin < limits.maxLines) {
            const AiPlanLine &line = lines[size_t(chunk.end)];
            if (used + line.tokens + line.extraTokens > limits.budget)
                break;
            used += line.tokens + line.extraTokens;
            ++chunk.end;
        }
        if (chunk.end == begin)
            chunk.end = begin + 1; // `fits` decides whether a line alone can go
        while (!fits(chunk)) {
            if (chunk.end - chunk.begin > 1) {
                // The line given up opens the next part, as `begin` moves only to the final `end`.
                --chunk.end;
            } else if (chunk.contextBegin < chunk.begin) {
                chunk.contextBegin = chunk.begin; // a line alone, without context
            } else {
                return std::nullopt;
            }
        }
        chunks.push_back(chunk);
        begin = chunk.end;
    }
    return chunks;
}

std::vector<AiJoinGroup> planJoinRound(int count, const std::function<bool(int begin, int end)> &fits)
{
    std::vector<AiJoinGroup> groups;
    for (int begin = 0; begin < count;) {
        int end = begin + 1;
        // When no two neighbours fit, every group holds one item, and another round over the same
        // items would change nothing.
        while (end < count && fits(begin, end + 1))
            ++end;
        groups.push_back({begin, end});
        begin = end;
    }
    return groups;
}

QStringList splitText(const QString &text, int maxTokens, const std::function<int(const QString &)> &tokens)
{
    QStringList pieces;
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        const int restTokens = tokens(rest);
        if (restTokens <= maxTokens) {
            pieces << rest;
            break;
        }
        // Characters in proportion to the tokens, then fewer until the piece fits.
        qsizetype length = std::max<qsizetype>(1, qsizetype(double(rest.size()) * maxTokens / restTokens));
        QString piece;
        qsizetype cut = 1;
        while (true) {
            cut = length;
            const qsizetype space = rest.lastIndexOf(u' ', length);
            // A space in the first half is passed over, since cutting there would leave a
            // needlessly short piece.
            if (space > length / 2)
                cut = space;
            // Never between the two halves of a surrogate pair.
            if (cut < rest.size() && rest.at(cut).isLowSurrogate())
                --cut;
            cut = std::max<qsizetype>(1, cut);
            piece = rest.left(cut).trimmed();
            if (piece.isEmpty() || tokens(piece) <= maxTokens || length == 1)
                break;
            length = std::max<qsizetype>(1, length * 9 / 10);
        }
        if (piece.isEmpty()) {
            cut = rest.at(0).isHighSurrogate() ? 2 : 1;
            piece = rest.left(cut);
        }
        pieces << piece;
        // Whitespace at the cut is dropped, so the pieces joined together do not restore the text
        // exactly.
        rest = rest.mid(cut).trimmed();
    }
    return pieces;
}

} // namespace qh
