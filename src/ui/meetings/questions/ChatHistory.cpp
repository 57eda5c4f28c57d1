/*
 * Holds the chat list's rules apart from its widgets: which age group a chat falls in, how the
 * list is cut into sections, where a key moves the focus and what a rename yields. The functions
 * keep no state and take the current time and zone as arguments, so equal input gives an equal
 * grouping.
 */
#include "ui/meetings/questions/ChatHistory.h"

#include <QCoreApplication>

#include <algorithm>

namespace qh {

ChatHistoryGroup ChatHistoryGroup::of(const QDateTime &date, const QDateTime &now, const QTimeZone &zone)
{
    // Both moments become dates in the same zone first: a chat from 23:50 is from yesterday at
    // 00:10, though only 20 minutes old.
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (!day.isValid() || !today.isValid())
        return {};
    const qint64 days = day.daysTo(today);
    // A date in the future also counts as today.
    if (days <= 0)
        return {Kind::today};
    if (days == 1)
        return {Kind::yesterday};
    if (days <= 6)
        return {Kind::lastWeek};
    if (days <= 13)
        return {Kind::twoWeeksAgo};
    // Counts calendar months, not days. From 31 January to 14 February is 1; from 1 to 20 June
    // would be 0 and is raised to 1; from 31 January to 1 March is 2.
    const int months = (today.year() - day.year()) * 12 + (today.month() - day.month());
    return {Kind::monthsAgo, std::max(months, 1)};
}

QString ChatHistoryGroup::title() const
{
    switch (kind) {
    case Kind::today:
        return QCoreApplication::translate("ChatHistoryRail", "Today");
    case Kind::yesterday:
        return QCoreApplication::translate("ChatHistoryRail", "Yesterday");
    case Kind::lastWeek:
        //: Chats used two to six days ago
        return QCoreApplication::translate("ChatHistoryRail", "Last week");
    case Kind::twoWeeksAgo:
        //: Chats used one to two weeks ago
        return QCoreApplication::translate("ChatHistoryRail", "2 weeks ago");
    case Kind::monthsAgo:
        if (months == 1)
            //: Chats used a month ago
            return QCoreApplication::translate("ChatHistoryRail", "1 month ago");
        //: Chats used some months ago
        return QCoreApplication::translate("ChatHistoryRail", "%1 months ago").arg(months);
    }
    return {};
}

std::vector<ChatHistorySection> chatHistorySections(const std::vector<MeetingChatSummary> &chats, const QDateTime &now,
                                                    const QTimeZone &zone)
{
    std::vector<ChatHistorySection> sections;
    for (const MeetingChatSummary &chat : chats) {
        const ChatHistoryGroup group = ChatHistoryGroup::of(chat.updatedAt, now, zone);
        // Looks only at the last section, so the chats must come sorted by date; otherwise a group
        // would appear twice.
        if (sections.empty() || !(sections.back().group == group))
            sections.push_back({group, {}});
        sections.back().chats.push_back(chat);
    }
    return sections;
}

namespace ChatHistoryKeys {

std::optional<QUuid> move(const std::vector<MeetingChatSummary> &chats, const std::optional<QUuid> &focused, int step,
                          bool renaming)
{
    if (renaming || chats.empty())
        return std::nullopt;
    const auto found = focused ? std::find_if(chats.begin(), chats.end(), [&](const auto &c) { return c.id == *focused; })
                               : chats.end();
    const qsizetype count = qsizetype(chats.size());
    // Without a focused chat, or with one no longer listed, the walk starts just outside the list:
    // down gives -1 + 1 = 0, the first, and up gives count - 1, the last. The clamp stops the walk
    // at both ends without wrapping.
    const qsizetype index = found != chats.end() ? found - chats.begin() : (step > 0 ? -1 : count);
    return chats[std::clamp<qsizetype>(index + step, 0, count - 1)].id;
}

std::optional<QUuid> home(const std::vector<MeetingChatSummary> &chats, bool renaming)
{
    if (renaming || chats.empty())
        return std::nullopt;
    return chats.front().id;
}

std::optional<QUuid> end(const std::vector<MeetingChatSummary> &chats, bool renaming)
{
    if (renaming || chats.empty())
        return std::nullopt;
    return chats.back().id;
}

} // namespace ChatHistoryKeys

std::optional<QString> chatRenameResult(const QString &draft, const QString &title)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == title)
        return std::nullopt;
    return trimmed;
}

} // namespace qh
