#pragma once

#include "ai/service/AiModelBackend.h"

#include <QStringList>

// The JSON the service asks a model for, step by step: the shape its answer must have (a grammar
// with llama.cpp, "response_format" with a server). Every object lists all its properties as
// required and allows no others, so a server's strict mode takes them. The properties stand in
// the order a model should write them, since it writes them in that order and each field is
// written from those before it: a text before the labels it cites; a meeting's title, gist and
// overview before its sections, and the sections before the tasks they ground.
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
AiSchema notesWhole(const Labels &labels, bool askLanguage);
// One part of a long meeting: its summary and what it holds that cites lines.
AiSchema notesPart(const Labels &labels);
// The finish from the parts' summaries: title, gist, overview, type, participants.
AiSchema notesFinish(const QStringList &speakers, bool askLanguage);
// One summary from several.
AiSchema notesCondense();

// An answer to a question: blocks of text, each with the lines it cites.
AiSchema askAnswer(const QStringList &lines);
// Findings of one part of the lines, or fewer findings from many.
AiSchema askFindings(const QStringList &lines);

// A scratchpad transform: {"kind":"rewrite"|"answer","text":…}.
AiSchema transform();
// `count` scratchpad suggestions.
AiSchema suggestions(int count);
// A dictation's cleaned text.
AiSchema enhancement();

} // namespace qh::aischemas
