/*
 * Builds task records with fixed meeting ids and Berlin times, so a test states just what it
 * varies: task() puts its task in meetingA() at noon on 10 March 2026 unless given another time.
 */
#pragma once

#include "meetings/library/MeetingLibraryRecords.h"

#include <QDateTime>
#include <QTimeZone>
#include <QMetaType>
#include <QUuid>

// Small task records for the My Tasks tests, dated in Berlin (which changes its clocks).
namespace qh::test {

inline const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

inline QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), berlin());
}

inline QUuid meetingA() { return QUuid("{6f1c1a2e-0000-4000-8000-00000000000a}"); }
inline QUuid meetingB() { return QUuid("{6f1c1a2e-0000-4000-8000-00000000000b}"); }

inline library::TaskItem task(const QString &key, const QString &text, const QDateTime &created = at(2026, 3, 10))
{
    library::TaskItem t;
    t.meetingID = meetingA();
    t.key = key;
    t.text = text;
    // One time serves as both the task's creation and its meeting's start; a test that needs them
    // apart sets one afterwards.
    t.createdAt = created;
    t.meetingStartedAt = created;
    t.meetingTitle = QStringLiteral("Weekly sync");
    return t;
}

} // namespace qh::test

Q_DECLARE_METATYPE(qh::library::TaskItem)
