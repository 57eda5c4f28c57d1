// Calendar reminders: shortly before a calendar meeting with a link begins, a card with its title,
// link and start and the tasks left open by the series' previous meeting. Reminders are only
// looked for while nothing is recorded and no other card is on show.

#include "meetings/coordinator/MeetingCoordinator.h"

#include "core/Logging.h"
#include "meetings/coordinator/CoordinatorLogging.h"
#include "meetings/records/MeetingFolders.h"

namespace qh {

using meetings::MeetingNotice;

namespace {
constexpr std::chrono::seconds kReminderInterval{30};
constexpr std::chrono::seconds kReminderRefreshInterval{15};
} // namespace

void MeetingCoordinator::startReminders()
{
    if (m_remindersStarted)
        return;
    m_remindersStarted = true;
    (void)reminderLoop(QPointer<MeetingCoordinator>(this), m_reminderCancel.token());
}

QCoro::Task<void> MeetingCoordinator::reminderLoop(QPointer<MeetingCoordinator> self, CancellationToken token)
{
    while (self && !token.isCancelled()) {
        {
            auto checking = self->checkReminders();
            co_await std::move(checking);
        }
        if (!self || token.isCancelled())
            co_return;
        // The next check follows 30 s after this one ended; the token ends the wait with us.
        auto sleeping = self->m_clock.sleep(kReminderInterval, token);
        (void)co_await std::move(sleeping);
    }
}

QCoro::Task<void> MeetingCoordinator::checkReminders()
{
    const Settings current = settings();
    if (!current.calendarEnabled || !(current.reminderLead > 0) || !m_deps.calendarEvents)
        co_return;
    if (m_state != State::Idle || m_notice)
        co_return;
    QPointer<MeetingCoordinator> self(this);
    const QDateTime at = now();
    auto reading = m_deps.calendarEvents(at);
    const QList<MeetingCalendarEvent> events = co_await std::move(reading);
    if (!self || m_state != State::Idle || m_notice)
        co_return;
    const QList<MeetingCalendarEvent> due = MeetingCalendarEvent::dueForReminder(events, at, current.reminderLead, m_remindedEvents);
    if (due.isEmpty())
        co_return;
    const MeetingCalendarEvent event = due.first();
    // Reminded of once, even when its card never shows.
    m_remindedEvents.insert(event.identifier);
    int openTasks = 0;
    if (openTasksLastTime) {
        const MeetingSeriesKey series{event.seriesID, event.identifier, event.calendarID, event.title};
        auto counting = openTasksLastTime(series, event.start);
        openTasks = co_await std::move(counting);
        if (!self || m_state != State::Idle || m_notice)
            co_return;
    }
    const MeetingNotice notice = MeetingNotice::calendarReminder(event.title, event.link, event.start, openTasks, modelsKnownReady());
    present(notice);
    qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("calendar_reminder")).add(QStringLiteral("open_tasks"), openTasks);
    (void)refreshReminderNotice(self, notice, ++m_reminderRefreshGeneration, m_reminderCancel.token());
}

QCoro::Task<void> MeetingCoordinator::refreshReminderNotice(QPointer<MeetingCoordinator> self, MeetingNotice notice,
                                                            quint64 generation, CancellationToken token)
{
    while (self && !token.isCancelled()) {
        auto sleeping = self->m_clock.sleep(kReminderRefreshInterval, token);
        (void)co_await std::move(sleeping);
        if (!self || token.isCancelled() || self->m_reminderRefreshGeneration != generation)
            co_return;
        if (self->m_notice != notice)
            co_return;
        // The same card again: its time-dependent text re-renders, its timeline keeps running.
        self->setNotice(notice);
    }
}

} // namespace qh
