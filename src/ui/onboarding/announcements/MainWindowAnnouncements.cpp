/*
 * Chooses the sheet for a launch and records what was shown. pick() collects the entries newer
 * than the last noted version, drops those already seen, and tries a welcome back before what's
 * new. markShown() stops further picks in this process and writes to the log that later launches
 * consult, so the caller must pass it the announcement it displays.
 */
#include "ui/onboarding/announcements/MainWindowAnnouncements.h"

#include "ui/onboarding/announcements/AnnouncementCenter.h"

namespace qh {

namespace {

QString whatsNewID(const WhatsNewEntry &entry)
{
    return QStringLiteral("whatsNew.") + entry.id;
}

// A missing date counts as not old, so someone with no dictation day gets no welcome back. A
// future date gives a negative age and fails too.
bool olderThan(const std::optional<QDateTime> &date, const QDateTime &now, double seconds, bool inclusive)
{
    if (!date)
        return false;
    const double age = double(date->msecsTo(now)) / 1000.0;
    return inclusive ? age >= seconds : age > seconds;
}

} // namespace

QString MainWindowAnnouncement::recordID() const
{
    if (kind == Kind::WelcomeBack)
        return QStringLiteral("welcomeBack");
    return QStringLiteral("whatsNew.") + (entries.isEmpty() ? QString() : entries.first().id);
}

MainWindowAnnouncements::MainWindowAnnouncements(AnnouncementCenter &center, std::function<Context()> context,
                                                 QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_context(std::move(context))
{
}

void MainWindowAnnouncements::setGeneration(qint64 generation)
{
    if (generation == m_generation)
        return;
    // Stored before the signal, so a slot reading generation() gets the new value.
    m_generation = generation;
    Q_EMIT generationChanged();
}

std::optional<MainWindowAnnouncement> MainWindowAnnouncements::pick()
{
    if (m_shownThisLaunch)
        return std::nullopt;
    const Context context = m_context();
    const QDateTime now = m_center.now();

    // Must be read before noteVersionSeen() below, which would raise this lower bound to the
    // current version. With nothing noted, "0" admits the catalogue up to the current version.
    const QString lastSeen = m_center.log().lastSeenVersion.value_or(QStringLiteral("0"));
    QList<WhatsNewEntry> fresh;
    for (WhatsNewEntry &entry : WhatsNewEntry::entries(lastSeen, context.currentVersion)) {
        if (!m_center.hasBeenSeen(whatsNewID(entry)))
            fresh.append(std::move(entry));
    }

    // Entries of a version are offered by one check only, shown or not.
    m_center.noteVersionSeen(context.currentVersion);

    // The age test is strict: exactly 30 days (2,592,000 s) is not enough. Coming from 0.26.0 to
    // 0.31.0 with nothing seen, four entries are fresh and the sheet takes the first three.
    if (olderThan(context.lastDictationDay, now, welcomeBackAbsence, false)
        && olderThan(context.onboardingCompletedAt, now, welcomeBackAbsence, false)
        && m_center.isDue(QStringLiteral("welcomeBack"), AnnouncementRule::welcomeBack()))
        return MainWindowAnnouncement{MainWindowAnnouncement::Kind::WelcomeBack, fresh.mid(0, 3)};

    // Inclusive, unlike the welcome back: exactly 86,400 s after onboarding and exactly 500 words
    // qualify.
    if (!fresh.isEmpty() && context.totalWords >= whatsNewWords
        && olderThan(context.onboardingCompletedAt, now, whatsNewOnboardingAge, true))
        return MainWindowAnnouncement{MainWindowAnnouncement::Kind::WhatsNew, fresh};
    return std::nullopt;
}

void MainWindowAnnouncements::markShown(const MainWindowAnnouncement &announcement)
{
    m_shownThisLaunch = true;
    if (announcement.kind == MainWindowAnnouncement::Kind::WelcomeBack)
        m_center.recordShown(QStringLiteral("welcomeBack"), AnnouncementRule::welcomeBack());
    for (const WhatsNewEntry &entry : announcement.entries) {
        const QDateTime now = m_center.now();
        // Taken anew for each entry, after recordShown() and earlier commits, so that committing
        // this copy keeps what they wrote.
        AnnouncementLog log = m_center.log();
        AnnouncementRecord &record = log.records[whatsNewID(entry)];
        ++record.shownCount;
        record.lastShownAt = now;
        m_center.commit(log);
    }
}

void MainWindowAnnouncements::onboardingCompleted()
{
    // Makes the current version the lower bound of later picks, so its entries are not offered as
    // news right after onboarding.
    m_center.noteVersionSeen(m_context().currentVersion);
    for (const char *badge : {"badge.help", "badge.meetings", "badge.scratchpad"})
        m_center.recordShown(QString::fromLatin1(badge), AnnouncementRule::badgeOnce());
}

} // namespace qh

#include "moc_MainWindowAnnouncements.cpp"
