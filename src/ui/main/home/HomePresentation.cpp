/*
 * Turns a stored transcript, a day, a name or a number into what the Home page shows. The
 * functions keep no state: the result follows from the arguments and, for worded text, from the
 * installed translation. hasDistinctEnhancement decides for both displayText and rowActions
 * whether a row has two versions to switch between, so the text and the offered actions agree.
 * searchResults filters first, then sorts, then groups by day.
 */
#include "ui/main/home/HomePresentation.h"

#include "core/IcuFormat.h"
#include "core/StoredJson.h"
#include "ui/design/controls/SearchHighlight.h"
#include "core/UnicodeText.h"
#include "shell/MeetingCountdown.h"

#include <QCoreApplication>

#include <cmath>

namespace qh::HomePresentation {

namespace {
// Looks words up in the "Home" translation context. The comment is part of the lookup key, so
// changing it or the context detaches the existing translations.
QString tr(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("Home", text, comment);
}

// Halves away from zero.
double roundHalfAway(double x)
{
    return std::round(x);
}
} // namespace

// An enhancement equal to the raw text counts as none, so a row never offers to switch between two
// identical texts.
bool hasDistinctEnhancement(const HistoryTranscript &t)
{
    return t.enhancedText && *t.enhancedText != t.rawText;
}

QString displayText(const HistoryTranscript &t, bool showingOriginal)
{
    // Asking for the original of a row without a distinct enhancement falls through to the usual
    // order, so a stale showingOriginal does no harm.
    if (showingOriginal && hasDistinctEnhancement(t))
        return t.rawText;
    if (t.enhancedText)
        return *t.enhancedText;
    if (t.localCleanText)
        return *t.localCleanText;
    return t.rawText;
}

// Copy and show both name the version that is not on screen. A row showing its original, with a
// distinct enhancement and no pin, gives copyEnhanced, showEnhanced, pin, hide, remove; a row
// without one starts at pin.
QList<RowAction> rowActions(const HistoryTranscript &t, bool showingOriginal)
{
    QList<RowAction> out;
    if (hasDistinctEnhancement(t)) {
        out << (showingOriginal ? RowAction::copyEnhanced : RowAction::copyOriginal);
        out << (showingOriginal ? RowAction::showEnhanced : RowAction::showOriginal);
    }
    out << (t.pinned ? RowAction::unpin : RowAction::pin) << RowAction::hide << RowAction::remove;
    return out;
}

QString title(RowAction action)
{
    // There is no default case, so a compiler with switch warnings points here when RowAction
    // grows.
    switch (action) {
    case RowAction::copyOriginal: return tr("Copy Original");
    case RowAction::copyEnhanced: return tr("Copy Enhanced");
    case RowAction::showOriginal: return tr("Show Original");
    case RowAction::showEnhanced: return tr("Show Enhanced");
    case RowAction::pin: return tr("Pin");
    case RowAction::unpin: return tr("Unpin");
    case RowAction::hide: return tr("Hide");
    case RowAction::remove: return tr("Delete");
    }
    return {};
}

QHIconName icon(RowAction action)
{
    switch (action) {
    case RowAction::copyOriginal:
    case RowAction::copyEnhanced: return QHIconName::copy;
    case RowAction::showOriginal: return QHIconName::textQuote;
    case RowAction::showEnhanced: return QHIconName::sparkles;
    case RowAction::pin: return QHIconName::pin;
    case RowAction::unpin: return QHIconName::pinOff;
    case RowAction::hide: return QHIconName::eyeOff;
    case RowAction::remove: return QHIconName::trash;
    }
    return QHIconName::copy;
}

QString pinLimitMessage()
{
    return tr("You can pin up to %1 transcripts. Unpin one first.").arg(pinLimit);
}

std::optional<QDateTime> recoveredAt(const HistoryTranscript &t)
{
    const json::Json &stored = *t.stored;
    // A missing field or one of another type means "not recovered"; json::date is reached only
    // with a number.
    if (!stored.is_object() || !stored.contains("recoveredAt") || !stored.at("recoveredAt").is_number())
        return std::nullopt;
    return json::date(stored, "recoveredAt");
}

QString historyDayTitle(const QDateTime &date, const QDateTime &today, const HistoryCalendar &calendar, const QLocale &locale)
{
    const QDate day = calendar.day(date);
    const QDate now = calendar.day(today);
    if (day == now)
        return tr("Today");
    if (day == now.addDays(-1))
        return tr("Yesterday");
    // The locale orders and punctuates the fields ("Thursday, Dec 4", "Donnerstag, 4. Dez.").
    const auto formatted = [&](const char *skeleton) {
        return intl::formatSkeleton(date, QString::fromLatin1(skeleton), locale, calendar.timeZone);
    };
    // Six days back is the limit because the seventh shares today's weekday. With today Dec 10,
    // Dec 4 to Dec 8 get a weekday and Dec 3 reads as month and day. Future days also skip this
    // branch.
    if (day >= now.addDays(-6) && day < now)
        return formatted("EEEEMMMd");
    if (day.year() == now.year())
        return formatted("MMMd");
    return formatted("yMMMd");
}

std::optional<QString> firstName(const QString &fullName)
{
    const QStringList pieces = fullName.split(u' ', Qt::SkipEmptyParts);
    // The split knows only the plain space, so a name made of a tab still yields one piece; the
    // trim catches it. "  Mary Major" gives "Mary".
    if (pieces.isEmpty() || unicode::trimmedWhitespace(pieces.first()).isEmpty())
        return std::nullopt;
    return pieces.first();
}

QString greeting(const std::optional<QString> &name, bool isFirstDictation)
{
    if (name)
        return isFirstDictation ? tr("Welcome, %1", "Home greeting before the first dictation").arg(*name)
                                : tr("Welcome back, %1", "Home greeting").arg(*name);
    return isFirstDictation ? tr("Welcome") : tr("Welcome back");
}

QString compactNumber(qint64 value, bool millions, const QLocale &locale)
{
    double x = double(value) / (millions ? 1'000'000.0 : 1'000.0);
    // One decimal is kept below 10: 1,234 becomes 1.2 and 12,345 becomes 12.
    x = x < 10 ? roundHalfAway(x * 10) / 10 : roundHalfAway(x);
    // Rounding can reach the next unit: 999,600 rounds to 1000 thousands, so it is formatted again
    // as "1M". The second call has millions set, so it goes no deeper.
    if (!millions && x >= 1000)
        return compactNumber(value, true, locale);
    QString number = locale.toString(x, 'f', 1);
    // Whole numbers carry no decimal.
    if (x == std::floor(x))
        number = locale.toString(qint64(x));
    return millions ? tr("%1M", "A compact number of millions, like 1.2M").arg(number)
                    : tr("%1K", "A compact number of thousands, like 9.1K").arg(number);
}

QString formattedValue(qint64 value, const QLocale &locale)
{
    if (value < 1000)
        return locale.toString(value);
    if (value < 1'000'000)
        return compactNumber(value, false, locale);
    return compactNumber(value, true, locale);
}

QString countdownText(const QDateTime &start, const QDateTime &now)
{
    // The tray's words, not a copy of them.
    return meetingCountdownText(start, now);
}

std::vector<DateGroup> searchResults(const std::vector<HistoryTranscript> &transcripts, const QString &query,
                                     const HistoryCalendar &calendar)
{
    const QString needle = searchFolded(unicode::trimmedWhitespace(query));
    std::vector<HistoryTranscript> matches;
    // Every text contains the empty string, so a blank query would otherwise match the whole
    // visible history.
    if (needle.isEmpty())
        return {};
    for (const HistoryTranscript &t : transcripts) {
        if (t.dismissed)
            continue;
        // Both sides must go through searchFolded; a folded needle could miss unfolded text.
        if (searchFolded(t.rawText).contains(needle) || (t.enhancedText && searchFolded(*t.enhancedText).contains(needle)))
            matches.push_back(t);
    }
    sortNewestFirst(matches);
    return groupByDay(matches, calendar);
}

} // namespace qh::HomePresentation
