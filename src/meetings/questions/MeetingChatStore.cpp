/*
 * Keeps each chat in a file of its own and a list of summaries in memory. Reading a chat goes to
 * disk, and that reading is also what finds out which chats are read-only, so the operations that
 * write or delete first read the chat or build the list. Saving and restoring share one write step
 * that strips purged meetings and trims the list, while renaming and purging write the file
 * directly and leave the save time as it was.
 */
#include "meetings/questions/MeetingChatStore.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "meetings/records/MeetingJson.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace qh {

using json::Json;

namespace {

constexpr const char *kDeletedCode = "chat_deleted";
constexpr const char *kReadOnlyCode = "chat_read_only";

} // namespace

Error MeetingChatStore::saveError(SaveError which)
{
    switch (which) {
    case SaveError::Deleted: return {QString::fromLatin1(kDeletedCode), QStringLiteral("This chat was deleted."), {}};
    case SaveError::ReadOnly:
        return {QString::fromLatin1(kReadOnlyCode), QStringLiteral("This chat was saved by a newer version and can’t be changed."), {}};
    }
    return {};
}

// Only the code is compared, so the message text can change without breaking callers.
bool MeetingChatStore::is(const Error &error, SaveError which)
{
    return error.code == saveError(which).code;
}

MeetingChatStore::MeetingChatStore(QString directory, const Clock &clock)
    : SerialStore(QStringLiteral(".meetingChatStore"))
    , m_directory(std::move(directory)), m_clock(clock)
{
}

MeetingChatStore::~MeetingChatStore()
{
    // Called here because the base destructor runs only after this class's members are destroyed.
    finishOperations();
}

QString MeetingChatStore::path(const QUuid &id) const
{
    return QDir(m_directory).filePath(json::uuidText(id) + QStringLiteral(".json"));
}

// Reading can change state: it may mark the chat read-only, move its file aside or drop it from
// the list. A file that cannot be opened changes nothing.
std::optional<MeetingChat> MeetingChatStore::chat(const QUuid &id)
{
    const QString file = path(id);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    in.close();
    auto document = json::decode(bytes);
    if (document) {
        // Judged before the full decoding, so a version 3 chat is marked read-only even if its
        // other keys no longer decode. If they do decode, the chat is returned and can be shown,
        // but not saved.
        if (const Json *version = meetingjson::member(*document, "version")) {
            if (const auto number = meetingjson::exactInteger(*version); number && *number > MeetingChat::kCurrentVersion)
                m_readOnly.insert(id);
        }
        auto decoded = MeetingChat::fromJson(*document);
        if (decoded && decoded->id == id)
            return std::move(*decoded);
    }
    if (m_readOnly.contains(id))
        return std::nullopt;
    moveUnreadableFileAside(file, m_clock.wallNow());
    // While summaries() is still building its list this is unset, and the chat is left out there
    // because none is returned.
    if (m_summaries)
        m_summaries->remove(id);
    return std::nullopt;
}

const QHash<QUuid, MeetingChatSummary> &MeetingChatStore::summaries()
{
    if (m_summaries)
        return *m_summaries;
    QHash<QUuid, MeetingChatSummary> listing;
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".json")))
            continue;
        const QString stem = name.chopped(5);
        // QUuid also takes braces; a chat file's stem is the bare 36 characters.
        const auto id = stem.size() == 36 ? json::toUuid(json::fromString(stem)) : std::nullopt;
        if (!id)
            continue;
        if (const auto found = chat(*id))
            listing.insert(*id, found->summary());
    }
    // Set only after the loop; from then on the list is served from memory and kept current by the
    // operations that change chats.
    m_summaries = std::move(listing);
    return *m_summaries;
}

Result<MeetingChat> MeetingChatStore::save(MeetingChat chat)
{
    if (m_deletedChats.contains(chat.id))
        return saveError(SaveError::Deleted);
    // Must come before the read-only test: building the list is what fills m_readOnly, and without
    // it the first save of a run could overwrite a chat of a later format.
    const auto &listing = summaries();
    if (m_readOnly.contains(chat.id))
        return saveError(SaveError::ReadOnly);
    chat.updatedAt = m_clock.wallNow();
    // A caller holding a copy from before a rename would otherwise wipe the new title. It also
    // means that saving cannot clear a title; rename() with none does.
    if (!chat.customTitle) {
        if (const auto it = listing.constFind(chat.id); it != listing.constEnd())
            chat.customTitle = it->customTitle;
    }
    return write(std::move(chat));
}

Result<MeetingChat> MeetingChatStore::restore(MeetingChat chat)
{
    summaries();
    if (chat.version > MeetingChat::kCurrentVersion || m_readOnly.contains(chat.id))
        return saveError(SaveError::ReadOnly);
    // The deletion mark goes only once the file is written, so after a failed restore the chat
    // still counts as deleted.
    auto written = write(std::move(chat));
    if (written)
        m_deletedChats.remove(written->id);
    return written;
}

Status MeetingChatStore::writeFile(const MeetingChat &chat)
{
    return meetingjson::writeMeetingFile(path(chat.id), chat.toJson());
}

Result<MeetingChat> MeetingChatStore::write(MeetingChat chat)
{
    for (MeetingAskTurn &turn : chat.turns)
        turn.removeReferences(m_purgedMeetings);
    if (Status made = createPrivateDirectory(m_directory); !made)
        return made.error();
    if (Status written = writeFile(chat); !written)
        return written.error();
    // A copy is edited and put back at the end; it is taken after the file is written, so a failed
    // write leaves the list as it was.
    auto listing = summaries();
    listing.insert(chat.id, chat.summary());
    if (listing.size() > kMaxChats) {
        // The chat just written never goes: a restored old chat would otherwise be deleted by
        // its own restore while the restore reports success.
        std::vector<MeetingChatSummary> others;
        others.reserve(listing.size());
        for (const MeetingChatSummary &entry : std::as_const(listing))
            if (entry.id != chat.id)
                others.push_back(entry);
        std::sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
        // Sorted newest first, with one place kept for the chat just written. With 501 chats,
        // others holds 500, so only index 499, the oldest, is removed.
        for (size_t i = kMaxChats - 1; i < others.size(); ++i) {
            QFile::remove(path(others[i].id));
            listing.remove(others[i].id);
        }
    }
    m_summaries = std::move(listing);
    return chat;
}

void MeetingChatStore::rename(const QUuid &id, const std::optional<QString> &title)
{
    auto found = chat(id);
    if (!found || m_readOnly.contains(id))
        return;
    found->customTitle = title;
    if (!writeFile(*found))
        return;
    if (m_summaries)
        m_summaries->insert(id, found->summary());
}

bool MeetingChatStore::remove(const QUuid &id)
{
    summaries();
    if (m_readOnly.contains(id))
        return false;
    QFile file(path(id));
    if (file.exists() && !file.remove())
        return false;
    // A missing file counts as removed and is marked too, so a session that still holds the chat
    // cannot save it back.
    m_deletedChats.insert(id);
    if (m_summaries)
        m_summaries->remove(id);
    return true;
}

void MeetingChatStore::removeAll()
{
    for (auto it = summaries().cbegin(); it != summaries().cend(); ++it)
        m_deletedChats.insert(it.key());
    QDir(m_directory).removeRecursively();
    // An empty list, not an unset one, so the next summaries() does not read the folder again.
    m_summaries.emplace();
    m_readOnly.clear();
}

void MeetingChatStore::purge(const QSet<QUuid> &keeping, const QSet<QUuid> &removed)
{
    m_purgedMeetings.unite(removed);
    // The keys are copied because chat() can remove an entry from the list during the loop.
    const QList<QUuid> ids = summaries().keys();
    for (const QUuid &id : ids) {
        if (m_readOnly.contains(id))
            continue;
        auto found = chat(id);
        if (!found)
            continue;
        QSet<QUuid> gone;
        for (const MeetingAskTurn &turn : found->turns)
            gone.unite(turn.sourceMeetings());
        // What a chat cites minus what still exists: citing A and B while keeping only A leaves B
        // to strip. Such meetings are remembered as purged, so later writes strip them from other
        // chats as well.
        gone.subtract(keeping);
        if (gone.isEmpty())
            continue;
        m_purgedMeetings.unite(gone);
        bool changed = false;
        for (MeetingAskTurn &turn : found->turns)
            changed |= turn.removeReferences(gone);
        // A chat that cannot be written now is stripped by its next write.
        if (changed)
            (void)writeFile(*found);
    }
}

} // namespace qh
