#pragma once

#include "core/Cancellation.h"
#include "core/Result.h"
#include "meetings/library/MeetingAskRecords.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingPerson.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/records/MeetingTranscript.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class MeetingPeopleStore;
class MeetingStore;

// Errors of saves that check what the user saw against what is stored.
namespace MeetingSummarySaveErrors {
enum class Kind { Conflict, Unavailable };
Error make(Kind kind);
bool is(const Error &error, Kind kind);
} // namespace MeetingSummarySaveErrors

// The model of one open meeting: loads the meeting's files through the meeting store and the
// contact directory, publishes them, and saves every change the user makes through one edit
// transaction (a store job that re-reads the file, refuses read-only meetings and writes it
// whole). Main thread only; file work runs on the store's and the directory's executors. No
// locks: a load revision lets only the newest load publish, and none publish after a save that
// completed while it read; a people revision does the same for contact-directory reads.
class MeetingDocument : public QObject {
    Q_OBJECT
public:
    // What the summary corrections contribute; without them the notes are shown as stored, a
    // summary field has no text and no correction can be recorded.
    struct Hooks {
        std::function<MeetingNotesDocument(const MeetingNotesDocument &, const MeetingEdits &)> applyingCorrections;
        std::function<std::optional<QString>(const MeetingNotesDocument &, const QString &field)> fieldText;
        std::function<std::optional<std::vector<MeetingMentionSpan>>(const MeetingNotesDocument &, const QString &field)> fieldMentions;
        std::function<bool(const MeetingNotesDocument &, const QString &field)> isVerbatim;
        // Display runs of summary prose, its speaker placeholders named.
        std::function<std::vector<MeetingMentionRun>(const QString &text, const MeetingSpeakerNames &, bool verbatim)> proseRuns;
        // Records the user's correction of a field (text, seen notes, text seen, mentions, time,
        // notes on disk) in the edits.
        std::function<Status(MeetingEdits &, const QString &field, const QString &text, const MeetingNotesDocument &seen,
                             const QString &previousText, const std::vector<MeetingMentionSpan> &mentions, const QDateTime &now,
                             const MeetingNotesDocument &disk)>
            recordCorrection;
    };
    // A transcript line as shown after the user's corrections.
    struct Line {
        QString speaker;
        double start = 0;
        QString text;
        bool operator==(const Line &) const = default;
    };

    MeetingDocument(const QUuid &id, MeetingStore &store, MeetingPeopleStore &people,
                    std::optional<QString> userFirstName = {}, Hooks hooks = {}, QObject *parent = nullptr);
    ~MeetingDocument() override;
    Q_DISABLE_COPY_MOVE(MeetingDocument)

    const QUuid &id() const { return m_id; }
    // The stores behind the document; they outlive it (an undo offered after the page closed
    // writes through a document opened afresh on them).
    MeetingStore &store() const { return m_store; }
    MeetingPeopleStore &peopleStore() const { return m_peopleStore; }
    const std::optional<MeetingRecord> &record() const { return m_record; }
    const std::optional<MeetingTranscript> &transcript() const { return m_transcript; }
    const std::optional<MeetingNotesDocument> &notes() const { return m_notes; }
    const MeetingEdits &edits() const { return m_edits; }
    const QList<MeetingPerson> &people() const { return m_people; }
    const std::vector<MeetingUserNote> &userNotes() const { return m_userNotes; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool saveFailed() const { return m_saveFailed; }
    bool isReadOnly() const { return m_isReadOnly; }
    bool summaryAvailable() const { return m_summaryAvailable; }
    const std::optional<QString> &userFirstName() const { return m_userFirstName; }

    // Loading. Each publishes nothing when a newer load started or a save completed meanwhile.
    QCoro::Task<void> load();
    QCoro::Task<void> loadIfNotCancelled(CancellationToken token);
    // `applyIf` is asked once, after the reads, when the load may still publish.
    QCoro::Task<void> load(std::function<bool()> applyIf);
    QCoro::Task<void> refreshPeople();

    // None without a transcript.
    std::optional<MeetingSpeakerNames> speakerNames() const;
    // Built even without a transcript, and cached until transcript, edits or people change.
    const MeetingSpeakerNames &makeSpeakerNames() const;
    static const MeetingSpeakerNames::Labels &speakerLabels();
    // The meeting's compressed audio, when it exists.
    std::optional<QString> audioPath() const;
    // A ready meeting whose audio is still its raw tracks, kept whole: they go only once
    // compressed audio is proven to hold them, so until then there is nothing to play.
    bool keepsUncompressedAudio() const;
    bool notesAreStale() const;

    QCoro::Task<void> setTitle(QString title);

    // Speakers and contacts.
    QCoro::Task<void> renameSpeaker(QString speaker, QString name);
    QCoro::Task<bool> linkSpeaker(QString speaker, MeetingPerson person);
    QCoro::Task<bool> unlinkSpeaker(QString speaker);
    // The speaker merged away, whenever the save was attempted.
    QCoro::Task<std::optional<QString>> mergeSpeaker(QString speaker, QString into);
    std::optional<MeetingPerson> person(const MeetingMentionTarget &target) const;
    QCoro::Task<Result<MeetingPerson>> addContact(QString name, QString email);
    // Stores an existing contact again under its id (the directory checks it) and publishes it.
    QCoro::Task<Result<MeetingPerson>> saveContact(QUuid id, QString name, QString email);
    // The contacts file behind this meeting; documents with the same one share contacts.
    QString peopleStorePath() const;
    void upsertPerson(const MeetingPerson &person);

    // Mentions.
    std::vector<MeetingMentionRun> runs(const QString &text, const std::vector<MeetingMentionSpan> &mentions) const;
    std::vector<MeetingMentionRun> runs(const QString &field) const;
    // False when nothing was to do; fails with the store's and the summary save errors.
    QCoro::Task<Result<bool>> linkSummaryMention(QString field, MeetingNotesDocument seen, std::vector<MeetingMentionRun> runs,
                                                qsizetype runIndex, MeetingPerson person);
    QCoro::Task<bool> linkNoteMention(MeetingUserNote seen, qsizetype runIndex, MeetingPerson person);
    // A summary correction a draft wrote through the store: reported as the document's own
    // saves are, saveFailed set or cleared, and after a success the notes and edits read back.
    QCoro::Task<void> adoptSummarySave(bool saved);
    static Status replaceNoteText(std::vector<MeetingUserNote> &notes, const MeetingUserNote &seen, const QString &text,
                                  const std::vector<MeetingMentionSpan> &mentions);
    // The contact run that replaces a mention when the user binds it to a person.
    static MeetingMentionRun contactRun(const MeetingPerson &person);

    // Transcript lines, the user's speaker, action items.
    QCoro::Task<void> setLineText(QString lineID, QString text);
    QCoro::Task<void> reassignLine(QString lineID, std::optional<QString> speaker);
    QCoro::Task<void> setLineRemoved(QString lineID, bool removed);
    QCoro::Task<void> unmergeSpeaker(QString speaker);
    QCoro::Task<void> markSelfSpeaker(QString speaker);
    QCoro::Task<void> setSelfSpeaker(std::optional<QString> speaker);
    QCoro::Task<void> setActionItemDone(qsizetype index, bool done);

    // The user's own notes. `base` defaults to the published notes; none when nothing was to
    // save or the save failed.
    QCoro::Task<std::optional<std::vector<MeetingUserNote>>> saveUserNotes(std::vector<MeetingUserNote> notes,
                                                                         std::optional<std::vector<MeetingUserNote>> base,
                                                                         QDateTime editedAt);
    QCoro::Task<std::vector<MeetingUserNote>> reloadUserNotes();
    QCoro::Task<void> deleteAudio();

    bool userNotesEditedSinceNotes() const;
    std::optional<Line> line(const QString &id) const;
    int colorIndex(const QString &speaker) const;

    // Copy and export: Markdown from the published state; the caller copies or writes it.
    std::optional<MeetingMarkdownExporter::Meeting> exportHeader() const;
    std::optional<QString> notesText() const;
    std::optional<QString> sectionText(const QString &blockID) const;
    // The Markdown and its file name.
    std::optional<std::pair<QString, QString>> markdownExport() const;
    std::optional<QString> timestamp(const QString &lineID) const;

    // The meeting as the material of a question about it.
    std::optional<MeetingAskSources> askSources() const;

Q_SIGNALS:
    void recordChanged();
    void transcriptChanged();
    void notesChanged();
    void editsChanged();
    void peopleChanged();
    void userNotesChanged();
    void hasLoadedChanged();
    void saveFailedChanged();
    void isReadOnlyChanged();

private:
    std::vector<MeetingMarkdownExporter::Block> blocks(const MeetingSpeakerNames &names) const;
    using EditChange = std::function<Status(MeetingEdits &)>;
    QCoro::Task<void> loadChecked(CancellationToken token, std::function<bool()> applyIf);
    // The edits variant of the edit transaction; true when "edits.json" was written.
    QCoro::Task<bool> saveEdits(EditChange change, bool reassignOnFailure);
    // Its store job alone: the edits as written, published by the caller with what goes with them.
    QCoro::Task<Result<MeetingEdits>> writeEdits(EditChange change);
    // The record variant: the store writes "meeting.json" itself.
    QCoro::Task<void> saveRecord(std::function<Result<MeetingRecord>(MeetingStore &)> job);
    // The second job of the user-notes variant, then the publication of both results.
    QCoro::Task<bool> finishUserNotesSave(std::vector<MeetingUserNote> written, QDateTime editedAt, qint64 ticket);
    void saveSucceeded();
    void saveFailedNow();
    void setEdits(const MeetingEdits &edits);
    void setPeople(const QList<MeetingPerson> &people);
    void setUserNotes(const std::vector<MeetingUserNote> &notes);
    // Each read or write of the notes file takes the next ticket as it is queued; the store runs
    // them in that order, so a higher ticket saw the newer file. True when `ticket` is newer than
    // what is published (it becomes the published one): a load still reading the meeting's other
    // files, or a save still stamping its edit time, never puts back what a later reload replaced.
    bool takesUserNotes(qint64 ticket);
    void dropNames() const { m_cachedNames.reset(); }
    std::optional<MeetingNotesDocument> corrected(const std::optional<MeetingNotesDocument> &notes, const MeetingEdits &edits) const;
    QString resolved(const QString &speaker) const;

    const QUuid m_id;
    MeetingStore &m_store;
    MeetingPeopleStore &m_peopleStore;
    const std::optional<QString> m_userFirstName;
    const Hooks m_hooks;

    std::optional<MeetingRecord> m_record;
    bool m_hasTracks = false; // read with the record: the folder held track files
    std::optional<MeetingTranscript> m_transcript;
    // Where each line of the transcript is, by its identifier: a page cites lines by the thousand.
    QHash<QString, qsizetype> m_lineAt;
    std::optional<MeetingNotesDocument> m_notes;
    MeetingEdits m_edits;
    QList<MeetingPerson> m_people;
    std::vector<MeetingUserNote> m_userNotes;
    bool m_hasLoaded = false;
    bool m_saveFailed = false;
    bool m_isReadOnly = true;
    bool m_summaryAvailable = false;
    qint64 m_loadRevision = 0;
    qint64 m_peopleRevision = 0;
    qint64 m_userNotesTicket = 0;
    qint64 m_userNotesShown = 0;
    mutable std::optional<MeetingSpeakerNames> m_cachedNames;
};

// The first word of the account's full name (split at spaces only), none when it has none.
std::optional<QString> defaultUserFirstName(const QString &fullName);
// The one order of transcript lines: by start, stable.
void sortByStart(std::vector<MeetingTranscript::Utterance> &utterances);
// Each contact with its name, the empty text when the map has none.
std::vector<std::pair<QUuid, QString>> contactNamePairs(const QSet<QUuid> &contacts, const QHash<QUuid, QString> &names);
// "Today, 10:30 · 1h 5m · Meet": the date line under a meeting's title.
QString meetingDateLine(const MeetingRecord &record);

} // namespace qh
