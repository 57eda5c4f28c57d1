/*
 * Each setter replaces the whole stored value before it signals, so a slot that reads back through
 * the getters finds the new data.
 */
#include "doubles/FixedFolderMeetings.h"

namespace qh {

void FixedFolderMeetings::setEntries(std::vector<MeetingStore::IndexEntry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void FixedFolderMeetings::setDigests(QHash<QUuid, library::Digest> digests)
{
    m_digests = std::move(digests);
    Q_EMIT digestsChanged();
}

} // namespace qh

#include "moc_FixedFolderMeetings.cpp"
