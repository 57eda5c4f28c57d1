/*
 * Keeps digests, search documents and transcript lines of meetings in memory, built from the files
 * of the meeting store. sync() compares file times and contact names with those of the last
 * reading, and readDigest() reads a meeting again where they differ, storing its results only
 * after the last wait on another store. Readings of one meeting can overlap, so they are numbered
 * and an older one does not replace a newer. tasks() and previousMeeting() answer from the digests
 * alone.
 */
#include "meetings/library/MeetingLibraryIndex.h"

#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/records/MeetingNotesDocument.h"

#include <QFileInfo>

#include <algorithm>

namespace qh {

using namespace qh::library;

namespace {

// The positions matter: entry i fills slot i of a Signature, and readDigest() takes the transcript
// as entry 1 and the user notes as entry 4. Reordering the list would make it read the wrong
// files.
const std::array<QString, 5> kSignatureFiles{QStringLiteral("meeting.json"), QStringLiteral("transcript.json"),
                                             QStringLiteral("notes.json"), QStringLiteral("edits.json"),
                                             QStringLiteral("user-notes.json")};

} // namespace

// Both stores are held by reference and must outlive the index.
MeetingLibraryIndex::MeetingLibraryIndex(MeetingStore &store, MeetingPeopleStore &people, std::optional<QString> userFirstName)
    : SerialStore(QStringLiteral(".libraryIndex"))
    , m_store(store), m_people(people), m_userFirstName(std::move(userFirstName))
{
}

MeetingLibraryIndex::~MeetingLibraryIndex()
{
    finishOperations();
}

MeetingLibraryIndex::Signature MeetingLibraryIndex::signature(const QUuid &id) const
{
    Signature signature;
    const QString folder = m_store.meetingFolder(id) + QLatin1Char('/');
    for (size_t i = 0; i < kSignatureFiles.size(); ++i) {
        const QFileInfo info(folder + kSignatureFiles[i]);
        // The slot of a missing file keeps its default, so a file that appears or disappears
        // changes the signature just as a rewritten one does.
        if (info.exists())
            signature[i] = info.lastModified();
    }
    return signature;
}

std::vector<MeetingPerson> MeetingLibraryIndex::readablePeople()
{
    auto people = m_people.sync([](MeetingPeopleStore &p) { return p.people(); });
    // A failed read falls back on the last list that worked, so contact names do not vanish from
    // the digests. Before the first success that list is empty.
    if (people)
        m_lastReadablePeople = std::move(*people);
    return m_lastReadablePeople;
}

bool MeetingLibraryIndex::sync(const std::vector<MeetingStore::IndexEntry> &entries)
{
    bool changed = false;
    QSet<QUuid> listed;
    for (const auto &entry : entries)
        listed.insert(entry.id);
    // The list covers all phases: a meeting that is listed but not ready keeps the digest it had,
    // and only one gone from the list is removed.
    for (const QUuid &id : m_digests.keys()) {
        if (listed.contains(id))
            continue;
        m_digests.remove(id);
        m_signatures.remove(id);
        m_indexedContactNames.remove(id);
        m_lines.remove(id);
        m_text.remove(id);
        changed = true;
    }

    QHash<QUuid, QString> directory;
    for (const MeetingPerson &person : readablePeople())
        directory.insert(person.id, person.name);

    for (const auto &entry : entries) {
        if (entry.phase != MeetingPhase::Ready)
            continue;
        // Taken before the files are read. A change that lands during the reading then differs
        // from the recorded times and is picked up by the next sync(); taken afterwards, it would
        // be missed.
        const Signature now = signature(entry.id);
        bool namesUnchanged = true;
        if (const auto names = m_indexedContactNames.constFind(entry.id); names != m_indexedContactNames.cend()) {
            for (auto it = names->cbegin(); it != names->cend(); ++it) {
                // Renaming a contact touches none of these files, so the names are compared as
                // well: "Ann" turned into "Anna" forces a new reading. A contact missing both
                // times is empty on both sides and counts as unchanged.
                if (directory.value(it.key()) != it.value()) {
                    namesUnchanged = false;
                    break;
                }
            }
        }
        const auto stored = m_signatures.constFind(entry.id);
        if (stored != m_signatures.cend() && *stored == now && namesUnchanged)
            continue;
        // After a failure the old signature stays, so the next sync() tries again.
        if (readDigest(entry.id)) {
            m_signatures.insert(entry.id, now);
            changed = true;
        }
    }
    return changed;
}

void MeetingLibraryIndex::refreshDigest(const QUuid &id, bool force)
{
    // Without `force` only a meeting that is already indexed is read again.
    if (!force && !m_digests.contains(id))
        return;
    const Signature now = signature(id);
    if (readDigest(id))
        m_signatures.insert(id, now);
}

bool MeetingLibraryIndex::readDigest(const QUuid &id)
{
    // The number is taken before the first wait, because another reading of the same meeting may
    // start while this one waits. The first reading gets 1.
    const qint64 number = m_reads.value(id) + 1;
    m_reads.insert(id, number);

    auto record = m_store.sync([id](MeetingStore &s) { return s.record(id); });
    if (!record)
        return false;
    MeetingFiles files;
    files.record = std::move(*record);
    // Not a condition, unlike the record and the notes: a transcript that cannot be read does not
    // end the reading here.
    files.transcript = m_store.sync([id](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(kSignatureFiles[1], id); });
    auto notesAndEdits = m_store.sync([id](MeetingStore &s) { return s.notesAndEdits(id); });
    if (!notesAndEdits)
        return false;
    // Notes the meeting's own page cannot read are not indexed either: an earlier digest stays,
    // and the meeting is read again at the next synchronisation.
    if (notesAndEdits->first && !MeetingNotesDocument::fromJson(*notesAndEdits->first))
        return false;
    // Digests, search and questions read the summary as the user corrected it.
    if (notesAndEdits->first && m_correctNotes) {
        CorrectedNotes corrected = m_correctNotes(*notesAndEdits->first, notesAndEdits->second);
        files.notes = NotesDocument::fromJson(corrected.notes);
        files.detachedCorrections = std::move(corrected.detached);
        files.summaryMentions = std::move(corrected.mentions);
        files.actionAnchor = std::move(corrected.actionAnchor);
        // The corrections blank a deleted action item; it still reads as the AI wrote it, so the
        // line it cites stays among the lines the notes cite. Tasks and search leave it out by key.
        if (files.notes) {
            if (const auto stored = NotesDocument::fromJson(*notesAndEdits->first)) {
                auto &items = files.notes->notes.actionItems;
                // Items are paired by position, so this relies on the corrections keeping the list
                // in its order. The double bound covers lists of unequal length.
                for (size_t i = 0; i < items.size() && i < stored->notes.actionItems.size(); ++i) {
                    if (notesAndEdits->second.deletedActions.contains(files.notes->actionItemKey(qsizetype(i))))
                        items[i].text = stored->notes.actionItems[i].text;
                }
            }
        }
    } else if (notesAndEdits->first) {
        files.notes = NotesDocument::fromJson(*notesAndEdits->first);
    }
    // Moved only now, because the loop above still needs the deleted keys.
    files.edits = std::move(notesAndEdits->second);
    if (auto userNotes = m_store.sync([id](MeetingStore &s) { return s.readFile(kSignatureFiles[4], id); }))
        files.userNotes = UserNote::listFromJson(*userNotes);
    files.people = readablePeople();

    // Nothing is awaited from here on: the stores below happen together.
    if (m_landed.value(id, 0) >= number)
        return false;
    // If readings 1 and 2 overlap and 2 lands first, this holds 2 and reading 1 is turned away
    // above. Its caller gets false and so does not record its older signature.
    m_landed.insert(id, number);

    QHash<QUuid, QString> contactNames;
    for (const QUuid &contact : referencedContacts(files.edits, files.userNotes)) {
        const auto person = std::find_if(files.people.begin(), files.people.end(), [&](const MeetingPerson &p) { return p.id == contact; });
        // An unknown contact is noted with an empty name, so sync() notices when it later turns up
        // among the people.
        contactNames.insert(contact, person == files.people.end() ? QString() : person->name);
    }
    m_indexedContactNames.insert(id, contactNames);

    BuiltMeeting built = buildMeeting(files, m_userFirstName);
    m_digests.insert(id, std::move(built.digest));
    m_text.replace(id, std::move(built.documents));
    // Lines of an earlier reading must go when this one has none, or questions would go on quoting
    // them.
    if (built.lines)
        m_lines.insert(id, std::move(*built.lines));
    else
        m_lines.remove(id);
    return true;
}

std::vector<TaskItem> MeetingLibraryIndex::tasks() const
{
    std::vector<const Digest *> ordered;
    for (const Digest &digest : m_digests)
        ordered.push_back(&digest);
    // Newest meeting first; within a meeting the digest's own order of tasks stays.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Digest *a, const Digest *b) { return a->startedAt > b->startedAt; });
    std::vector<TaskItem> out;
    for (const Digest *digest : ordered)
        out.insert(out.end(), digest->tasks.begin(), digest->tasks.end());
    return out;
}

std::optional<Digest> MeetingLibraryIndex::previousMeeting(const MeetingSeriesKey &series, const QDateTime &moment) const
{
    const QString title = series.title ? folderNameKey(*series.title) : QString();
    // Leaves a minute's gap, so a meeting starting at about `moment` is not its own predecessor.
    // For 10:00:00 the start must be before 09:59:00; 09:59:00 itself is too late.
    const QDateTime latestStart = moment.addSecs(-60);
    const Digest *best = nullptr;
    for (const Digest &digest : m_digests) {
        if (!(digest.startedAt < latestStart))
            continue;
        // An equal calendar title is enough even where seriesMatches() says no, as for a meeting
        // marked as not recurring. A blank title matches nothing this way.
        const bool inSeries = seriesMatches(series, digest.series, digest.recurring)
                              || (!title.isEmpty() && digest.calendarTitle && folderNameKey(*digest.calendarTitle) == title);
        if (inSeries && (!best || digest.startedAt > best->startedAt))
            best = &digest;
    }
    // Returns a copy, since the pointer leads into m_digests, which a later reading can change.
    return best ? std::optional<Digest>(*best) : std::nullopt;
}

} // namespace qh
