/*
 * Lays several ranges of a recording file end to end in one sample buffer and maps recognised
 * words back to the range they came from. The constructor merges overlapping or touching parts
 * into pieces, and the other methods derive their positions from those pieces without changing
 * them. join() and partSamples() turn file frames into window samples. split() goes the other way:
 * from a word's time to a piece, from there to a file frame, and then to a part.
 */
#include "meetings/capture/live/MeetingSpeechWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace qh {

namespace {

// Frames from `at` to the half-open range [start, end), 0 inside it. The frame `end` itself is 1
// away, just as start - 1 is, so neither side of a gap is favoured.
int64_t distance(int64_t at, int64_t start, int64_t end)
{
    if (at < start)
        return start - at;
    if (at >= end)
        return at - end + 1;
    return 0;
}

} // namespace

MeetingSpeechWindow::MeetingSpeechWindow(std::vector<Part> parts)
    : m_parts(std::move(parts))
{
    int64_t fileEnd = 0;
    for (const Part &part : m_parts) {
        const int64_t start = part.start;
        const int64_t end = std::max(part.start, part.end);
        // `fileEnd` is where the last piece ends in the file. Parts [0, 16000) and [12000, 32000)
        // give one piece of 32000 samples; a part from 48000 then opens a second one at window
        // sample 33600, after 1600 samples of silence.
        if (!m_pieces.empty() && start <= fileEnd) {
            if (end > fileEnd) {
                m_pieces.back().length += end - fileEnd;
                fileEnd = end;
            }
            continue;
        }
        const int64_t at = m_pieces.empty() ? 0 : m_pieces.back().windowStart + m_pieces.back().length + kGapSamples;
        m_pieces.push_back({at, start, end - start});
        fileEnd = end;
    }
}

int64_t MeetingSpeechWindow::samples() const
{
    return m_pieces.empty() ? 0 : m_pieces.back().windowStart + m_pieces.back().length;
}

// Tries the part in last place, so it has to start no earlier than the parts already there.
bool MeetingSpeechWindow::fits(const Part &part) const
{
    std::vector<Part> more = m_parts;
    more.push_back(part);
    return MeetingSpeechWindow(std::move(more)).samples() <= kMaxSamples;
}

const MeetingSpeechWindow::Piece &MeetingSpeechWindow::pieceOf(const Part &part) const
{
    for (const Piece &piece : m_pieces) {
        // The end counts as inside, so that an empty part at the very end of a piece is found too.
        if (part.start >= piece.fileStart && part.start <= piece.fileStart + piece.length)
            return piece;
    }
    return m_pieces.front(); // every part starts inside a piece
}

std::vector<float> MeetingSpeechWindow::join(const std::vector<std::vector<float>> &partSamples) const
{
    // Starts as silence, so gaps and parts without samples stay zero. Overlapping parts write
    // their shared frames twice, the later copy on top.
    std::vector<float> window(size_t(samples()), 0.0f);
    for (size_t i = 0; i < m_parts.size() && i < partSamples.size(); ++i) {
        const Piece &piece = pieceOf(m_parts[i]);
        const int64_t offset = piece.windowStart + (m_parts[i].start - piece.fileStart);
        const auto &source = partSamples[i];
        const int64_t n = std::min<int64_t>(int64_t(source.size()), int64_t(window.size()) - offset);
        if (n > 0)
            std::copy(source.begin(), source.begin() + n, window.begin() + offset);
    }
    return window;
}

std::vector<float> MeetingSpeechWindow::partSamples(const std::vector<float> &window, size_t index) const
{
    if (index >= m_parts.size())
        return {};
    const Part &part = m_parts[index];
    const Piece &piece = pieceOf(part);
    // Both ends are clamped to the given buffer, so a shorter one yields fewer samples instead of
    // a read past its end.
    const int64_t from = std::clamp<int64_t>(piece.windowStart + part.start - piece.fileStart, 0, int64_t(window.size()));
    const int64_t to = std::clamp<int64_t>(from + std::max<int64_t>(0, part.end - part.start), from, int64_t(window.size()));
    return std::vector<float>(window.begin() + from, window.begin() + to);
}

// Needs at least one piece; split() returns early without any. A time in the silence goes to the
// nearer side: between a piece ending at 32000 and one starting at 33600, sample 32799 is 800 from
// the first and 801 from the second.
const MeetingSpeechWindow::Piece &MeetingSpeechWindow::pieceAt(int64_t windowSample) const
{
    const Piece *best = &m_pieces.front();
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const Piece &piece : m_pieces) {
        const int64_t d = distance(windowSample, piece.windowStart, piece.windowStart + piece.length);
        if (d < bestDistance) {
            best = &piece;
            bestDistance = d;
        }
    }
    return *best;
}

size_t MeetingSpeechWindow::partAt(int64_t fileFrame) const
{
    std::optional<size_t> holding;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts[i];
        if (fileFrame < part.start || fileFrame >= part.end)
            continue;
        if (fileFrame < part.speechEnd)
            return i;
        // Inside this part's audio but past its speech: a fallback while a later part may still
        // claim the frame. With speech ending at 12000 and audio at 16000, frame 13000 goes to a
        // next part that starts at 12000 and speaks beyond 13000.
        holding = i;
    }
    if (holding)
        return *holding;
    size_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const int64_t d = distance(fileFrame, m_parts[i].start, m_parts[i].end);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::vector<WhisperTextSegment>> MeetingSpeechWindow::split(const std::vector<WhisperTextSegment> &segments) const
{
    std::vector<std::vector<WhisperTextSegment>> out(m_parts.size());
    if (m_parts.empty() || m_pieces.empty())
        return out;
    const auto windowSample = [](double seconds) { return int64_t(std::llround(seconds * double(kSampleRate))); };

    for (const WhisperTextSegment &segment : segments) {
        std::map<size_t, WhisperTextSegment> pieces; // by part, in part order
        const auto place = [&](const std::vector<WhisperTimedToken> &word) {
            if (word.empty())
                return;
            // The middle decides for the whole word, so its tokens stay together even when it
            // reaches into a gap or an overlap.
            const double middle = (word.front().start + word.back().end) / 2;
            const Piece &piece = pieceAt(windowSample(middle));
            // The piece of the middle converts the word's start and end as well, so a time lying
            // in the silence maps to a frame just outside that piece.
            const auto fileFrame = [&](double seconds) { return piece.fileStart + windowSample(seconds) - piece.windowStart; };
            const size_t index = partAt(fileFrame(middle));
            const Part &part = m_parts[index];
            const auto relative = [&](double seconds) { return double(fileFrame(seconds) - part.start) / double(kSampleRate); };
            auto [it, added] = pieces.try_emplace(index);
            WhisperTextSegment &target = it->second;
            if (added) {
                target.noSpeechProbability = segment.noSpeechProbability;
                target.start = relative(word.front().start);
            }
            for (WhisperTimedToken token : word) {
                token.start = relative(token.start);
                token.end = relative(token.end);
                target.end = std::max(target.end, token.end);
                target.tokens.push_back(std::move(token));
            }
        };
        std::vector<WhisperTimedToken> word;
        for (const WhisperTimedToken &token : segment.tokens) {
            if (!word.empty() && !token.bytes.isEmpty() && token.bytes.front() == ' ') {
                place(word);
                word.clear();
            }
            word.push_back(token);
        }
        // The loop places a word when the next one begins, so the last is still waiting here.
        place(word);
        for (auto &[index, piece] : pieces) {
            // Bytes are joined before decoding, since one UTF-8 character may be spread over
            // several tokens.
            QByteArray bytes;
            for (const auto &token : piece.tokens)
                bytes += token.bytes;
            piece.text = QString::fromUtf8(bytes);
            piece.end = std::max(piece.start, piece.end);
            out[index].push_back(std::move(piece));
        }
    }
    return out;
}

} // namespace qh
