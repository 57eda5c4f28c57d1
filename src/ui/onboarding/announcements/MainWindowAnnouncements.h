#pragma once

#include "ui/onboarding/announcements/WhatsNewEntry.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace qh {

class AnnouncementCenter;

// The sheet the main window shows once at a launch.
struct MainWindowAnnouncement {
    enum class Kind { WhatsNew, WelcomeBack };
    Kind kind = Kind::WhatsNew;
    QList<WhatsNewEntry> entries; // newest first; at most three for a welcome back

    bool operator==(const MainWindowAnnouncement &) const = default;
    // Where a dismissal of the sheet is recorded.
    QString recordID() const;
};

// Chooses the main window's announcement of a launch (what's new or welcome back) from a few
// facts and the announcement log, and records what was shown. Main thread, one per process.
class MainWindowAnnouncements : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowAnnouncements)
public:
    struct Context {
        QString currentVersion = QStringLiteral("1.0");
        qint64 totalWords = 0;
        std::optional<QDateTime> onboardingCompletedAt;
        std::optional<QDateTime> lastDictationDay;
    };
    static constexpr double welcomeBackAbsence = 2'592'000;
    static constexpr double whatsNewOnboardingAge = 86'400;
    static constexpr qint64 whatsNewWords = 500;

    MainWindowAnnouncements(AnnouncementCenter &center, std::function<Context()> context, QObject *parent = nullptr);

    qint64 generation() const { return m_generation; }
    // Raising it makes the main window look for an announcement again.
    void setGeneration(qint64 generation);
    bool shownThisLaunch() const { return m_shownThisLaunch; }

    std::optional<MainWindowAnnouncement> pick();
    void markShown(const MainWindowAnnouncement &announcement);
    void onboardingCompleted();

    AnnouncementCenter &center() const { return m_center; }

Q_SIGNALS:
    void generationChanged();

private:
    AnnouncementCenter &m_center;
    std::function<Context()> m_context;
    qint64 m_generation = 0;
    bool m_shownThisLaunch = false;
};

} // namespace qh

Q_DECLARE_METATYPE(qh::MainWindowAnnouncement)
