#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// "notes-job.json": a request for AI notes of one meeting, kept from the moment it is accepted
// until the notes are written or the request is dropped, so it survives quitting, crashes and
// time offline.
struct MeetingNotesJob {
    static inline const QString fileName = QStringLiteral("notes-job.json");

    qint64 version = 1;
    QUuid id;
    QDateTime requestedAt;
    qint64 attempts = 0;
    std::optional<QDateTime> nextAttemptAt;
    std::optional<QString> lastErrorCode;
    bool manual = false;

    static MeetingNotesJob make(const QDateTime &now);
    // Only "requestedAt" is required; a missing "id" gets a new one at every read.
    static Result<MeetingNotesJob> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingNotesJob &) const = default;
};

} // namespace qh
