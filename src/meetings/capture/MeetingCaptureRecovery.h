#pragma once

#include "core/Result.h"
#include "meetings/capture/CaptureTypes.h"
#include "meetings/capture/MeetingCaptureJournal.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qh {

// Finishes a meeting capture that ended without a stop (crash, kill, power loss): repairs every
// unfinished WAV segment to the samples on disk, records frame counts and start times in
// "capture.json" and marks it "interrupted". A journal of a later release is left untouched; one
// that cannot be decoded is moved aside before a rebuilt one takes its place.
//
// Stateless; runs at launch on folders no recorder is using.
namespace MeetingCaptureRecovery {

struct SegmentFile {
    MeetingTrack track = MeetingTrack::Microphone;
    int64_t index = 0;
    QString path;
    bool operator==(const SegmentFile &) const = default;
};

std::vector<SegmentFile> segmentFiles(const QString &folder);
bool segmentPrecedes(const MeetingCaptureJournal::Segment &a, const MeetingCaptureJournal::Segment &b);

// The recovered journal, none when there is nothing to recover; fails only when the journal
// cannot be written.
Result<std::optional<MeetingCaptureJournal>> recover(const QString &folder, const QDateTime &now);

// The journal a processing run reads: "capture.json" made to agree with the segment files on
// disk, whatever the recorder managed to write. An unfinished (or lost) journal is recovered as
// above; a finished one takes each segment's frame count from its file, so a write the full disk
// refused never shortens the meeting. A changed journal is written back; `saved` says whether
// that write held (the journal is the disk's truth either way).
struct Reconciled {
    // None: nothing was recorded here, or the journal is a later release's (left untouched).
    std::optional<MeetingCaptureJournal> journal;
    Status saved;
};
Reconciled reconcile(const QString &folder, const QDateTime &now);

} // namespace MeetingCaptureRecovery

} // namespace qh
