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

} // namespace MeetingCaptureRecovery

} // namespace qh
