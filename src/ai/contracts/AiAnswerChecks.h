#pragma once

#include "ai/contracts/EnhancementTypes.h"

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

// Why a scratchpad transform's text (a rewrite or an answer) cannot be used; empty when it can.
// A transform may shorten by design (a summary, a list of tasks), so only these are refused: an
// empty text, one with no letter or digit where the note has one, and a refusal the note does
// not hold.
QString transformProblem(const QString &note, const QString &answer);

} // namespace qh::aianswers
