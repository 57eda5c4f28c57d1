#pragma once

#include "audio/PCM16WAVFile.h"
#include "audio/StreamingVAD.h"
#include "core/Result.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qh {

// The speech segments of a recorded meeting after the call: the transcription records read back,
// the recorded audio cut into speech segments again offline, and the segments nothing covers yet.
namespace MeetingSegmentList {

using MakeVAD = std::function<std::unique_ptr<StreamingVAD>()>;

// The segmenter settings of the offline pass.
SpeechSegmenterConfiguration offlineConfiguration();

// The last record of each key in "segments.ndjson", ordered by speech start (stable).
std::vector<MeetingSegmentRecord> loadRecords(const QString &folder);

using FoundJob = std::function<void(const MeetingSegmentJob &)>;

// Every speech segment of both tracks' WAV files. A capture segment whose file is missing or
// unreadable is left out (and logged), so one lost file never blocks the meeting; only a read
// error inside a file that opened fails the call. `found` gets each job, in the list's order, as
// soon as it is known (on the calling thread), so that its transcription need not wait for the
// rest of the audio.
Result<std::vector<MeetingSegmentJob>, PCM16WAVFile::ReadError>
segmentRecordedCapture(const QString &folder, const MeetingCaptureJournal &journal, const MakeVAD &makeVAD,
                       const FoundJob &found = {});

// The recomputed jobs that no record covers: none of the same capture segment has the same key
// or overlaps more than half of the job.
std::vector<MeetingSegmentJob> missingJobs(const std::vector<MeetingSegmentJob> &jobs,
                                           const std::vector<MeetingSegmentRecord> &records);

} // namespace MeetingSegmentList

} // namespace qh
