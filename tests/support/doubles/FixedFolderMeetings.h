/*
 * Holds index entries and digests in memory and hands both out by reference, so what a caller sees
 * through a kept reference changes with the next set call.
 */
#pragma once

#include "ui/meetings/folders/FolderMeetings.h"

namespace qh {

// Meetings given by hand: for screens and tests.
class FixedFolderMeetings final : public FolderMeetings {
    Q_OBJECT
public:
    using FolderMeetings::FolderMeetings;
    const std::vector<MeetingStore::IndexEntry> &entries() const override { return m_entries; }
    const QHash<QUuid, library::Digest> &digests() const override { return m_digests; }
    void setEntries(std::vector<MeetingStore::IndexEntry> entries);
    // Replaces the hash whole, without merging: an id absent from `digests` has no digest
    // afterwards.
    void setDigests(QHash<QUuid, library::Digest> digests);

private:
    std::vector<MeetingStore::IndexEntry> m_entries;
    QHash<QUuid, library::Digest> m_digests;
};

} // namespace qh
