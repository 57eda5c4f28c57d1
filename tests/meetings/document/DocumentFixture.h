/*
 * Builds AI notes for the document tests, as a typed value and, converted from that same value, as
 * the JSON stored in a meeting's folder.
 */
#pragma once

#include "../library/LibraryFixture.h"

#include "meetings/records/MeetingNotesDocument.h"

namespace qh::test {

// Complete AI notes with the given action items.
inline MeetingNotesDocument aiNotesDocument(const QString &generation, const QStringList &actions, qint64 version = 2)
{
    MeetingNotesDocument d;
    d.version = version;
    d.generation = generation;
    // A fixed moment, so that tests can place an edit exactly at the generation (800000000) or 100
    // s after it (800000100).
    d.generatedAt = json::fromReferenceSeconds(800000000);
    d.notes.language = QStringLiteral("en");
    d.notes.title = QStringLiteral("Notes title");
    d.notes.overview = QStringLiteral("Overview");
    for (const QString &text : actions)
        d.notes.actionItems.push_back({std::nullopt, text, std::nullopt, std::nullopt, std::nullopt, {}});
    return d;
}

inline Json aiNotes(const QString &generation, const QStringList &actions, qint64 version = 2)
{
    return aiNotesDocument(generation, actions, version).toJson();
}

} // namespace qh::test
