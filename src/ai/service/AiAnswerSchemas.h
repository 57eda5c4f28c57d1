#pragma once

#include <QJsonObject>
#include <QStringList>

// The JSON the service asks a model for, step by step: the shape its answer must have (a grammar
// with llama.cpp, "response_format" with a server). Every object lists all its properties as
// required, in no particular order, and allows no others, so a server's strict mode takes them.
// Labels a step may cite are enumerated ("$defs" "line", "speaker", "note"): an answer can only
// cite lines, speakers and notes the request has. These are the service's own shapes; the
// endpoints turn them into their contracts' answers.
namespace qh::aischemas {

inline constexpr char kNotesSchemaVersion[] = "quillhaven-notes-1";
// At most this many sources for one point.
inline constexpr int kMaxSources = 8;

// The labels one step may cite.
struct Labels {
    QStringList lines;    // "u1"…
    QStringList speakers; // "S0"…
    QStringList notes;    // "n1"…; no "userNotes" list without them
};

// The kinds of meeting the notes may name ("meetingType").
const QStringList &meetingTypes();

// A whole meeting at once: everything the notes hold. `askLanguage` adds "language" (the
// request leaves it to the model).
QJsonObject notesWhole(const Labels &labels, bool askLanguage);
// One part of a long meeting: its summary and what it holds that cites lines.
QJsonObject notesPart(const Labels &labels);
// The finish from the parts' summaries: title, gist, overview, type, participants.
QJsonObject notesFinish(const QStringList &speakers, bool askLanguage);
// One summary from several.
QJsonObject notesCondense();

// An answer to a question: blocks of text, each with the lines it cites.
QJsonObject askAnswer(const QStringList &lines);
// Findings of one part of the lines, or fewer findings from many.
QJsonObject askFindings(const QStringList &lines);

// A scratchpad transform: {"kind":"rewrite"|"answer","text":…}.
QJsonObject transform();
// `count` scratchpad suggestions.
QJsonObject suggestions(int count);
// A dictation's cleaned text.
QJsonObject enhancement();

} // namespace qh::aischemas
