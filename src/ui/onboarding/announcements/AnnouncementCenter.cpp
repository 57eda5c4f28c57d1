/*
 * Keeps a history of shows, dismissals and actions per announcement id and decides from it whether
 * one may appear now. The constructor decodes the stored JSON once; later queries read m_log, and
 * each recording method copies m_log, edits the copy and hands it to commit, which signals and
 * stores a real change. isDue changes nothing, so whoever shows an announcement must report it
 * through recordShown or celebrate, or the limits never advance. Milestones share this log but
 * need a one-time seeding, which dueMilestone does itself when first asked.
 */
#include "ui/onboarding/announcements/AnnouncementCenter.h"

#include "core/AppDefaults.h"
#include "core/StoredJson.h"
#include "ui/onboarding/OnboardingLogging.h"

#include <algorithm>


namespace qh {

const QString AnnouncementCenter::storageKey = QStringLiteral("Quillhaven.Announcements");

namespace {

using dictation::DictationMilestone;
using json::Json;

// Both counts are written even at 0, because decode rejects a record that lacks one; a date that
// is absent reads back as absent.
json::Json encodeRecord(const AnnouncementRecord &record)
{
    Json object = Json::object();
    object["shownCount"] = record.shownCount;
    json::setOptional(object, "lastShownAt", record.lastShownAt, json::fromDate);
    json::setOptional(object, "armedAt", record.armedAt, json::fromDate);
    object["dismissedCount"] = record.dismissedCount;
    json::setOptional(object, "actedAt", record.actedAt, json::fromDate);
    return object;
}

// A required integer; false when missing or of another type.
bool readInteger(const Json &object, const char *key, qint64 &out)
{
    const auto it = object.find(key);
    // A number written with a fraction, such as 3.0, is not an integer here and makes decode
    // reject the log.
    if (it == object.end() || !it->is_number_integer())
        return false;
    out = it->get<qint64>();
    return true;
}

// An optional date: absent or null reads as absent; any other non-number fails.
bool readDate(const Json &object, const char *key, std::optional<QDateTime> &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_number())
        return false;
    out = json::fromReferenceSeconds(it->get<double>());
    return true;
}

// Negative when `from` lies in the future, as after the clock was set back: spacing checks then
// still hold an announcement, and an armed one has not expired.
double secondsSince(const QDateTime &from, const QDateTime &now)
{
    return double(from.msecsTo(now)) / 1000.0;
}

} // namespace

QByteArray AnnouncementLog::encode() const
{
    Json object = Json::object();
    Json recordsObject = Json::object();
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        recordsObject[it.key().toStdString()] = encodeRecord(it.value());
    object["records"] = std::move(recordsObject);
    json::setOptional(object, "lastFeatureCardAt", lastFeatureCardAt, json::fromDate);
    json::setOptional(object, "lastSeenVersion", lastSeenVersion, json::fromString);
    object["celebratedWords"] = celebratedWords;
    object["celebratedStreakDays"] = celebratedStreakDays;
    object["milestonesSeeded"] = milestonesSeeded;
    auto bytes = json::encode(object);
    // An empty result stands for a failed encoding; commit then leaves the stored value as it was.
    return bytes ? *bytes : QByteArray();
}

// All or nothing: a single malformed record gives up the whole log, so no partly read history can
// loosen the limits. Keys it does not know are ignored.
std::optional<AnnouncementLog> AnnouncementLog::decode(const QByteArray &bytes)
{
    const auto parsed = json::decode(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &object = *parsed;
    AnnouncementLog log;
    const auto records = object.find("records");
    if (records == object.end() || !records->is_object())
        return std::nullopt;
    for (auto it = records->begin(); it != records->end(); ++it) {
        if (!it.value().is_object())
            return std::nullopt;
        AnnouncementRecord record;
        if (!readInteger(it.value(), "shownCount", record.shownCount)
            || !readInteger(it.value(), "dismissedCount", record.dismissedCount)
            || !readDate(it.value(), "lastShownAt", record.lastShownAt)
            || !readDate(it.value(), "armedAt", record.armedAt)
            || !readDate(it.value(), "actedAt", record.actedAt))
            return std::nullopt;
        log.records.insert(QString::fromStdString(it.key()), record);
    }
    if (!readDate(object, "lastFeatureCardAt", log.lastFeatureCardAt))
        return std::nullopt;
    if (const auto version = object.find("lastSeenVersion"); version != object.end() && !version->is_null()) {
        if (!version->is_string())
            return std::nullopt;
        log.lastSeenVersion = QString::fromStdString(version->get<std::string>());
    }
    if (!readInteger(object, "celebratedWords", log.celebratedWords)
        || !readInteger(object, "celebratedStreakDays", log.celebratedStreakDays))
        return std::nullopt;
    const auto seeded = object.find("milestonesSeeded");
    if (seeded == object.end() || !seeded->is_boolean())
        return std::nullopt;
    log.milestonesSeeded = seeded->get<bool>();
    return log;
}

const QList<qint64> &AnnouncementCenter::milestoneWordThresholds()
{
    static const QList<qint64> values{1'000, 5'000, 10'000, 25'000, 50'000, 100'000, 250'000, 500'000, 1'000'000};
    return values;
}

const QList<qint64> &AnnouncementCenter::milestoneStreakThresholds()
{
    static const QList<qint64> values{7, 14, 30, 60, 100, 365};
    return values;
}

// Keeps the last threshold that fits, so the list must ascend: 12,000 words give 10,000, and 999
// give 0.
qint64 AnnouncementCenter::milestoneLevel(const QList<qint64> &thresholds, qint64 count)
{
    qint64 reached = 0;
    for (qint64 threshold : thresholds) {
        if (threshold <= count)
            reached = threshold;
    }
    return reached;
}

AnnouncementCenter::AnnouncementCenter(AppDefaults &defaults, Now now, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_now(std::move(now))
{
    const QByteArray stored = m_defaults.dataValue(storageKey);
    if (stored.isEmpty())
        return;
    if (auto log = AnnouncementLog::decode(stored))
        m_log = std::move(*log);
    else
        // Kept until the next change replaces it; the history it held is gone for this run.
        qCWarning(lcOnboarding, "announcements: stored log unreadable, starting empty [bytes=%lld]", qlonglong(stored.size()));
}

// The equality test keeps a change without effect from signalling or writing. m_log is replaced
// before the signal, so listeners read the new state, and the bytes come from m_log afterwards, so
// a change a listener commits meanwhile is what gets stored.
void AnnouncementCenter::commit(const AnnouncementLog &log)
{
    if (log == m_log)
        return;
    m_log = log;
    Q_EMIT logChanged();
    const QByteArray bytes = m_log.encode();
    if (!bytes.isEmpty())
        m_defaults.setValue(storageKey, bytes);
}

// Each test can only refuse; an id without a record starts from an empty one and passes unless its
// rule needs arming or the feature-card spacing holds it.
bool AnnouncementCenter::isDue(const QString &id, const AnnouncementRule &rule) const
{
    const AnnouncementRecord r = record(id);
    const QDateTime now = m_now();
    if (r.actedAt)
        return false;
    if (r.shownCount >= rule.maximumShows)
        return false;
    if (rule.maximumDismissals && r.dismissedCount >= *rule.maximumDismissals)
        return false;
    // Such a rule needs a prior arm() and a show within the lifetime. With a lifetime of 3,600
    // seconds, exactly 3,600 is still in time. recordShown clears armedAt, so one arming gives one
    // show.
    if (rule.armedLifetime) {
        if (!r.armedAt || secondsSince(*r.armedAt, now) > *rule.armedLifetime)
            return false;
    }
    // With welcomeBack's 2,592,000 seconds, 30 days, a show 29 days ago refuses and one exactly 30
    // days ago does not.
    if (rule.minimumInterval > 0 && r.lastShownAt && secondsSince(*r.lastShownAt, now) < rule.minimumInterval)
        return false;
    // The timestamp is shared by all feature cards, so showing one holds back the others too, for
    // three hours.
    if (rule.isFeatureCard && m_log.lastFeatureCardAt
        && secondsSince(*m_log.lastFeatureCardAt, now) < featureCardSpacing)
        return false;
    return true;
}

void AnnouncementCenter::recordShown(const QString &id, const AnnouncementRule &rule)
{
    const QDateTime now = m_now();
    AnnouncementLog log = m_log;
    AnnouncementRecord &r = log.records[id];
    ++r.shownCount;
    r.lastShownAt = now;
    if (rule.armedLifetime)
        r.armedAt.reset();
    if (rule.isFeatureCard)
        log.lastFeatureCardAt = now;
    commit(log);
}

// Works for an id that was never shown: the record is created here, and the id is retired before
// its first show.
void AnnouncementCenter::recordActed(const QString &id)
{
    AnnouncementLog log = m_log;
    log.records[id].actedAt = m_now();
    commit(log);
}

void AnnouncementCenter::recordDismissed(const QString &id)
{
    AnnouncementLog log = m_log;
    ++log.records[id].dismissedCount;
    commit(log);
}

// Clearing the show count and the action lets a spent announcement come due again. Dismissals and
// the last show stay, so a dismissal limit or a minimum interval carries over from one arming to
// the next.
void AnnouncementCenter::arm(const QString &id)
{
    AnnouncementLog log = m_log;
    AnnouncementRecord &r = log.records[id];
    r.armedAt = m_now();
    r.shownCount = 0;
    r.actedAt.reset();
    commit(log);
}

bool AnnouncementCenter::hasBeenSeen(const QString &id) const
{
    const auto it = m_log.records.constFind(id);
    // A record that was merely armed or dismissed does not count as seen.
    return it != m_log.records.cend() && (it->shownCount > 0 || it->actedAt);
}

void AnnouncementCenter::noteVersionSeen(const QString &version)
{
    if (m_log.lastSeenVersion == version)
        return;
    AnnouncementLog log = m_log;
    log.lastSeenVersion = version;
    commit(log);
}

bool AnnouncementCenter::isVersion(const QString &a, const QString &newerThan)
{
    const auto parts = [](const QString &version) {
        QList<qint64> numbers;
        for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            // Qt's reading skips spaces around the digits; a piece with one is no number here.
            const bool spaced = std::any_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isSpace(); });
            bool ok = false;
            const qint64 value = spaced ? 0 : piece.toLongLong(&ok, 10);
            numbers.append(ok ? value : 0);
        }
        return numbers;
    };
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(newerThan);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        if (l != r)
            return l > r;
    }
    return false;
}

// Marks what was reached before the first check as already celebrated: a user with 12,000 words
// starts at 10,000, and the next word milestone is 25,000.
void AnnouncementCenter::seedMilestones(qint64 words, qint64 streakDays)
{
    if (m_log.milestonesSeeded)
        return;
    AnnouncementLog log = m_log;
    log.milestonesSeeded = true;
    log.celebratedWords = std::max(log.celebratedWords, milestoneLevel(milestoneWordThresholds(), words));
    log.celebratedStreakDays = std::max(log.celebratedStreakDays,
                                        milestoneLevel(milestoneStreakThresholds(), streakDays));
    commit(log);
}

// Reports a milestone without recording it; it stays due until celebrate is called. A streak goes
// before a word total, which can follow once the spacing has passed. celebratedStreakDays does not
// fall when a run breaks, so a second run of 7 days is not due again.
std::optional<DictationMilestone> AnnouncementCenter::dueMilestone(qint64 words, qint64 streakDays)
{
    if (!m_log.milestonesSeeded) {
        seedMilestones(words, streakDays);
        return std::nullopt;
    }
    if (!isDue(QStringLiteral("card.milestone"), AnnouncementRule::milestone()))
        return std::nullopt;
    const qint64 streak = milestoneLevel(milestoneStreakThresholds(), streakDays);
    if (streak > 0 && streak > m_log.celebratedStreakDays)
        return DictationMilestone{DictationMilestone::Kind::Streak, streak};
    const qint64 wordLevel = milestoneLevel(milestoneWordThresholds(), words);
    if (wordLevel > 0 && wordLevel > m_log.celebratedWords)
        return DictationMilestone{DictationMilestone::Kind::Words, wordLevel};
    return std::nullopt;
}

// Does recordShown's work and raises the celebrated level in one commit, so there is one signal
// and one write. Going from 900 words to 12,000 celebrates 10,000 and passes over 1,000 and 5,000.
void AnnouncementCenter::celebrate(const DictationMilestone &milestone)
{
    const QDateTime now = m_now();
    AnnouncementLog log = m_log;
    AnnouncementRecord &r = log.records[QStringLiteral("card.milestone")];
    ++r.shownCount;
    r.lastShownAt = now;
    log.lastFeatureCardAt = now;
    if (milestone.kind == DictationMilestone::Kind::Words)
        log.celebratedWords = std::max(log.celebratedWords, milestone.value);
    else
        log.celebratedStreakDays = std::max(log.celebratedStreakDays, milestone.value);
    commit(log);
}

} // namespace qh

#include "moc_AnnouncementCenter.cpp"
