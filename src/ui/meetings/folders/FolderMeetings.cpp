/*
 * Answers the folder views' reads straight from the meetings library and passes on its two change
 * signals; nothing is cached here, so the library must outlive this object.
 */
#include "ui/meetings/folders/FolderMeetings.h"

#include "meetings/library/MeetingsLibrary.h"

namespace qh {

LibraryFolderMeetings::LibraryFolderMeetings(MeetingsLibrary &library, QObject *parent) : FolderMeetings(parent), m_library(library)
{
    connect(&library, &MeetingsLibrary::entriesChanged, this, &FolderMeetings::entriesChanged);
    connect(&library, &MeetingsLibrary::digestsChanged, this, &FolderMeetings::digestsChanged);
}

const std::vector<MeetingStore::IndexEntry> &LibraryFolderMeetings::entries() const { return m_library.entries(); }
const QHash<QUuid, library::Digest> &LibraryFolderMeetings::digests() const { return m_library.digests(); }

} // namespace qh

#include "moc_FolderMeetings.cpp"
