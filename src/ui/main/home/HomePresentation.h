#pragma once

#include "ui/design/tokens/QHIcon.h"
#include "vocabulary/history/HistoryMetrics.h"
#include "vocabulary/history/HistoryTranscript.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace qh {

// The rules the Home page's rows, header and cards share, apart from any widget.
namespace HomePresentation {

inline constexpr int pinLimit = 3;

enum class RowAction { copyOriginal, copyEnhanced, showOriginal, showEnhanced, pin, unpin, hide, remove };

// The text a row shows and copies: the raw text while the original is asked for and an enhanced
// text differs from it; otherwise enhanced, else local clean, else raw.
QString displayText(const HistoryTranscript &t, bool showingOriginal);
bool hasDistinctEnhancement(const HistoryTranscript &t);
QList<RowAction> rowActions(const HistoryTranscript &t, bool showingOriginal);
QString title(RowAction action);
QHIconName icon(RowAction action);
QString pinLimitMessage();
// When the transcript was recovered after an interruption (none: it was not).
std::optional<QDateTime> recoveredAt(const HistoryTranscript &t);

// A day section's title: "Today", "Yesterday", the weekday within the last week ("Monday,
// Dec 8"), else the month and day, with the year when it is not this year. Days are the
// calendar's, so a clock change never makes a day 23 or 25 hours long here.
QString historyDayTitle(const QDateTime &date, const QDateTime &today, const HistoryCalendar &calendar,
                        const QLocale &locale = QLocale());

// The account's first name from its full name (the first word; none for a blank name).
std::optional<QString> firstName(const QString &fullName);
QString greeting(const std::optional<QString> &firstName, bool isFirstDictation);

// Metric values: plain below 1,000, then thousands ("9.9K") and millions ("1.3M").
QString formattedValue(qint64 value, const QLocale &locale = QLocale());
QString compactNumber(qint64 value, bool millions, const QLocale &locale = QLocale());

// The next meeting's countdown, as the tray reads it: "now" up to a minute ahead, "in N min" (rounded
// up), "in N h" (rounded down).
QString countdownText(const QDateTime &start, const QDateTime &now);

// The search: visible transcripts whose raw or enhanced text contains the query (case and
// accents ignored), newest first, grouped by day.
std::vector<DateGroup> searchResults(const std::vector<HistoryTranscript> &transcripts, const QString &query,
                                     const HistoryCalendar &calendar);

} // namespace HomePresentation

} // namespace qh
