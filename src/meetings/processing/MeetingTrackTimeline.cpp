/*
 * Places the capture segments of both tracks on one clock and answers questions in seconds from
 * its origin. The constructor reads the timing files, picks the earliest known start as the origin
 * and gives each segment a clock map built on it; the other methods only read the segments it
 * stored. Positions within a segment are frames at kRate, and Segment::seconds() is the one way
 * from there to meeting time, so audio levels and recognised words land on the same scale.
 * Measuring levels opens the WAV files again, so the folder must still hold them by then.
 */
#include "meetings/processing/MeetingTrackTimeline.h"

#include "audio/PCM16WAVFile.h"
#include "core/UnicodeText.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/processing/BesideMap.h"
#include "meetings/processing/EchoAnalyzer.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace qh {

namespace {
constexpr int64_t kClockWindow = 480000;
constexpr double kClockTolerance = 5'000'000;
} // namespace

double MeetingTrackTimeline::Segment::seconds(int64_t frame) const
{
    // The constructor hands every map the same origin, which is why results from different
    // segments and tracks can be compared directly.
    return (map.hostNanos(frame) - double(map.originNanos())) / 1e9;
}

QString MeetingTrackTimeline::wavPath(const QString &folder, MeetingTrack track, int64_t index)
{
    return QDir(folder).filePath(segmentName(track, index) + QStringLiteral(".wav"));
}

MeetingTrackTimeline::MeetingTrackTimeline(const MeetingCaptureJournal &journal, const QString &folder)
{
    std::vector<uint64_t> candidates;
    // A start of 0 means unknown here; taken as a candidate, it would win the minimum and push
    // every known segment far from second 0.
    for (const auto &s : journal.segments)
        if (s.startHostNanos != 0)
            candidates.push_back(s.startHostNanos);
    QHash<QString, std::vector<MeetingTimingAnchor>> anchors;
    for (const auto &s : journal.segments) {
        const QString name = segmentName(s.track, s.index);
        auto read = MeetingTrackWriter::readTimingFile(QDir(folder).filePath(name + QStringLiteral(".timing")));
        std::vector<MeetingTimingAnchor> list = read ? *read : std::vector<MeetingTimingAnchor>{};
        if (!list.empty()) {
            // The first anchor may lie past frame 0, so its time is carried back at the nominal
            // rate: frame 8000 at 5.0e9 ns gives an offset of 0.5e9 and a start of 4.5e9. The
            // floor at 0 matters because converting a negative double to an unsigned integer is
            // undefined.
            const double offset = double(list.front().frame) / kRate * 1e9;
            const double start = std::max(0.0, double(list.front().hostNanos) - offset);
            candidates.push_back(uint64_t(start));
        }
        anchors.insert(name, std::move(list));
    }
    m_originNanos = candidates.empty() ? 0 : *std::min_element(candidates.begin(), candidates.end());

    auto sorted = journal.segments;
    // Index order within a track is needed below: a segment without a time of its own is placed
    // after the one before it, which must already be in m_segments.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        const QString ta = meetingTrackName(a.track), tb = meetingTrackName(b.track);
        return ta != tb ? ta < tb : a.index < b.index;
    });
    for (const auto &s : sorted) {
        std::vector<MeetingTimingAnchor> chosen = anchors.value(segmentName(s.track, s.index));
        if (chosen.empty()) {
            // Without anchors the start is, in this order: the journal's own start, the end of the
            // track's previous segment, the origin.
            uint64_t host = m_originNanos;
            if (s.startHostNanos != 0) {
                host = s.startHostNanos;
            } else {
                const Segment *previous = nullptr;
                // No break: the last match is the one wanted, the nearest lower index of this
                // track.
                for (const auto &placed : m_segments)
                    if (placed.track == s.track)
                        previous = &placed;
                // A previous segment starting at 10 s with 480000 frames ends at 40 s, so this one
                // begins 40e9 ns after the origin.
                if (previous)
                    host = m_originNanos + uint64_t(std::llround((previous->startSeconds + double(previous->frames) / kRate) * 1e9));
            }
            chosen.push_back({0, host});
        }
        MeetingClockMap map(std::move(chosen), m_originNanos, kClockWindow, kRate, kClockTolerance);
        // The start stays 0 until the map is in place, since seconds() reads it.
        Segment segment{s.track, s.index, s.frames, map, 0};
        segment.startSeconds = segment.seconds(0);
        m_segments.push_back(std::move(segment));
    }
}

MeetingTrackTimeline MeetingTrackTimeline::onDisk(MeetingCaptureJournal journal, const QString &folder)
{
    // The journal was passed by value, so the caller's counts stay as they are. A segment whose
    // header cannot be read keeps its entry with 0 frames: it still counts towards the origin, but
    // segments(track) leaves it out.
    for (auto &s : journal.segments) {
        const auto header = PCM16WAVFile::readHeader(wavPath(folder, s.track, s.index));
        s.frames = header ? header->sampleCount : 0;
    }
    return MeetingTrackTimeline(journal, folder);
}

std::vector<const MeetingTrackTimeline::Segment *> MeetingTrackTimeline::segments(MeetingTrack track) const
{
    // The pointers lead into m_segments and are valid only as long as this timeline.
    std::vector<const Segment *> out;
    for (const auto &s : m_segments)
        if (s.track == track && s.frames > 0)
            out.push_back(&s);
    std::stable_sort(out.begin(), out.end(), [](const Segment *a, const Segment *b) { return a->index < b->index; });
    return out;
}

const MeetingTrackTimeline::Segment *MeetingTrackTimeline::segment(MeetingTrack track, int64_t index) const
{
    // Unlike segments(track), this also finds segments without frames.
    for (const auto &s : m_segments)
        if (s.track == track && s.index == index)
            return &s;
    return nullptr;
}

std::optional<double> MeetingTrackTimeline::meetingSeconds(MeetingTrack track, double trackSeconds) const
{
    const auto list = segments(track);
    if (list.empty())
        return std::nullopt;
    double before = 0;
    const Segment *chosen = list.back();
    // With parts of 10 s and 5 s, position 12 passes the first, sets before to 10 and falls 2 s
    // into the second. Position 10 exactly belongs to the second part, as the test is strict.
    for (const Segment *s : list) {
        const double length = double(s->frames) / kRate;
        if (before + length > trackSeconds) {
            chosen = s;
            break;
        }
        // The last part's length is never added, so a position past the end is measured from that
        // part's start and clamped to its end: 20 in the example above gives offset 5.
        if (s != list.back())
            before += length;
    }
    const double offset = std::clamp(trackSeconds - before, 0.0, double(chosen->frames) / kRate);
    return chosen->seconds(int64_t(offset * kRate));
}

double MeetingTrackTimeline::duration() const
{
    double latest = 0;
    bool any = false;
    for (const auto &s : m_segments) {
        const double end = s.seconds(s.frames);
        latest = any ? std::max(latest, end) : end;
        any = true;
    }
    return any ? latest : 0;
}

std::vector<float> MeetingTrackTimeline::levels(MeetingTrack track, const QString &folder, double step) const
{
    // The extra slot takes times that round up to the end: 0.996 s at a step of 0.01 gives 100 + 1
    // slots, and its slot, 100, is the last one.
    const int64_t count = int64_t(std::ceil(duration() / step)) + 1;
    std::vector<float> out(size_t(std::max<int64_t>(0, count)), -100.0f);
    // A step of 0.01 makes 160 frames; one shorter than a single frame makes 0, and the track is
    // reported as silent.
    const auto window = int64_t(kRate * step);
    if (window <= 0)
        return out;
    // Each chunk's levels depend on its own samples only (the band filter starts afresh at every
    // chunk), and a slot keeps the loudest level placed on it, so the chunks are measured at once
    // on the pool and placed afterwards in any order: the result is the one-by-one result.
    struct Chunk {
        const Segment *segment;
        QString path;
        int64_t start, end;
        std::vector<float> levels;
    };
    std::vector<Chunk> chunks;
    for (const Segment *s : segments(track)) {
        const QString path = wavPath(folder, track, s->index);
        const auto header = PCM16WAVFile::readHeader(path);
        if (!header || header->sampleCount <= 0)
            continue;
        // The bound is the file's own sample count, not the journal's. A file of 2000000 samples
        // gives chunks starting at 0, 960000 and 1920000, the last one short.
        for (int64_t start = 0; start < header->sampleCount; start += kLevelChunkFrames)
            chunks.push_back({s, path, start, std::min(start + kLevelChunkFrames, header->sampleCount), {}});
    }
    // A chunk that cannot be read ends its segment's levels there, as a one-by-one pass would.
    std::vector<char> unread(chunks.size(), 0);
    blockingMapBeside(chunks, [&](Chunk &chunk) {
        auto samples = PCM16WAVFile::readSamples(chunk.path, chunk.start, chunk.end);
        if (!samples) {
            // The index comes from the chunk's address, so the map must hand over the vector's own
            // elements. A char per chunk keeps parallel writes apart; a vector<bool> would pack
            // them into shared words.
            unread[size_t(&chunk - chunks.data())] = 1;
            return;
        }
        chunk.levels = EchoAnalyzer::frameLevels(std::move(*samples), kRate, step);
    });
    const Segment *failed = nullptr;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk &chunk = chunks[i];
        // A segment's chunks lie next to each other, so remembering one failed segment is enough,
        // and later segments are still placed.
        if (chunk.segment == failed)
            continue;
        if (unread[i]) {
            failed = chunk.segment;
            continue;
        }
        for (size_t j = 0; j < chunk.levels.size(); ++j) {
            // Level 5 of the chunk starting at 960000 belongs to frame 960800. Going through the
            // segment's clock for each level keeps drift out of the slots.
            const double t = chunk.segment->seconds(chunk.start + int64_t(j) * window);
            const long slot = std::lround(t / step);
            if (slot >= 0 && slot < long(out.size()))
                out[size_t(slot)] = std::max(out[size_t(slot)], chunk.levels[j]);
        }
    }
    return out;
}

namespace {

// A text that holds anything but spaces and tabs was recognised: its word list, when it has
// one, is kept even if the text itself is only a line break or another kind of space.
bool onlySpacesAndTabs(const QString &text)
{
    // An empty text passes too, as all_of is true for no characters.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

bool MeetingTrackTimeline::givesWords(const MeetingSegmentRecord &record)
{
    return record.status == MeetingSegmentRecord::Status::Done && record.text && !onlySpacesAndTabs(*record.text);
}

std::vector<MeetingTimedWord> MeetingTrackTimeline::timedWords(const std::vector<MeetingSegmentRecord> &records) const
{
    // Speech positions are frames within one capture segment, so records are compared only with
    // neighbours of the same track and segment.
    std::map<std::pair<QString, int64_t>, std::vector<const MeetingSegmentRecord *>> groups;
    for (const auto &r : records) {
        if (!givesWords(r))
            continue;
        groups[{meetingTrackName(r.job.track), r.job.captureSegment}].push_back(&r);
    }
    std::vector<MeetingTimedWord> out;
    for (auto &[key, group] : groups) {
        std::stable_sort(group.begin(), group.end(), [](const auto *a, const auto *b) {
            return a->job.speech.start < b->job.speech.start;
        });
        for (size_t i = 0; i < group.size(); ++i) {
            const MeetingSegmentRecord &r = *group[i];
            const auto &speech = r.job.speech;
            const MeetingSegmentRecord *previous = i > 0 ? group[i - 1] : nullptr;
            const MeetingSegmentRecord *next = i + 1 < group.size() ? group[i + 1] : nullptr;
            const bool overlapsPrevious = previous && speech.start < previous->job.speech.end;
            const bool overlapsNext = next && next->job.speech.start < speech.end;
            std::vector<MeetingWord> words;
            if (r.words && !r.words->empty()) {
                words = *r.words;
            } else {
                // Any white space parts words, a no-break or an ideographic space too.
                const QStringList pieces = unicode::splitAtWhitespace(*r.text);
                if (!pieces.isEmpty()) {
                    // Without word times the pieces share the speech evenly: speech from 0.5 s to
                    // 2.5 s with four pieces gives slots of 0.5 s, and words of 0.45 s at 0.5,
                    // 1.0, 1.5 and 2.0. The floor of 0.05 s keeps lengths positive, though many
                    // pieces may then run past the speech's end.
                    const double offset = double(speech.speechStart - speech.start) / kRate;
                    const double slot = std::max(0.05, (double(speech.speechEnd - speech.start) / kRate - offset) / double(pieces.size()));
                    for (qsizetype j = 0; j < pieces.size(); ++j) {
                        const double start = offset + double(j) * slot;
                        words.push_back({QStringLiteral(" ") + pieces[j], start, start + 0.9 * slot, std::nullopt});
                    }
                }
            }
            const Segment *segment = this->segment(r.job.track, r.job.captureSegment);
            for (const auto &w : words) {
                const int64_t startFrame = speech.start + int64_t(w.start * kRate);
                const int64_t endFrame = speech.start + int64_t(w.end * kRate);
                const int64_t middle = (startFrame + endFrame) / 2;
                // In an overlap the earlier record's speechEnd is the border, and a word's middle
                // decides its side. With the border at 32000, a word centred on 31000 is kept from
                // the earlier record and dropped from the later one; at 32500 it is the reverse.
                // Without an overlap the border is ignored, so a word timed slightly outside the
                // speech is not lost.
                const bool keepFront = middle >= (previous ? previous->job.speech.speechEnd : 0) || !overlapsPrevious;
                const bool keepBack = middle < speech.speechEnd || !overlapsNext;
                // Words whose capture segment is not in the journal have no clock and are dropped.
                if (!keepFront || !keepBack || !segment)
                    continue;
                const double start = segment->seconds(startFrame);
                const double end = std::max(start, segment->seconds(endFrame));
                out.push_back({r.job.track, start, end, w.text, w.probability, r.language, r.key});
            }
        }
    }
    // wholeTrackTurns() relies on this order when it takes the first and last word as a track's
    // bounds.
    std::stable_sort(out.begin(), out.end(), [](const MeetingTimedWord &a, const MeetingTimedWord &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return meetingTrackName(a.track) < meetingTrackName(b.track);
    });
    return out;
}

} // namespace qh
