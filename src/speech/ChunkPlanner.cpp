/*
 * Decides from one speech probability per 512-sample frame where a dictation is cut. append
 * records each frame and, once a pause is long enough, returns the samples since the previous cut.
 * window then extends such a chunk backwards with context, starting in a quiet frame if one is
 * near, and tail tells what remains after the last cut. Frames must arrive in order and without
 * gaps, because sample positions are computed from frame indices.
 */
#include "speech/ChunkPlanner.h"

#include "core/StoredJson.h"

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
constexpr int64_t kFrame = 512;
constexpr int64_t kMaxWindow = 480'000;
constexpr double kRate = 16000.0;
} // namespace

QByteArray ChunkingPolicy::encode() const
{
    json::Json object = json::Json::object();
    object["minimumChunk"] = minimumChunk;
    object["commitPause"] = commitPause;
    if (softPause)
        object["softPause"] = *softPause;
    object["contextSeconds"] = contextSeconds;
    object["cutOffsetFrames"] = cutOffsetFrames;
    // A failed encoding gives an empty array, which the caller has to tell from a real policy.
    auto bytes = json::encode(object);
    return bytes.ok() ? bytes.value() : QByteArray();
}

Result<ChunkingPolicy> ChunkingPolicy::decode(const QByteArray &bytes)
{
    auto decoded = json::decode(bytes);
    if (!decoded.ok())
        return decoded.error();
    const json::Json &object = decoded.value();
    const auto minimum = json::number(object, "minimumChunk");
    const auto commit = json::number(object, "commitPause");
    const auto context = json::number(object, "contextSeconds");
    const auto offset = json::integer(object, "cutOffsetFrames");
    if (!object.is_object() || !minimum || !commit || !context || !offset)
        return Error{QStringLiteral("chunking_policy_malformed"), QString(), QStringLiteral("a required key is missing")};
    ChunkingPolicy policy;
    policy.minimumChunk = *minimum;
    policy.commitPause = *commit;
    // A missing softPause becomes none rather than the struct's 0.26, so a policy without one
    // survives encode and decode.
    policy.softPause = json::number(object, "softPause");
    policy.contextSeconds = *context;
    policy.cutOffsetFrames = *offset;
    return policy;
}

std::optional<SampleRange> ChunkPlanner::append(float p)
{
    // Taken before the append, the count is this frame's index, which is also its index in
    // m_quiet.
    const int64_t f = m_speech.frameCount();
    m_speech.append(p);
    m_quiet.push_back(p < 0.35f);
    // Speech starts at 0.5 and a pause below 0.35. A value between them changes neither, so a
    // pause survives small rises.
    if (p >= 0.5f) {
        m_inSpeech = true;
        m_pauseStart.reset();
        m_pauseCommitted = false;
        return std::nullopt;
    }
    // m_inSpeech stays set after the first speech frame, so silence before any speech does not
    // count as a pause.
    if (m_inSpeech && !m_pauseStart && p < 0.35f)
        m_pauseStart = f;
    if (!(m_policy.minimumChunk > 0) || !m_isLanguageLocked || !m_pauseStart || m_pauseCommitted)
        return std::nullopt;

    const int64_t s = *m_pauseStart;
    // The cut lies a fixed distance after the pause's start, however late it is committed. With s
    // = 100 and an offset of 8 it is 108 * 512 = 55296.
    const int64_t cut = (s + m_policy.cutOffsetFrames) * kFrame;
    const int64_t frameEnd = (f + 1) * kFrame;
    if (frameEnd < cut)
        return std::nullopt;
    const int64_t last = m_cuts.empty() ? 0 : m_cuts.back();
    const double elapsed = static_cast<double>(frameEnd - last) / kRate;
    const double pause = static_cast<double>((f - s + 1) * kFrame) / kRate;
    const double chunk = static_cast<double>(cut - last) / kRate;
    // A chunk is long after minimumChunk + 8 seconds, but after 26 at the latest: a minimum of 12
    // gives 20, a minimum of 20 gives 26. A long chunk needs 9 quiet frames (0.288 s) for a
    // softPause of 0.26, where a commitPause of 0.5 needs 16 (0.512 s).
    const bool isLong = m_policy.minimumChunk + 8 > 26 ? elapsed >= 26 : elapsed >= m_policy.minimumChunk + 8;
    const double needed = isLong ? m_policy.softPause.value_or(m_policy.commitPause) : m_policy.commitPause;
    if (pause < needed || chunk < m_policy.minimumChunk)
        return std::nullopt;
    if (!(m_speech.speechSeconds(last, cut) > 0))
        return std::nullopt;
    // Blocks a second cut in the same pause until speech resumes.
    m_pauseCommitted = true;
    m_cuts.push_back(cut);
    return SampleRange{last, cut};
}

SampleRange ChunkPlanner::window(const SampleRange &chunk) const
{
    const double x = m_policy.contextSeconds * kRate;
    // Chunk and context together may fill 480000 samples, 30 seconds. A chunk already longer than
    // that is returned unchanged.
    const int64_t room = kMaxWindow - (chunk.upper - chunk.lower);
    if (room < 0 || !std::isfinite(x))
        return chunk;
    const int64_t ctx = std::min<int64_t>(room, static_cast<int64_t>(x));
    if (ctx < 1)
        return chunk;
    const int64_t desired = chunk.lower - ctx;
    // Rounded up, so that a window starting on this frame does not exceed the maximum.
    const int64_t minFrame = (chunk.upper - kMaxWindow + 511) / kFrame;
    const int64_t startFrame = desired / kFrame;
    const int64_t limitFrame = chunk.lower / kFrame;
    auto qualifies = [&](int64_t frame) {
        return frame >= minFrame && frame < limitFrame && frame >= 0 && frame < static_cast<int64_t>(m_quiet.size())
               && m_quiet[static_cast<size_t>(frame)];
    };
    int64_t start = desired;
    // Looks outward for the nearest quiet frame, up to 62 frames (about 2 seconds) each way, the
    // earlier one winning a tie. If none qualifies, the window starts at the desired sample.
    for (int64_t k = 0; k < 63; ++k) {
        if (qualifies(startFrame - k)) {
            start = (startFrame - k) * kFrame;
            break;
        }
        if (qualifies(startFrame + k)) {
            start = (startFrame + k) * kFrame;
            break;
        }
    }
    return SampleRange{std::max<int64_t>(start, 0), chunk.upper};
}

ChunkPlanner::Tail ChunkPlanner::tail(int64_t end, int64_t lastCut) const
{
    if (lastCut <= 0)
        return Tail{Tail::Kind::NoChunkCommitted, {}};
    if (m_pauseStart) {
        const int64_t c = (*m_pauseStart + m_policy.cutOffsetFrames) * kFrame;
        // Drops the silence after the pause's cut point. When that point was already committed it
        // equals lastCut, and nothing is left.
        if (end >= c)
            end = std::max(c, lastCut);
    }
    if (lastCut >= end)
        return Tail{Tail::Kind::Nothing, {}};
    if (m_speech.speechSeconds(lastCut, end) > 0)
        return Tail{Tail::Kind::Range, SampleRange{lastCut, end}};
    return Tail{Tail::Kind::Nothing, {}};
}

} // namespace qh
