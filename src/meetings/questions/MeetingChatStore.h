#pragma once

#include "core/Result.h"
#include "core/SerialStore.h"
#include "meetings/questions/MeetingChat.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

class Clock;

// The library chats, one file "<UPPER-CASE UUID>.json" each in the "Chats" folder. It keeps the
// chat list in memory after the first listing, never writes over a chat of a later format, refuses
// to save a chat deleted in this run until it is restored, and strips every chat it writes of the
// meetings that were removed for good. At most 500 chats are kept: a write beyond that removes the
// chats saved longest ago, never the one being written. Runs on its own executor (run()/sync());
// the operations below are called there.
class MeetingChatStore : public SerialStore<MeetingChatStore> {
public:
    enum class SaveError { Deleted, ReadOnly };
    static Error saveError(SaveError which);
    static bool is(const Error &error, SaveError which);

    static constexpr int kMaxChats = 500;

    MeetingChatStore(QString directory, const Clock &clock);
    ~MeetingChatStore();
    MeetingChatStore(const MeetingChatStore &) = delete;
    MeetingChatStore &operator=(const MeetingChatStore &) = delete;

    QString directory() const { return m_directory; }
    QString path(const QUuid &id) const;

    // On the executor.
    // None when the file is missing or cannot be decoded; an undecodable file of this format (or
    // one holding another chat) is moved aside, one of a later format is left alone.
    std::optional<MeetingChat> chat(const QUuid &id);
    const QHash<QUuid, MeetingChatSummary> &summaries();
    // Stamps `updatedAt`, keeps a title given in the store when the chat has none, writes.
    Result<MeetingChat> save(MeetingChat chat);
    // Writes back a deleted chat as it was (its `updatedAt` kept) and allows saving it again.
    Result<MeetingChat> restore(MeetingChat chat);
    void rename(const QUuid &id, const std::optional<QString> &title);
    bool remove(const QUuid &id);
    void removeAll();
    void purge(const QSet<QUuid> &keeping, const QSet<QUuid> &removed);

    bool isReadOnly(const QUuid &id) const { return m_readOnly.contains(id); }
    QSet<QUuid> purgedMeetings() const { return m_purgedMeetings; }

private:
    Result<MeetingChat> write(MeetingChat chat);
    Status writeFile(const MeetingChat &chat);

    QString m_directory;
    const Clock &m_clock;
    std::optional<QHash<QUuid, MeetingChatSummary>> m_summaries;
    QSet<QUuid> m_readOnly;
    QSet<QUuid> m_purgedMeetings;
    QSet<QUuid> m_deletedChats;
};

} // namespace qh
