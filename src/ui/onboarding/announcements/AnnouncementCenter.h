#pragma once

#include "dictation/controller/DictationMilestone.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace qh {

class AppDefaults;

// What the application has told the user about one announcement id.
struct AnnouncementRecord {
    qint64 shownCount = 0;
    std::optional<QDateTime> lastShownAt;
    std::optional<QDateTime> armedAt; // cleared when an armed announcement is shown
    qint64 dismissedCount = 0;
    std::optional<QDateTime> actedAt; // set: never due again

    bool operator==(const AnnouncementRecord &) const = default;
};

// The whole stored memory of announcements, kept as one JSON value in the settings.
struct AnnouncementLog {
    QMap<QString, AnnouncementRecord> records;
    std::optional<QDateTime> lastFeatureCardAt;
    std::optional<QString> lastSeenVersion;
    qint64 celebratedWords = 0;
    qint64 celebratedStreakDays = 0;
    bool milestonesSeeded = false;

    bool operator==(const AnnouncementLog &) const = default;

    // Compact JSON, dates as seconds since 2001, absent optionals left out.
    QByteArray encode() const;
    // None for bytes that are not a complete log (a required key missing or of another type).
    static std::optional<AnnouncementLog> decode(const QByteArray &bytes);
};

// How often one announcement may show.
struct AnnouncementRule {
    static constexpr qint64 unlimited = std::numeric_limits<qint64>::max();

    qint64 maximumShows = unlimited;
    double minimumInterval = 0; // seconds; 0 or below: no spacing
    std::optional<double> armedLifetime;
    std::optional<qint64> maximumDismissals;
    bool isFeatureCard = false;

    bool operator==(const AnnouncementRule &) const = default;

    static AnnouncementRule welcomeBack() { return {unlimited, 2'592'000, std::nullopt, 2, false}; }
    static AnnouncementRule milestone() { return {unlimited, 86'400, std::nullopt, std::nullopt, true}; }
    // Cards after a dictation that introduce a feature once.
    static AnnouncementRule featureCardOnce() { return {1, 0, std::nullopt, std::nullopt, true}; }
    // The sidebar's new-feature badges.
    static AnnouncementRule badgeOnce() { return {1, 0, std::nullopt, std::nullopt, false}; }
};

// The application's memory of what it has told the user: per id, shows, actions and dismissals,
// and the pacing rules over them. One instance for the process, on the main thread; every change
// is published first and stored second, and the stored value is read only at creation.
class AnnouncementCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnnouncementCenter)
public:
    static const QString storageKey;
    static constexpr double featureCardSpacing = 10'800;

    using Now = std::function<QDateTime()>;
    AnnouncementCenter(AppDefaults &defaults, Now now, QObject *parent = nullptr);

    const AnnouncementLog &log() const { return m_log; }
    void commit(const AnnouncementLog &log);

    bool isDue(const QString &id, const AnnouncementRule &rule) const;
    void recordShown(const QString &id, const AnnouncementRule &rule);
    void recordActed(const QString &id);
    void recordDismissed(const QString &id);
    void arm(const QString &id);
    bool hasBeenSeen(const QString &id) const;
    void noteVersionSeen(const QString &version);

    // Dot-separated integers, a missing or unreadable part counting as 0.
    static bool isVersion(const QString &a, const QString &newerThan);

    // The milestones, the dictation controller's values: word totals and runs of days.
    static const QList<qint64> &milestoneWordThresholds();
    static const QList<qint64> &milestoneStreakThresholds();
    // The highest threshold at or below `count`, 0 below the first.
    static qint64 milestoneLevel(const QList<qint64> &thresholds, qint64 count);
    void seedMilestones(qint64 words, qint64 streakDays);
    std::optional<dictation::DictationMilestone> dueMilestone(qint64 words, qint64 streakDays);
    void celebrate(const dictation::DictationMilestone &milestone);

    QDateTime now() const { return m_now(); }

Q_SIGNALS:
    void logChanged();

private:
    AnnouncementRecord record(const QString &id) const { return m_log.records.value(id); }

    AppDefaults &m_defaults;
    Now m_now;
    AnnouncementLog m_log;
};

} // namespace qh
