#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingMentions.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// One line the user wrote about a meeting; "user-notes.json" is the bare JSON array of them.
struct MeetingUserNote {
    enum class Kind { Text, Bullet, Todo, Heading };
    static inline const QString fileName = QStringLiteral("user-notes.json");

    QUuid id;
    double at = 0; // seconds from the start of the meeting
    QString text;
    std::vector<MeetingMentionSpan> mentions;
    Kind kind = Kind::Text;
    std::optional<bool> done;
    std::optional<bool> addedAfter;

    // The kind's prefix ("- ", "[x] ", "[ ] ") and the text.
    QString plainTextLine() const;

    static Result<MeetingUserNote> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    static Result<std::vector<MeetingUserNote>> listFromJson(const meetingjson::Json &value);
    static meetingjson::Json listToJson(const std::vector<MeetingUserNote> &notes);
    // Stable sort by `at`.
    static void sortByTime(std::vector<MeetingUserNote> &notes);
    bool operator==(const MeetingUserNote &) const = default;
};

QString userNoteKindName(MeetingUserNote::Kind kind);

} // namespace qh
