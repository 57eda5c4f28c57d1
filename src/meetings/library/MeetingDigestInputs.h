#pragma once

#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingTranscript.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

// The library's reading of a meeting's AI notes, the user's own notes and speaker names: the
// fields a digest, its documents and its tasks are made of. Lenient: a member of the wrong type
// reads as empty, since the store has already checked the files it hands over.
namespace qh::library {

struct NotesItem {
    QString text;
    QStringList sources;
    QStringList details;
};
struct NotesActionItem {
    std::optional<QString> id;
    QString text;
    std::optional<QString> owner;
    std::optional<QString> due;
    std::optional<QString> dueDate;
    QStringList sources;
};
struct NotesSection {
    QString heading;
    std::vector<NotesItem> bullets;
    std::optional<QString> firstSource;
};
struct NotesKeyFact {
    QString label;
    QString value;
    QStringList sources;
};
struct NotesQuote {
    QString text;
    QString source;
};
struct NotesParticipant {
    QString summary;
    QStringList sources;
};
struct NotesUserNoteAddition {
    QString lineID;
    QString addition;
    QStringList sources;
};

struct NotesPayload {
    std::optional<QString> gist;
    QString overview;
    std::vector<NotesSection> sections;
    std::vector<NotesItem> decisions;
    std::vector<NotesItem> openQuestions;
    std::vector<NotesItem> risks;
    std::vector<NotesActionItem> actionItems;
    std::vector<NotesKeyFact> keyFacts;
    std::vector<NotesQuote> quotes;
    std::vector<NotesParticipant> participants;
    std::vector<NotesUserNoteAddition> userNotes;

    static NotesPayload fromJson(const meetingjson::Json &value);
};

// "notes.json" as the library reads it.
struct NotesDocument {
    qint64 version = 1;
    QString generation;
    NotesPayload notes;

    static std::optional<NotesDocument> fromJson(const meetingjson::Json &value);
    // "<generation>/<id>", or "<generation>/a<position from 1>" for an item without an id.
    QString actionItemKey(qsizetype index) const;
    // Done under its key; first-version notes also under the older "a<position>" key.
    bool isActionItemDone(qsizetype index, const QMap<QString, bool> &completed) const;
};

// One of the user's own notes ("user-notes.json").
struct UserNote {
    enum class Kind { Text, Bullet, Todo, Heading };
    QUuid id;
    double at = 0;
    QString text;
    std::vector<MeetingMentionSpan> mentions;
    Kind kind = Kind::Text;
    std::optional<bool> done;
    std::optional<bool> addedAfter;

    // The notes of a list that decode; others are skipped.
    static std::vector<UserNote> listFromJson(const meetingjson::Json &value);
    static meetingjson::Json listToJson(const std::vector<UserNote> &notes);
};

// The meeting's speaker names, exactly as the meeting's own page names them (the same table,
// labels and first name), so that owners, voices and prose read alike everywhere.
class SpeakerNames {
public:
    SpeakerNames(const std::optional<MeetingTranscript> &transcript, const MeetingEdits &edits,
                 const std::vector<MeetingPerson> &people, const std::optional<QString> &userFirstName);

    const QStringList &ordered() const { return m_names.ordered(); }
    const std::optional<QString> &selfID() const { return m_names.selfID(); }
    QString resolved(const QString &speaker) const;
    QString name(const QString &speaker) const { return m_names.name(speaker); }
    QString nameUsingFirstName(const QString &speaker) const { return m_names.nameUsingFirstName(speaker); }
    MeetingMentionRun mentionRun(const MeetingMentionSpan &span) const;

    // Stored summary prose as display text: "{{S2}}" placeholders become current names; the
    // escaped form (marker, "\\" and "\{") is read back to plain text.
    QString prose(const QString &text) const { return m_names.displayText(text); }
    // Stored summary prose as display runs, each placeholder a mention of its speaker.
    std::vector<MeetingMentionRun> proseRuns(const QString &text) const;
    // A text with its mentions written as current names.
    QString plainText(const QString &text, const std::vector<MeetingMentionSpan> &mentions) const;
    // The runs of a text over its stored mentions, each mention under its current name.
    std::vector<MeetingMentionRun> runs(const QString &text, const std::vector<MeetingMentionSpan> &mentions) const;

private:
    const MeetingEdits &m_edits;
    MeetingSpeakerNames m_names;
};

// The word set that decides whether a to-do line already covers an action item: placeholders
// dropped, case and accents folded, split at everything that is not a letter or digit.
QSet<QString> taskWords(const QString &text);

} // namespace qh::library
