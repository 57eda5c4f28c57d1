#pragma once

#include "meetings/questions/MeetingChat.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// How old a chat is, by calendar days in the user's time zone (not by periods of 24 hours).
struct ChatHistoryGroup {
    enum class Kind { today, yesterday, lastWeek, twoWeeksAgo, monthsAgo };
    Kind kind = Kind::today;
    int months = 0; // monthsAgo only, at least 1

    bool operator==(const ChatHistoryGroup &) const = default;

    static ChatHistoryGroup of(const QDateTime &date, const QDateTime &now, const QTimeZone &zone);
    QString title() const;
};

struct ChatHistorySection {
    ChatHistoryGroup group;
    std::vector<MeetingChatSummary> chats;
};

// The list as it comes (newest first) cut where the group changes.
std::vector<ChatHistorySection> chatHistorySections(const std::vector<MeetingChatSummary> &chats, const QDateTime &now,
                                                    const QTimeZone &zone);

// The keyboard walk of the chat list. Each answers the chat to focus, or none when the key is not
// the list's (a rename is under way, or there is nothing to walk).
namespace ChatHistoryKeys {
std::optional<QUuid> move(const std::vector<MeetingChatSummary> &chats, const std::optional<QUuid> &focused, int step,
                          bool renaming);
std::optional<QUuid> home(const std::vector<MeetingChatSummary> &chats, bool renaming);
std::optional<QUuid> end(const std::vector<MeetingChatSummary> &chats, bool renaming);
} // namespace ChatHistoryKeys

// What ending a rename hands on: the trimmed draft, or none when it is empty or unchanged.
std::optional<QString> chatRenameResult(const QString &draft, const QString &title);

} // namespace qh
