/*
 * Binds a meeting's chat file to the meeting store as closures that read, save or take it. Each
 * closure hands a job to the store's run() and awaits the result, and holds only a pointer to the
 * store.
 */
#include "meetings/questions/MeetingAskStoreFiles.h"
#include "core/StoredJson.h"

#include "meetings/store/MeetingStore.h"

namespace qh {

namespace {

QString fileName()
{
    return QString::fromLatin1(kMeetingAskFileName);
}

} // namespace

MeetingAskSession::MeetingFileAccess meetingAskFileAccess(MeetingStore &store)
{
    MeetingAskSession::MeetingFileAccess access;
    // The captured pointer is used before co_await, so nothing in the closure is needed once the
    // coroutine suspends.
    access.read = [store = &store](QUuid id) -> QCoro::Task<std::optional<MeetingAskFile>> {
        // The store's reader sets a file that does not decode aside (never one of a newer
        // version or of a read-only meeting): the next save of the chat would fail on it.
        auto reading = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingAskFile>(fileName(), id); });
        co_return co_await std::move(reading);
    };
    access.write = [store = &store](std::vector<MeetingAskTurn> turns, QUuid id) -> QCoro::Task<Status> {
        // The turns become JSON while the job is being built, so the job carries only the finished
        // JSON and the id.
        auto writing = store->run([id, json = askTurnsToJson(turns)](MeetingStore &s) { return s.saveAskTurns(json, fileName(), id); });
        co_return co_await std::move(writing);
    };
    return access;
}

MeetingAskSession::TakeAskFile meetingAskFileTake(MeetingStore &store)
{
    return [store = &store](QUuid id) -> QCoro::Task<Result<std::optional<MeetingAskFile>>> {
        auto taking = store->run([id](MeetingStore &s) -> Result<std::optional<MeetingAskFile>> {
            auto stored = s.readAskFile(fileName(), id);
            if (!stored)
                return stored.error();
            // A meeting without a chat file is a success with an empty value, not an error.
            if (!*stored)
                return std::optional<MeetingAskFile>{};
            auto file = MeetingAskFile::fromJson(**stored);
            if (!file)
                return file.error();
            if (file->version > MeetingChat::kCurrentVersion)
                return meetingjson::decodeError(QStringLiteral("ask.json is of a later version"));
            // Removal comes after decoding and the version check, so a failure in either leaves
            // the file in place. If the removal itself fails, the decoded chat is dropped and the
            // error returned.
            auto removed = s.removeAskFile(fileName(), id);
            if (!removed)
                return removed.error();
            return std::optional(std::move(*file));
        });
        co_return co_await std::move(taking);
    };
}

} // namespace qh
