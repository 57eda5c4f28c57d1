#include "meetings/document/MeetingDocument.h"
#include "core/StoredJson.h"

#include "meetings/document/MeetingDocumentFiles.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "meetings/store/MeetingStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace qh {

namespace {

const QString kTranscriptFile = QStringLiteral("transcript.json");
const QString kAudioFile = QStringLiteral("audio.m4a");

QList<MeetingPerson> toList(const std::vector<MeetingPerson> &people)
{
    return QList<MeetingPerson>(people.begin(), people.end());
}

} // namespace

namespace meetingdocument {

std::optional<std::vector<MeetingUserNote>> readUserNotes(MeetingStore &store, const QUuid &id)
{
    const auto value = store.readFile(QStringLiteral("user-notes.json"), id, [](const meetingjson::Json &json) -> std::optional<Error> {
        auto notes = MeetingUserNote::listFromJson(json);
        return notes ? std::nullopt : std::optional<Error>(notes.error());
    });
    if (!value)
        return std::nullopt;
    auto notes = MeetingUserNote::listFromJson(*value);
    return notes ? std::optional(*notes) : std::nullopt;
}

} // namespace meetingdocument

namespace MeetingSummarySaveErrors {

Error make(Kind kind)
{
    switch (kind) {
    case Kind::Conflict:
        return {QStringLiteral("conflict"), QObject::tr("This text was changed elsewhere. Reload the meeting and try again."), {}};
    case Kind::Unavailable:
        return {QStringLiteral("unavailable"), QObject::tr("This meeting’s notes are not available."), {}};
    }
    return {};
}

bool is(const Error &error, Kind kind)
{
    return error.code == make(kind).code;
}

} // namespace MeetingSummarySaveErrors

MeetingDocument::MeetingDocument(const QUuid &id, MeetingStore &store, MeetingPeopleStore &people,
                                 std::optional<QString> userFirstName, Hooks hooks, QObject *parent)
    : QObject(parent), m_id(id), m_store(store), m_peopleStore(people), m_userFirstName(std::move(userFirstName)),
      m_hooks(std::move(hooks))
{
    // The directory emits on its executor; only its own file's changes concern this document.
    connect(&people, &MeetingPeopleStore::changed, this, [this](const QString &path) {
        if (path == m_peopleStore.path())
            refreshPeople();
    }, Qt::QueuedConnection);
}

MeetingDocument::~MeetingDocument() = default;

// --- Loading -------------------------------------------------------------------------------

QCoro::Task<void> MeetingDocument::load()
{
    return loadChecked({}, {});
}

QCoro::Task<void> MeetingDocument::loadIfNotCancelled(CancellationToken token)
{
    return loadChecked(std::move(token), {});
}

QCoro::Task<void> MeetingDocument::load(std::function<bool()> applyIf)
{
    return loadChecked({}, std::move(applyIf));
}

QCoro::Task<void> MeetingDocument::loadChecked(CancellationToken token, std::function<bool()> applyIf)
{
    QPointer<MeetingDocument> self(this);
    MeetingStore *store = &m_store;
    MeetingPeopleStore *peopleStore = &m_peopleStore;
    const QUuid id = m_id;
    const qint64 revision = ++m_loadRevision;

    // The track files are looked for here, beside the record they go with, so that the page's
    // refreshes never wait on the meeting's folder (a meeting with many pauses has many tracks).
    // They change only while recording or compressing, which ends by rewriting the record, and
    // that loads the document again.
    struct RecordAndFiles {
        std::optional<MeetingRecord> record;
        bool tracks = false;
    };
    auto readingRecord = store->run([id](MeetingStore &s) -> RecordAndFiles {
        auto record = s.record(id);
        if (!record)
            return {};
        const bool tracks = !QDir(s.meetingFolder(id)).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty();
        return {*record, tracks};
    });
    const auto [record, hasTracks] = co_await readingRecord;
    auto readingTranscript = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(kTranscriptFile, id); });
    const std::optional<MeetingTranscript> transcript = co_await readingTranscript;
    // The page left while the reads waited may have deleted the document.
    if (!self)
        co_return;
    const qint64 userNotesTicket = ++m_userNotesTicket;
    auto readingUserNotes = store->run([id](MeetingStore &s) { return meetingdocument::readUserNotes(s, id); });
    const std::optional<std::vector<MeetingUserNote>> userNotes = co_await readingUserNotes;
    auto checking = store->run([id](MeetingStore &s) { return !s.checkFileVersions(id) || s.isReadOnly(id); });
    const bool readOnly = co_await checking;
    using Pair = std::pair<std::optional<MeetingNotesDocument>, MeetingEdits>;
    auto readingNotes = store->run([id](MeetingStore &s) -> std::optional<Pair> {
        auto pair = s.notesAndEdits(id);
        if (!pair)
            return std::nullopt;
        if (!pair->first)
            return Pair{std::nullopt, pair->second};
        auto notes = MeetingNotesDocument::fromJson(*pair->first);
        if (!notes)
            return std::nullopt;
        return Pair{*notes, pair->second};
    });
    std::optional<Pair> pair = co_await readingNotes;
    if (!self)
        co_return;
    if (pair && pair->first)
        pair->first = corrected(pair->first, pair->second);

    const qint64 peopleRevision = m_peopleRevision;
    auto readingPeople = peopleStore->run([](MeetingPeopleStore &p) {
        auto people = p.people();
        return people ? std::optional(toList(*people)) : std::nullopt;
    });
    const std::optional<QList<MeetingPerson>> people = co_await readingPeople;
    if (!self || m_loadRevision != revision || token.isCancelled())
        co_return;
    if (applyIf && !applyIf())
        co_return;

    // Every field takes its new value before any change is announced: a listener of any of
    // the signals below reads the whole load (the new record with the new notes), never the
    // new record beside the notes of the load before.
    const bool publishesPeople = people && m_peopleRevision == peopleRevision;
    if (publishesPeople)
        m_people = *people;
    m_record = record;
    m_hasTracks = hasTracks;
    m_transcript = transcript;
    m_lineAt.clear();
    if (m_transcript) {
        for (qsizetype i = 0; i < qsizetype(m_transcript->utterances.size()); ++i)
            if (const QString &id = m_transcript->utterances[size_t(i)].id; !m_lineAt.contains(id))
                m_lineAt.insert(id, i);
    }
    const bool publishesUserNotes = takesUserNotes(userNotesTicket);
    if (publishesUserNotes)
        m_userNotes = userNotes.value_or(std::vector<MeetingUserNote>{});

    if (!pair)
        m_summaryAvailable = false;
    else if (pair->first || !record)
        m_summaryAvailable = true;
    else
        m_summaryAvailable = record->notes != MeetingNotesState::Ready;
    const bool isReadOnly = !m_summaryAvailable || readOnly;
    const bool readOnlyChanges = isReadOnly != m_isReadOnly;
    m_isReadOnly = isReadOnly;
    // With no pair read but a record, the notes and edits shown stay as they were.
    const bool publishesNotes = pair || !record;
    if (pair) {
        m_notes = pair->first;
        m_edits = pair->second;
    } else if (!record) {
        m_notes.reset();
        m_edits = MeetingEdits();
    }
    const bool firstLoad = !m_hasLoaded;
    m_hasLoaded = true;
    dropNames();

    if (publishesPeople)
        Q_EMIT peopleChanged();
    Q_EMIT recordChanged();
    Q_EMIT transcriptChanged();
    if (publishesUserNotes)
        Q_EMIT userNotesChanged();
    if (readOnlyChanges)
        Q_EMIT isReadOnlyChanged();
    if (publishesNotes) {
        Q_EMIT notesChanged();
        Q_EMIT editsChanged();
    }
    if (firstLoad)
        Q_EMIT hasLoadedChanged();
}

QCoro::Task<void> MeetingDocument::refreshPeople()
{
    QPointer<MeetingDocument> self(this);
    MeetingPeopleStore *peopleStore = &m_peopleStore;
    const qint64 revision = ++m_peopleRevision;
    auto reading = peopleStore->run([](MeetingPeopleStore &p) {
        auto people = p.people();
        return people ? std::optional(toList(*people)) : std::nullopt;
    });
    const std::optional<QList<MeetingPerson>> people = co_await reading;
    if (!self || !people || m_peopleRevision != revision || *people == m_people)
        co_return;
    setPeople(*people);
}

std::optional<MeetingNotesDocument> MeetingDocument::corrected(const std::optional<MeetingNotesDocument> &notes,
                                                               const MeetingEdits &edits) const
{
    if (!notes || !m_hooks.applyingCorrections)
        return notes;
    return m_hooks.applyingCorrections(*notes, edits);
}

// --- Published state -----------------------------------------------------------------------

void MeetingDocument::setEdits(const MeetingEdits &edits)
{
    m_edits = edits;
    dropNames();
    Q_EMIT editsChanged();
}

void MeetingDocument::setPeople(const QList<MeetingPerson> &people)
{
    m_people = people;
    dropNames();
    Q_EMIT peopleChanged();
}

void MeetingDocument::setUserNotes(const std::vector<MeetingUserNote> &notes)
{
    m_userNotes = notes;
    Q_EMIT userNotesChanged();
}

bool MeetingDocument::takesUserNotes(qint64 ticket)
{
    if (ticket <= m_userNotesShown)
        return false;
    m_userNotesShown = ticket;
    return true;
}

void MeetingDocument::saveSucceeded()
{
    ++m_loadRevision;
    if (m_saveFailed) {
        m_saveFailed = false;
        Q_EMIT saveFailedChanged();
    }
}

void MeetingDocument::saveFailedNow()
{
    if (!m_saveFailed) {
        m_saveFailed = true;
        Q_EMIT saveFailedChanged();
    }
}

std::optional<MeetingSpeakerNames> MeetingDocument::speakerNames() const
{
    if (!m_transcript)
        return std::nullopt;
    return makeSpeakerNames();
}

const MeetingSpeakerNames &MeetingDocument::makeSpeakerNames() const
{
    if (!m_cachedNames)
        m_cachedNames.emplace(m_transcript, m_edits, m_userFirstName, speakerLabels(), m_people);
    return *m_cachedNames;
}

const MeetingSpeakerNames::Labels &MeetingDocument::speakerLabels()
{
    static const MeetingSpeakerNames::Labels labels = MeetingSpeakerNames::Labels::standard();
    return labels;
}

std::optional<QString> MeetingDocument::audioPath() const
{
    if (!m_record || m_record->audio != MeetingAudioState::Compressed)
        return std::nullopt;
    // One look at the file itself, each time: audio deleted behind the open page is not offered
    // to play, and audio put back is.
    const QString path = m_store.meetingFile(m_id, kAudioFile);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

bool MeetingDocument::keepsUncompressedAudio() const
{
    if (!m_record || m_record->phase != MeetingPhase::Ready || m_record->audio != MeetingAudioState::Uncompressed)
        return false;
    // A meeting without audio says "uncompressed" too: only its track files tell them apart.
    return m_hasTracks;
}

bool MeetingDocument::notesAreStale() const
{
    if (!m_notes || !m_record)
        return false;
    if (m_notes->transcriptRevision < m_record->transcriptRevision)
        return true;
    if (!m_notes->editsFingerprint)
        return false;
    return *m_notes->editsFingerprint != m_edits.fingerprint();
}

QString MeetingDocument::resolved(const QString &speaker) const
{
    // The table is built from the published edits, so their merges are the table's.
    return m_transcript ? resolvedSpeaker(m_edits, speaker) : speaker;
}

// --- The edit transaction ------------------------------------------------------------------

QCoro::Task<Result<MeetingEdits>> MeetingDocument::writeEdits(EditChange change)
{
    // Only the store job: nothing here touches the document once it waits.
    MeetingStore *store = &m_store;
    const QUuid id = m_id;
    auto writing = store->run([id, change = std::move(change)](MeetingStore &s) -> Result<MeetingEdits> {
        if (Status checked = s.checkFileVersions(id); !checked)
            return checked.error();
        auto edits = s.edits(id);
        if (!edits)
            return edits.error();
        if (s.isReadOnly(id))
            return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
        MeetingEdits changed = *edits;
        if (Status applied = change(changed); !applied)
            return applied.error();
        // A change that changes nothing leaves the file alone: no needless write, and none to
        // fail on a full disk for what was already so.
        if (changed == *edits)
            return changed;
        if (Status written = s.writeFile(changed.toJson(), QStringLiteral("edits.json"), id); !written)
            return written.error();
        return changed;
    });
    co_return co_await writing;
}

QCoro::Task<bool> MeetingDocument::saveEdits(EditChange change, bool reassignOnFailure)
{
    QPointer<MeetingDocument> self(this);
    auto saving = writeEdits(std::move(change));
    const Result<MeetingEdits> result = co_await saving;
    if (!self)
        co_return result.ok();
    if (!result) {
        saveFailedNow();
        if (reassignOnFailure)
            setEdits(MeetingEdits(m_edits));
        co_return false;
    }
    // Every field in place before any is announced: a view that hears the save state cleared
    // reads the edits it saved, not those of before.
    m_edits = *result;
    dropNames();
    saveSucceeded();
    Q_EMIT editsChanged();
    co_return true;
}

QCoro::Task<void> MeetingDocument::setTitle(QString title)
{
    const QUuid id = m_id;
    auto saving = saveRecord([id, title](MeetingStore &s) { return s.setTitle(title, id); });
    co_await saving;
}

QCoro::Task<void> MeetingDocument::saveRecord(std::function<Result<MeetingRecord>(MeetingStore &)> job)
{
    QPointer<MeetingDocument> self(this);
    MeetingStore *store = &m_store;
    auto saving = store->run(std::move(job));
    const Result<MeetingRecord> result = co_await saving;
    if (!self)
        co_return;
    if (!result) {
        saveFailedNow();
        co_return;
    }
    m_record = *result;
    saveSucceeded();
    Q_EMIT recordChanged();
}

} // namespace qh

#include "moc_MeetingDocument.cpp"
