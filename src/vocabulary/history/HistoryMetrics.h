#pragma once

#include "core/StoredJsonFwd.h"
#include "vocabulary/history/HistoryTranscript.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// Statistics of transcripts that have left the history, kept in "HistoryMetrics.json".
struct HistoryMetricsArchive {
    static constexpr int maximumDays = 400;

    qint64 wordCount = 0;
    qint64 timedWordCount = 0;
    double minutes = 0;
    QStringList days; // "YYYY-MM-DD", newest first, no duplicates

    bool operator==(const HistoryMetricsArchive &) const = default;
    json::Json toJson() const;
    static std::optional<HistoryMetricsArchive> fromJson(const json::Json &object);
};

// What "HistoryMetrics.json" holds: the archive and, beside it, the transcripts whose statistics
// it counts although they may still be in the history (dictated while nothing was kept). Written
// in one file, the totals and the identifiers they cover never disagree on disk, so such a
// transcript is counted once after a relaunch too.
struct StoredHistoryMetrics {
    HistoryMetricsArchive archive;
    QSet<QUuid> archivedLiveIDs;

    json::Json toJson() const;
    // A file without the identifiers (written before they were kept) reads as none; an
    // identifier that does not read is left out rather than losing the totals.
    static std::optional<StoredHistoryMetrics> fromJson(const json::Json &object);
};

// The calendar of the views: day boundaries in one time zone.
struct HistoryCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    QDate day(const QDateTime &date) const { return date.toTimeZone(timeZone).date(); }
    QDateTime startOfDay(const QDate &day) const { return day.startOfDay(timeZone); }
    QDateTime startOfDay(const QDateTime &date) const { return startOfDay(day(date)); }
    bool operator==(const HistoryCalendar &o) const { return timeZone == o.timeZone; }
};

struct DateGroup {
    QDateTime id;
    QDateTime date;
    std::vector<HistoryTranscript> transcripts;
};

qint64 wordCount(const QString &text);
QString dayKey(const QDateTime &date, const HistoryCalendar &calendar);
// A day key read back as the start of that day; none unless it has exactly three numbers.
std::optional<QDateTime> parseDayKey(const QString &key, const HistoryCalendar &calendar);

void sortNewestFirst(std::vector<HistoryTranscript> &list);
std::vector<DateGroup> groupByDay(const std::vector<HistoryTranscript> &list, const HistoryCalendar &calendar);
std::vector<QDateTime> activeDays(const std::vector<QDateTime> &dates, const QStringList &archivedDays,
                                  const HistoryCalendar &calendar);
qint64 streak(const std::vector<QDateTime> &days, const QDateTime &today, const HistoryCalendar &calendar);

} // namespace qh
