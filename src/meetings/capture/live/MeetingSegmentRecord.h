#pragma once

#include "meetings/capture/live/MeetingSegmentFilter.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qh {

// The state of one transcription job, appended as one JSON line to "segments.ndjson" at every
// change: the file is a log whose last line per key is the current state. Read leniently line
// by line (a broken or unknown line is skipped), each line strictly.
struct MeetingSegmentRecord {
    enum class Status { Pending, Done, Dropped, Failed };
    static inline const QString fileName = QStringLiteral("segments.ndjson");

    int64_t version = 1;
    QString key;
    MeetingSegmentJob job;
    Status status = Status::Pending;
    int64_t attempts = 0;
    std::optional<QString> engine;
    std::optional<QString> text;
    std::optional<std::vector<MeetingWord>> words;
    std::optional<QString> language;
    std::optional<float> languageProbability;
    std::optional<QString> languageSource;
    std::optional<float> averageLogProbability;
    std::optional<float> noSpeechProbability;
    std::optional<float> meanTokenProbability;
    std::optional<float> levelP90;
    std::optional<MeetingSegmentFilter::Reason> dropReason;
    std::optional<int64_t> milliseconds;

    bool operator==(const MeetingSegmentRecord &) const = default;

    // One line with its line feed; fails for a value JSON cannot carry (not finite).
    Result<QByteArray> encodeLine() const;
    static std::optional<MeetingSegmentRecord> decodeLine(const QByteArray &line);
    // The records of one line of the file: the line's own, or, for a line a failed write left
    // torn with the next record appended to it, every whole record in it, in order.
    static std::vector<MeetingSegmentRecord> decodeLines(const QByteArray &line);
    // Every readable record in file order, duplicates included; a missing file gives none.
    static std::vector<MeetingSegmentRecord> load(const QString &path);
    // The 90th-percentile level of 30 ms frames in dBFS; none below 480 samples.
    static std::optional<float> measureLevelP90(const std::vector<float> &samples);
};

QString segmentStatusRawValue(MeetingSegmentRecord::Status status);

} // namespace qh
