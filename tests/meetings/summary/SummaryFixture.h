/*
 * Builds one fixed notes document in memory, which the summary tests then correct, anchor and
 * compare. The tests address its pieces by position and tell them apart by source ids and words,
 * so a change of order, text or source here changes what they expect. The generation can be passed
 * in, which gives the same content as if it came from another run.
 */
#pragma once

#include "meetings/records/MeetingNotesDocument.h"

#include <QStringList>

// Small notes documents for the summary tests: two sections, items of every kind.
namespace qh::summarytest {

inline MeetingNotesPayload::Item item(const QString &text, const QStringList &sources, const QStringList &details = {})
{
    return {text, sources, details};
}

inline MeetingNotesDocument notes(const QString &generation = QStringLiteral("g1"))
{
    MeetingNotesDocument d;
    d.generation = generation;
    // A fixed time, so two calls with the same generation give the same values.
    d.generatedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    MeetingNotesPayload &n = d.notes;
    n.title = QStringLiteral("Roadmap");
    // The gist stays unset; the corrections test relies on its original words being empty.
    n.overview = QStringLiteral("We planned the quarter.");
    n.sections = {
        {QStringLiteral("Budget"),
         {item(QStringLiteral("Costs rise"), {QStringLiteral("u1")}),
          item(QStringLiteral("Hire two"), {QStringLiteral("u2"), QStringLiteral("u3")},
               {QStringLiteral("one designer"), QStringLiteral("one engineer"), QStringLiteral("by May")})},
         std::nullopt, std::nullopt},
        {QStringLiteral("Launch"), {item(QStringLiteral("Ship in June"), {QStringLiteral("u4")})}, QStringLiteral("u4"), std::nullopt},
    };
    n.decisions = {item(QStringLiteral("Go ahead"), {QStringLiteral("u5")})};
    // Only the first item has an id. The others are reached by keys made from their position, such
    // as g1/a2 for index 1.
    n.actionItems = {{QStringLiteral("x1"), QStringLiteral("{{S1}} sends the deck"), QStringLiteral("S1"), std::nullopt,
                      QStringLiteral("2026-05-01"), {QStringLiteral("u6")}},
                     {std::nullopt, QStringLiteral("Book the room"), std::nullopt, std::nullopt, std::nullopt, {QStringLiteral("u7")}},
                     {std::nullopt, QStringLiteral("Call the vendor"), std::nullopt, std::nullopt, std::nullopt, {}}};
    n.keyFacts = {{QStringLiteral("Budget"), QStringLiteral("$2M"), {QStringLiteral("u8")}}};
    n.quotes = {{QStringLiteral("S2"), QStringLiteral("We can do it"), QStringLiteral("u9")}};
    n.participants = {{QStringLiteral("S1"), QStringLiteral("Led the meeting"), {QStringLiteral("u1")}}};
    // Without sources, this question can be matched by its words alone.
    n.openQuestions = {item(QStringLiteral("Which vendor?"), {})};
    n.risks = {item(QStringLiteral("Late hardware"), {QStringLiteral("u10")})};
    n.userNotes = {{QStringLiteral("line 1"), QStringLiteral("as agreed"), {QStringLiteral("u2")}}};
    return d;
}

} // namespace qh::summarytest
