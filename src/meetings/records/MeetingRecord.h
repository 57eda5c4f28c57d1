#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingApp.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace qh {

enum class MeetingPhase { Recording, Paused, Processing, Ready, Interrupted, ProcessingFailed };
enum class MeetingProcessingStep { Transcribing, SeparatingVoices };
enum class MeetingNotesState { NotRequested, Pending, WaitingForConnection, Generating, Ready, Failed };
enum class MeetingAudioState { Uncompressed, Compressed, Deleted };
enum class MeetingTitleSource { None, Detected, Calendar, Notes, User };

// Raw texts (equal to the case names) and their exact parsing; reading a file instead maps an
// unknown text to the enumeration's fallback (meetingPhaseFromJson() and friends).
QString meetingPhaseName(MeetingPhase phase);
std::optional<MeetingPhase> meetingPhaseFromName(const QString &name);
MeetingPhase meetingPhaseFromText(const QString &text); // unknown: Interrupted
QString meetingProcessingStepName(MeetingProcessingStep step);
MeetingProcessingStep meetingProcessingStepFromText(const QString &text); // unknown: Transcribing
QString meetingNotesStateName(MeetingNotesState state);
MeetingNotesState meetingNotesStateFromText(const QString &text); // unknown: Pending
QString meetingAudioStateName(MeetingAudioState state);
MeetingAudioState meetingAudioStateFromText(const QString &text); // unknown: Uncompressed
QString meetingTitleSourceName(MeetingTitleSource source);
MeetingTitleSource meetingTitleSourceFromText(const QString &text); // unknown: None

// The stored description of one meeting ("meeting.json"). Read leniently: only "id" and
// "startedAt" are required and an integer "version"; every other key falls back to its default.
struct MeetingRecord {
    qint64 version = 1;
    QUuid id;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    double durationSeconds = 0;
    std::optional<QString> title;
    MeetingTitleSource titleSource = MeetingTitleSource::None;
    MeetingPhase phase = MeetingPhase::Interrupted;
    std::optional<MeetingProcessingStep> processingStep;
    MeetingNotesState notes = MeetingNotesState::Pending;
    MeetingAudioState audio = MeetingAudioState::Uncompressed;
    std::optional<QDateTime> audioExpiresAt;
    std::optional<MeetingApp> app;
    std::optional<QString> calendarEventID;
    std::optional<QString> calendarTitle;
    std::optional<qint64> calendarAttendeeCount;
    std::optional<QString> calendarSeriesID;
    std::optional<QString> calendarID;
    std::optional<bool> calendarRecurring;
    std::optional<QDateTime> calendarEventStart;
    std::optional<QDateTime> calendarEventEnd;
    qint64 transcriptRevision = 0;
    bool speakersSeparated = false;

    static Result<MeetingRecord> fromJson(const meetingjson::Json &value);
    // Fails only for a duration that is not finite.
    Result<meetingjson::Json> toJson() const;

    bool operator==(const MeetingRecord &other) const;
};

} // namespace qh
