#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/store/MeetingStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <vector>

namespace qh {

class MeetingsLibrary;

// What the folder views read of the meetings list: the listed meetings, newest first, and the
// index's digests (series keys, whether a meeting repeats). Main thread.
class FolderMeetings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual const std::vector<MeetingStore::IndexEntry> &entries() const = 0;
    virtual const QHash<QUuid, library::Digest> &digests() const = 0;

Q_SIGNALS:
    void entriesChanged();
    void digestsChanged();
};

// The meetings library itself, followed as it publishes.
class LibraryFolderMeetings final : public FolderMeetings {
    Q_OBJECT
public:
    explicit LibraryFolderMeetings(MeetingsLibrary &library, QObject *parent = nullptr);
    const std::vector<MeetingStore::IndexEntry> &entries() const override;
    const QHash<QUuid, library::Digest> &digests() const override;

private:
    MeetingsLibrary &m_library;
};

} // namespace qh
