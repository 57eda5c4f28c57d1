/*
 * Reads and writes the stored history totals as JSON, and sorts, groups and counts transcripts by
 * calendar day. The day functions take the calendar as a parameter, so results can be combined
 * only when they were made with the same one. Two pairs depend on order: groupByDay() expects a
 * list such as sortNewestFirst() leaves, and streak() expects the newest-first, duplicate-free
 * days that activeDays() returns.
 */
#include "vocabulary/history/HistoryMetrics.h"

#include "core/UnicodeText.h"

#include <algorithm>

namespace qh {

json::Json HistoryMetricsArchive::toJson() const
{
    json::Json object = json::Json::object();
    object["wordCount"] = wordCount;
    object["timedWordCount"] = timedWordCount;
    object["minutes"] = minutes;
    json::Json array = json::Json::array();
    for (const QString &d : days)
        array.push_back(json::fromString(d));
    object["days"] = array;
    return object;
}

std::optional<HistoryMetricsArchive> HistoryMetricsArchive::fromJson(const json::Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    // One missing or mistyped field rejects the whole archive. The two word counts must be
    // integers, while minutes may be any number. The format, order and number of the days are not
    // checked here.
    if (!object.contains("wordCount") || !object.at("wordCount").is_number_integer() || !object.contains("timedWordCount")
        || !object.at("timedWordCount").is_number_integer() || !object.contains("minutes") || !object.at("minutes").is_number()
        || !object.contains("days") || !object.at("days").is_array())
        return std::nullopt;
    HistoryMetricsArchive archive;
    archive.wordCount = object.at("wordCount").get<qint64>();
    archive.timedWordCount = object.at("timedWordCount").get<qint64>();
    archive.minutes = object.at("minutes").get<double>();
    for (const json::Json &d : object.at("days")) {
        if (!d.is_string())
            return std::nullopt;
        archive.days.append(*json::toString(d));
    }
    return archive;
}

json::Json StoredHistoryMetrics::toJson() const
{
    // The identifiers go into the archive's own object rather than around it, which is why
    // fromJson() can hand the same object to the archive's reader.
    json::Json object = archive.toJson();
    QList<QUuid> ids(archivedLiveIDs.begin(), archivedLiveIDs.end());
    std::sort(ids.begin(), ids.end()); // the same set writes the same bytes
    json::Json array = json::Json::array();
    for (const QUuid &id : ids)
        array.push_back(json::fromUuid(id));
    object["archivedLiveIDs"] = std::move(array);
    return object;
}

std::optional<StoredHistoryMetrics> StoredHistoryMetrics::fromJson(const json::Json &object)
{
    auto archive = HistoryMetricsArchive::fromJson(object);
    if (!archive)
        return std::nullopt;
    StoredHistoryMetrics stored{std::move(*archive), {}};
    // A value that is not an array is treated like a missing one and leaves the set empty.
    if (object.contains("archivedLiveIDs") && object.at("archivedLiveIDs").is_array())
        for (const json::Json &element : object.at("archivedLiveIDs"))
            if (const auto id = json::toUuid(element))
                stored.archivedLiveIDs.insert(*id);
    return stored;
}

qint64 wordCount(const QString &text)
{
    return qint64(unicode::wordCount(text));
}

QString dayKey(const QDateTime &date, const HistoryCalendar &calendar)
{
    const QDate d = calendar.day(date);
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

std::optional<QDateTime> parseDayKey(const QString &key, const HistoryCalendar &calendar)
{
    QList<int> numbers;
    // Pieces that are not integers are skipped, and zero padding is not needed: "2024-3-5" reads
    // like "2024-03-05".
    for (const QString &piece : key.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (ok)
            numbers.append(n);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    // Three numbers can still name no real day, as in "2024-02-30".
    const QDate date(numbers[0], numbers[1], numbers[2]);
    if (!date.isValid())
        return std::nullopt;
    return calendar.startOfDay(date);
}

void sortNewestFirst(std::vector<HistoryTranscript> &list)
{
    // The stable sort keeps transcripts with the same capture time in their existing order.
    std::stable_sort(list.begin(), list.end(),
                     [](const HistoryTranscript &a, const HistoryTranscript &b) { return a.capturedAt > b.capturedAt; });
}

std::vector<DateGroup> groupByDay(const std::vector<HistoryTranscript> &list, const HistoryCalendar &calendar)
{
    std::vector<DateGroup> groups;
    for (const HistoryTranscript &t : list) {
        const QDateTime day = calendar.startOfDay(t.capturedAt);
        // Only the last group is compared, so transcripts of one day must be adjacent. Days in the
        // order 5, 4, 5 would give three groups.
        if (groups.empty() || groups.back().date != day)
            groups.push_back({day, day, {}});
        groups.back().transcripts.push_back(t);
    }
    return groups;
}

std::vector<QDateTime> activeDays(const std::vector<QDateTime> &dates, const QStringList &archivedDays,
                                  const HistoryCalendar &calendar)
{
    std::vector<QDateTime> all;
    for (const QDateTime &d : dates)
        all.push_back(calendar.startOfDay(d));
    for (const QString &key : archivedDays)
        if (const auto parsed = parseDayKey(key, calendar))
            all.push_back(*parsed);
    // Sorting brings equal days together, which std::unique needs. An archived key and a live date
    // of the same day both became the start of that day, so they compare equal and count once.
    std::sort(all.begin(), all.end(), std::greater<>());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// With today the 10th and days 10, 9 and 7, the 9th matches and raises the count to 2, then 7 is
// met where 8 is expected and the result is 2. Without an entry for today the streak is 0.
qint64 streak(const std::vector<QDateTime> &days, const QDateTime &today, const HistoryCalendar &calendar)
{
    if (days.empty() || calendar.day(days.front()) != calendar.day(today))
        return 0;
    qint64 count = 1;
    const QDate todayDate = calendar.day(today);
    for (qint64 k = 1; size_t(count) < days.size(); ++k) {
        // Stepping by calendar date rather than by 24 hours keeps the streak intact across clock
        // changes.
        const QDate expected = todayDate.addDays(-k);
        if (!expected.isValid() || calendar.day(days[size_t(count)]) != expected)
            break;
        ++count;
    }
    return count;
}

} // namespace qh
