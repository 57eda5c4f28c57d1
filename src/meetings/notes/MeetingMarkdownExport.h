#pragma once

#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingTranscript.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// The notes as they read out as plain text: speaker placeholders named, edited summary text
// without its marker and escapes, mentions under the names they have now, the user's own
// wording of action items.
struct MeetingNotesReadText {
    MeetingNotesPayload notes;
    // The user's corrections that no longer sit on a field of the notes, their texts read out.
    std::vector<MeetingSummaryCorrection> corrections;

    MeetingNotesReadText(const MeetingNotesDocument &document, const MeetingEdits &edits, const MeetingSpeakerNames *names);
    // One text of `field` in `document`: verbatim texts (quotes, corrected action items) stay as
    // written, a corrected text with mentions shows them by their current names.
    static QString readText(const QString &text, const MeetingSummaryField &field, const MeetingSpeakerNames *names,
                            const MeetingNotesDocument &document);
    // A text with its mentions shown as they currently read.
    static QString plainText(const QString &text, const std::vector<MeetingMentionSpan> &spans, const MeetingSpeakerNames *names);
};

// The headings of rendered notes in the notes' language (through the translations of that
// language when the application has them, else its own language).
struct MeetingNotesHeadings {
    QString nextSteps, decisions, keyFacts, quotes, participants, openQuestions, risks, yourNotes, speakers, transcript,
        corrections, correction;

    static MeetingNotesHeadings forLanguage(const std::optional<QString> &language);
    bool operator==(const MeetingNotesHeadings &) const = default;
};

namespace MeetingMarkdownExporter {

struct Meeting {
    QString title;
    QString summaryLine;
    QDateTime startedAt;
};

struct Block {
    QString id;
    QStringList lines;
    bool operator==(const Block &) const = default;
};

using SourceTime = std::function<std::optional<QString>(const QString &utterance)>;

QString timestamp(double seconds);
QString quoted(const QString &text, const std::optional<QString> &localeName);
QString citation(const QStringList &sources, const SourceTime &sourceTime);

std::vector<Block> blocks(const MeetingNotesDocument &document, const MeetingNotesReadText &readText, const MeetingSpeakerNames &names,
                          const std::vector<MeetingUserNote> &userNotes, const MeetingEdits &edits,
                          const MeetingNotesHeadings &headings, const SourceTime &sourceTime);

// The notes part of an export: the title, the summary line and, with notes, the speakers, the gist,
// the overview and the blocks. The copied notes are this; a file adds the transcript after it.
QString notesMarkdown(const std::optional<MeetingNotesDocument> &notes, const Meeting &meeting, const MeetingSpeakerNames &names,
                      const std::vector<MeetingUserNote> &userNotes, const MeetingEdits &edits, const MeetingNotesHeadings &headings,
                      const SourceTime &sourceTime);

QString markdown(const std::optional<MeetingNotesDocument> &notes, const MeetingTranscript &transcript, const Meeting &meeting,
                 const MeetingSpeakerNames &names, const std::vector<MeetingUserNote> &userNotes, const MeetingEdits &edits,
                 const MeetingNotesHeadings &headings);

QString fileName(const Meeting &meeting, const QTimeZone &zone);

} // namespace MeetingMarkdownExporter

} // namespace qh
