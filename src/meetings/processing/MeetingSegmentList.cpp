/*
 * Rebuilds the list of speech segments of a stopped recording and works out which ones still need
 * transcribing. Stored records are read back, one per key, while each recorded WAV is streamed
 * through a voice detector and a segmenter into jobs. Comparing the two lists leaves the jobs
 * without a record. The functions share no state, and positions count samples from the start of
 * one capture segment's file, so they compare only within the same track and capture segment.
 */
#include "meetings/processing/MeetingSegmentList.h"

#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/processing/ProcessingLogging.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

namespace qh::MeetingSegmentList {

namespace {
// Ten seconds at the 16000 Hz set in offlineConfiguration, so a long recording is never held in
// memory whole.
constexpr int64_t kReadChunkFrames = 160000;
// Must equal frameSamples in offlineConfiguration: the release step turns frame indexes into
// sample positions with it.
constexpr int64_t kFrameSamples = 512;
} // namespace

SpeechSegmenterConfiguration offlineConfiguration()
{
    // The live segmenter's settings are the offline pass's too; spelled out so that a change to
    // the live tuning does not silently change what a finished meeting is cut into.
    SpeechSegmenterConfiguration c;
    c.sampleRate = 16000;
    c.frameSamples = 512;
    c.onsetProbability = 0.5f;
    c.offsetProbability = 0.35f;
    c.minimumBurst = 0.25;
    c.closeGapMinimumSegment = 4.0;
    c.closeGap = 0.6;
    c.alwaysCloseGap = 1.2;
    c.softMaximum = 18.0;
    c.softMaximumGap = 0.25;
    c.hardMaximum = 25.0;
    c.hardCutSearchStart = 12.0;
    c.hardCutWindowFrames = 3;
    c.hardCutOverlap = 0.3;
    c.padBefore = 0.2;
    c.padAfter = 0.3;
    c.minimumLength = 1.5;
    c.weakSpeechMaximum = 0.3;
    c.weakSpeechProbability = 0.8f;
    return c;
}

std::vector<MeetingSegmentRecord> loadRecords(const QString &folder)
{
    const auto all = MeetingSegmentRecord::load(QDir(folder).filePath(MeetingSegmentRecord::fileName));
    std::vector<MeetingSegmentRecord> kept;
    // Maps a key to its slot in kept, so a repeated key is found without a search.
    QHash<QString, size_t> position;
    for (const auto &record : all) {
        const auto it = position.constFind(record.key);
        if (it != position.cend()) {
            // A later record overwrites the earlier one in its slot. For keys A, B, A the result
            // holds the second A, then B, before sorting.
            kept[*it] = record;
        } else {
            position.insert(record.key, kept.size());
            kept.push_back(record);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        return a.job.speech.start < b.job.speech.start;
    });
    return kept;
}

Result<std::vector<MeetingSegmentJob>, PCM16WAVFile::ReadError>
segmentRecordedCapture(const QString &folder, const MeetingCaptureJournal &journal, const MakeVAD &makeVAD,
                       const FoundJob &found)
{
    // Jobs follow the journal's segment order, then the order in which segments close; they are
    // not sorted by time across tracks.
    std::vector<MeetingSegmentJob> jobs;
    for (const auto &segment : journal.segments) {
        if (segment.frames <= 0)
            continue;
        const QString path = MeetingTrackTimeline::wavPath(folder, segment.track, segment.index);
        const auto header = PCM16WAVFile::readHeader(path);
        if (!header || header->sampleCount < 1) {
            // Skipped, not fatal: one file a full disk or a crash left damaged loses its own
            // speech only, never the rest of the meeting's transcript.
            qCWarning(lcMeetingProcessor).noquote()
                << "Recorded segment unreadable; skipped" << segmentName(segment.track, segment.index)
                << (header ? QStringLiteral("empty") : header.error().description());
            continue;
        }
        // Detector, segmenter and frame list are new for each file, because frame indexes and
        // masks restart with it. A missing factory, or one that returns null, falls back to the
        // energy detector.
        std::unique_ptr<StreamingVAD> vad = makeVAD ? makeVAD() : nullptr;
        if (!vad)
            vad = std::make_unique<EnergyStreamingVAD>();
        SpeechSegmenterCore segmenter(offlineConfiguration());
        for (const auto &mask : journal.masks) {
            if (mask.track != segment.track || mask.segment != segment.index)
                continue;
            // A mask without an end frame runs to the end of the file. Empty or reversed masks are
            // dropped below.
            const int64_t end = mask.endFrame.value_or(std::numeric_limits<int64_t>::max());
            if (end > mask.startFrame)
                segmenter.masks.emplace_back(mask.startFrame, end);
        }
        std::stable_sort(segmenter.masks.begin(), segmenter.masks.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });

        std::vector<VADFrame> frames;
        // Closed segments whose job is not out yet: a job goes once every frame its mean could
        // count has arrived, so that the caller can transcribe while the rest is still read.
        std::deque<MeetingSpeechSegment> closed;
        // Emits closed segments from the front, stopping at the first whose speech reaches past
        // the frames heard so far, which keeps the order. With `all` set it no longer waits, as no
        // more frames will come.
        auto release = [&](bool all) {
            const int64_t heard = frames.empty() ? 0 : (frames.back().index + 1) * kFrameSamples;
            while (!closed.empty() && (all || closed.front().speechEnd <= heard)) {
                const MeetingSpeechSegment s = closed.front();
                closed.pop_front();
                MeetingSegmentJob job;
                job.track = segment.track;
                job.captureSegment = segment.index;
                job.speech = s;
                float sum = 0;
                int n = 0;
                for (const auto &f : frames) {
                    // Only frames lying wholly inside the speech count. For speech from 1000 to
                    // 3000 these are frames 2 to 4 (samples 1024 to 2560); frame 5 ends at 3072
                    // and is left out.
                    if (f.index * kFrameSamples >= s.speechStart && f.index * kFrameSamples + kFrameSamples <= s.speechEnd) {
                        sum += f.probability;
                        ++n;
                    }
                }
                // Speech too short to hold a whole frame keeps the job's default mean, which also
                // avoids dividing by zero.
                if (n > 0)
                    job.vadMean = sum / float(n);
                jobs.push_back(job);
                if (found)
                    found(job);
            }
        };
        auto push = [&](const std::vector<VADFrame> &completed) {
            for (const VADFrame &frame : completed) {
                // Stored before the segmenter sees it, so a segment closed by this frame can
                // already count it in its mean.
                frames.push_back(frame);
                for (auto &s : segmenter.process(frame.index, frame.probability, frame.levelDBFS))
                    closed.push_back(s);
            }
            release(false);
        };
        const int64_t count = header->sampleCount;
        // The chunk is 312.5 frames long, so a read can end inside a frame; the same detector must
        // therefore get the chunks in order. For 400000 samples the reads start at 0, 160000 and
        // 320000, the last one holding 80000.
        for (int64_t start = 0; start < count; start += kReadChunkFrames) {
            const int64_t end = std::min(start + kReadChunkFrames, count);
            auto samples = PCM16WAVFile::readSamples(path, start, end);
            // The jobs collected so far are not returned, but those already passed to `found` stay
            // with the caller.
            if (!samples)
                return samples.error();
            push(vad->analyze(*samples));
        }
        // The order matters: the detector's last frames go in first, then the segmenter closes
        // what is still open at the file's length, then everything left is released.
        push(vad->finish());
        for (auto &s : segmenter.finish(count))
            closed.push_back(s);
        release(true);
    }
    return jobs;
}

std::vector<MeetingSegmentJob> missingJobs(const std::vector<MeetingSegmentJob> &jobs,
                                           const std::vector<MeetingSegmentRecord> &records)
{
    // Holds pointers into `records`, which outlives the map. Only a record's job is looked at, so
    // a record covers its segment whatever came of the transcription.
    std::map<std::pair<int, int64_t>, std::vector<const MeetingSegmentJob *>> known;
    for (const auto &r : records)
        known[{int(r.job.track), r.job.captureSegment}].push_back(&r.job);
    std::vector<MeetingSegmentJob> out;
    for (const auto &job : jobs) {
        const auto it = known.find({int(job.track), job.captureSegment});
        bool covered = false;
        if (it != known.end()) {
            const QString key = job.key();
            const int64_t length = job.speech.end - job.speech.start;
            // Keeps the division below valid for an empty or reversed range.
            const double denominator = length < 2 ? 1.0 : double(length);
            for (const MeetingSegmentJob *k : it->second) {
                // Negative when the two ranges are apart, so it never counts as cover. Each record
                // is judged alone: two that each overlap 40% of the job leave it missing.
                const double overlap = double(std::min(k->speech.end, job.speech.end) - std::max(k->speech.start, job.speech.start));
                // Exactly half is not enough. A job from 16000 to 48000 against a record from 0 to
                // 32000 overlaps by 16000 of 32000, giving 0.5, and stays missing.
                if (k->key() == key || overlap / denominator > 0.5) {
                    covered = true;
                    break;
                }
            }
        }
        if (!covered)
            out.push_back(job);
    }
    return out;
}

} // namespace qh::MeetingSegmentList
