#pragma once

#include "core/SerialStore.h"
#include "meetings/library/MeetingDigestBuilder.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingTextIndex.h"
#include "meetings/store/MeetingStore.h"
#include "core/StoredJson.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qh {

class MeetingPeopleStore;

// The library's in-memory knowledge of every finished meeting: digests, question lines and the
// full-text index, learnt only by reading the store's files. A meeting is re-read only when one
// of its five files changed its modification date or a contact it refers to changed name.
// Runs on its own executor (run()/sync()); the operations below are called there. It reads the
// store and the people directory by waiting on their executors.
class MeetingLibraryIndex : public SerialStore<MeetingLibraryIndex> {
public:
    using Signature = std::array<std::optional<QDateTime>, 5>;

    MeetingLibraryIndex(MeetingStore &store, MeetingPeopleStore &people, std::optional<QString> userFirstName = {});
    ~MeetingLibraryIndex();
    MeetingLibraryIndex(const MeetingLibraryIndex &) = delete;
    MeetingLibraryIndex &operator=(const MeetingLibraryIndex &) = delete;

    // The index's own sync(entries) below would hide the store's.
    using SerialStore::sync;

    // "notes.json" with the user's summary corrections laid over it, and the corrections that
    // found no place in it (shown on their own).
    struct CorrectedNotes {
        meetingjson::Json notes;
        std::vector<MeetingSummaryCorrection> detached;
        // The mentions of the texts that now stand in corrected pieces.
        QHash<MeetingSummaryField, std::vector<MeetingMentionSpan>> mentions;
        // What finds action item `index` again once the notes are written anew, made with the
        // item's text as shown; none when the notes hold no such item.
        std::function<std::optional<MeetingSummaryCorrection>(qsizetype index, const QString &text)> actionAnchor;
    };
    using CorrectNotes = std::function<CorrectedNotes(const meetingjson::Json &notes, const MeetingEdits &edits)>;
    // On the executor. Without it, notes are indexed as the AI wrote them.
    void setCorrectNotes(CorrectNotes correct) { m_correctNotes = std::move(correct); }

    // On the executor. True when a digest was dropped or a read landed.
    bool sync(const std::vector<MeetingStore::IndexEntry> &entries);
    void refreshDigest(const QUuid &id, bool force);
    bool readDigest(const QUuid &id);

    const QHash<QUuid, library::Digest> &digests() const { return m_digests; }
    const QHash<QUuid, library::Lines> &lines() const { return m_lines; }
    const MeetingTextIndex &text() const { return m_text; }
    // Every task of every digest, the latest meeting first.
    std::vector<library::TaskItem> tasks() const;
    qint64 readsStarted(const QUuid &id) const { return m_reads.value(id); }
    // The transcript lines that go with a question about the whole library.
    MeetingAskSources askSources(const QString &question, const std::vector<MeetingAskRequestBody::LineRef> &earlier,
                                 const MeetingAskContext &context, const QDateTime &now) const;
    const std::optional<QString> &userFirstName() const { return m_userFirstName; }
    // The latest meeting of the series that started more than 60 s before `moment`.
    std::optional<library::Digest> previousMeeting(const MeetingSeriesKey &series, const QDateTime &moment) const;

    Signature signature(const QUuid &id) const;

private:
    std::vector<MeetingPerson> readablePeople();
    MeetingAskSources relevantSources(const QString &question, const std::vector<MeetingAskRequestBody::LineRef> &earlier,
                                      const MeetingAskContext &context, int limit, const QDateTime &now) const;
    QHash<MeetingAskRequestBody::SpeakerRef, QString> speakerNames(const std::vector<MeetingAskRequestBody::Meeting> &meetings) const;

    MeetingStore &m_store;
    MeetingPeopleStore &m_people;
    std::optional<QString> m_userFirstName;
    CorrectNotes m_correctNotes;
    QHash<QUuid, library::Digest> m_digests;
    QHash<QUuid, Signature> m_signatures;
    QHash<QUuid, QHash<QUuid, QString>> m_indexedContactNames;
    std::vector<MeetingPerson> m_lastReadablePeople;
    MeetingTextIndex m_text;
    QHash<QUuid, library::Lines> m_lines;
    QHash<QUuid, qint64> m_reads;
    QHash<QUuid, qint64> m_landed;
};

} // namespace qh
