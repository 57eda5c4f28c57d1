#pragma once

#include "ai/contracts/EnhancementWireFormat.h"
#include "ai/contracts/MeetingAskContract.h"
#include "ai/contracts/MeetingNotesContract.h"
#include "ai/contracts/ScratchpadContract.h"

#include <QString>
#include <QStringList>

// Every instruction the service gives a model, in one place to review. The model is told the
// language to write in (the notes' language, or the one the text is in) rather than being
// addressed in it. Lines of a transcript travel as "[u7 S1 12:05] text" under the request's own
// labels, which the answers cite. A user message holds its long text (lines, summaries, a note)
// first and what it is read for (the meeting's facts, the question, the instruction) after it:
// a server that cuts a prompt to its window from the start takes only text.
namespace qh::aiprompts {

// The prompts' version, reported in the answers' metadata.
inline constexpr char kPolicyVersion[] = "quillhaven-local-1";

// "12:05", or "1:02:05" from an hour on.
QString clock(double seconds);
// One transcript line as the model reads it.
QString line(const QString &label, const QString &speaker, double start, const QString &text);
// "Write in German." for a language tag; for "auto" (or no tag), the language the meeting is in.
QString writeIn(const QString &languageTag);

// --- meeting notes ---------------------------------------------------------------------------

// What one step of the notes asks for: the whole meeting at once, one part of a long one, the
// finish from the parts' summaries, or fewer summaries from many.
enum class NotesStep { Whole, Part, Finish, Condense };

struct NotesSetting {
    const MeetingNotesRequest *request = nullptr;
    // The few words that tell what each field is for; left out when the model's window is small
    // enough that they would crowd out the transcript.
    bool fieldGuide = true;
    QStringList vocabulary; // the terms that fit the window
    // The user's custom instructions go with the steps; off when they leave no room for a part.
    bool customInstructions = true;
    // The step is given notes of the user's, and its answer has room for additions to them.
    bool userNotes = false;
};

QString notesSystem(const NotesSetting &setting, NotesStep step);
// The meeting's facts: date, length, title, speakers, how it was recorded.
QString notesMeetingFacts(const MeetingNotesRequest &request);
// The transcript of one step, then the meeting's facts: `context` lines come first and may not be
// cited.
QString notesTranscript(const MeetingNotesRequest &request, int part, int parts, const QStringList &context,
                        const QStringList &lines, const QStringList &notes);
// A note of the user's as the model reads it.
QString notesUserNote(const QString &label, double at, const QString &text);
// The summaries of the parts, for the finish and for condensing: "[3 40:00-60:00] summary".
QString notesPartSummary(int part, double from, double to, const QString &summary);
QString notesSummaries(const MeetingNotesRequest &request, const QStringList &summaries);

// --- meeting questions -----------------------------------------------------------------------

// The question answered from the transcript lines, from findings gathered from parts of them,
// the findings of one part, or fewer findings from many.
enum class AskStep { Answer, AnswerFromFindings, Find, CondenseFindings };

QString askSystem(const MeetingAskWireRequest &request, AskStep step);
// "m1 2026-03-05 "Title"" above a meeting's lines.
QString askMeetingHeading(const MeetingAskWireRequest::Source &source);
QString askQuestion(const MeetingAskWireRequest &request);
QString askLines(const MeetingAskWireRequest &request, const QStringList &lines);
QString askFinding(const QString &text, const QStringList &lines);
QString askFindings(const MeetingAskWireRequest &request, const QStringList &findings);

// --- scratchpad ------------------------------------------------------------------------------

QString transformSystem(const ScratchpadTransformBody &body);
QString transformUser(const ScratchpadTransformBody &body);
QString suggestionsSystem(const ScratchpadSuggestBody &body);
QString suggestionsUser(const QString &note);

// --- dictation enhancement -------------------------------------------------------------------

QString enhancementSystem(const EnhancementRequestBody &body);
QString enhancementUser(const EnhancementRequestBody &body);

// --- every step ------------------------------------------------------------------------------

// Added to the request when its first answer could not be used.
QString retryNote(const QString &problem);

} // namespace qh::aiprompts
