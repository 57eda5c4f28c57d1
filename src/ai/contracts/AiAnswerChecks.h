#pragma once

#include "ai/contracts/EnhancementTypes.h"
#include "ai/contracts/ScratchpadContract.h"

#include <QList>
#include <QString>
#include <QStringList>

// What an answer of a model must hold before it may replace the user's text. Real models, small
// ones above all, answer with a refusal, an empty string, a lone ":" or a fragment; pasting that
// over a dictation or a note loses the user's words. The service holds its model's answers to
// these rules (asking once more, then refusing the request), and the clients hold every answer
// to them again, so that whatever service answers, the user keeps their own text instead (a
// dictation its local text, a note itself). Words are compared case- and accent-blind, as
// Unicode word segments (each ideograph a word of its own). The problem texts name no user text:
// they go to the log.
namespace qh::aianswers {

// Why a dictation's clean-up cannot stand in for the dictation; empty when it can. Refused:
// - an empty text;
// - a text with no letter or digit where the dictation has one (":", "…");
// - a refusal ("I'm sorry, I can't…", "As an AI…") the dictation does not say itself;
// - a text that keeps fewer than half of the dictation's words when it has four or more, or
//   none of two or three (hesitation sounds such as "um" aside; a misheard word a term hint names
//   counts as kept when the answer has the term; a single word may be reworded);
// - a text that lacks a vocabulary term (the user's dictionary words and replacement texts) the
//   dictation holds, or both a term hint's heard words and its term when the dictation holds the
//   heard ones.
QString enhancementProblem(const QString &dictation, const QString &answer, const QStringList &vocabulary,
                           const QList<EnhancementTermHint> &termHints);

// Why a scratchpad transform's text cannot be used; empty when it can. Either kind is refused
// when empty, when it has no letter or digit where the note has one, or when it is a refusal the
// note does not hold. A rewrite replaces the note, and a transform may shorten by design, so its
// length alone refuses nothing; but a rewrite of a few letters (three at most, an ideograph or a
// Hangul syllable counting as three) that keeps none of the note's words, from a note of more
// words than it has, is no rewrite of it (",5" for a paragraph). By kind:
// - a summary or a shorter version names something of the note, or says it in a phrase;
// - a translation keeps none of the words by design: a note of one word may become another short
//   one ("Hello" to "Hi", "yes" to "sí"), a longer note's translation is more than a few letters;
// - a list, a clearer structure or another tone keep most of the note's words.
// An answer (a reply about the note, shown beside it) may be a number or a word: "3", "No".
QString transformProblem(const QString &note, ScratchpadAIOutcome::Kind kind, const QString &text);

// Why a question's answer about meetings cannot be shown; empty when it can. Refused when it
// holds no letter or digit (nothing, a lone mark), as a transform is. A short answer stands
// ("Yes.", "3", "是"), and so does a model saying it cannot find the answer: the prompt asks it
// to say so when the meetings do not tell, and an answer replaces none of the user's text.
QString answerProblem(const QString &answer);

} // namespace qh::aianswers
