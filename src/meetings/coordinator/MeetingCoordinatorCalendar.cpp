// The calendar event of a recording: the event a call belongs to lends the meeting its title and
// its calendar facts (series, calendar, attendee count, planned times), which the library, the
// diarizer and the notes read from the stored record.

#include "meetings/coordinator/MeetingCoordinator.h"

#include "core/Logging.h"
#include "meetings/coordinator/CoordinatorLogging.h"
#include "meetings/store/MeetingStore.h"

namespace qh {

QCoro::Task<std::optional<MeetingCalendarEvent>> MeetingCoordinator::calendarEvent(std::optional<MeetingCandidate> candidate,
                                                                                    QDateTime at)
{
    if (!settings().calendarEnabled || !m_deps.calendarEvents)
        co_return std::nullopt;
    auto reading = m_deps.calendarEvents(at);
    const QList<MeetingCalendarEvent> events = co_await std::move(reading);
    // A meeting page in a browser is matched by the page's service, not the browser's.
    const MeetingCatalog::Service service =
        candidate ? candidate->webProvider.value_or(candidate->service) : MeetingCatalog::Service::Unknown;
    const std::optional<QString> code = candidate ? candidate->code : std::nullopt;
    co_return MeetingCalendarEvent::matching(service, code, at, events);
}

void MeetingCoordinator::startRecordingCalendarLookup(QUuid meetingID, std::optional<MeetingCandidate> candidate,
                                                      QDateTime startedAt)
{
    const quint64 lookup = ++m_calendarLookup;
    if (!settings().calendarEnabled || !m_deps.calendarEvents)
        return;
    (void)recordingCalendarLookup(QPointer<MeetingCoordinator>(this), lookup, meetingID, std::move(candidate),
                                  std::move(startedAt));
}

// Each wait may outlive the recording: the lookup goes on only while it is still the current one
// and the published recording is this meeting's.
bool MeetingCoordinator::calendarLookupCurrent(quint64 lookup, const QUuid &meetingID) const
{
    return m_calendarLookup == lookup && m_snapshot && m_snapshot->id == meetingID;
}

QCoro::Task<void> MeetingCoordinator::recordingCalendarLookup(QPointer<MeetingCoordinator> self, quint64 lookup, QUuid meetingID,
                                                              std::optional<MeetingCandidate> candidate, QDateTime startedAt)
{
    if (!self)
        co_return;
    auto finding = self->calendarEvent(candidate, startedAt);
    const std::optional<MeetingCalendarEvent> event = co_await std::move(finding);
    if (!self || !self->calendarLookupCurrent(lookup, meetingID)
        || (self->m_state != State::Recording && self->m_state != State::Paused))
        co_return;
    if (!self->settings().calendarEnabled || !event)
        co_return;
    auto applying = self->applyCalendarEvent(event, candidate ? candidate->title : std::nullopt, meetingID);
    const Result<MeetingRecord> updated = co_await std::move(applying);
    if (!updated || !self || !self->calendarLookupCurrent(lookup, meetingID))
        co_return;
    self->adoptCalendarEvent(*event, *updated);
    // The library files the meeting by its series now that the facts are known.
    if (self->m_deps.meetingStarted) {
        auto telling = self->m_deps.meetingStarted(*updated);
        co_await std::move(telling);
    }
}

void MeetingCoordinator::setMeetingEvent(const std::optional<MeetingCalendarEvent> &event)
{
    const std::optional<QString> id = event ? std::optional(event->identifier) : std::nullopt;
    const auto times = event ? std::optional(std::pair{event->start, std::max(event->start, event->end)}) : std::nullopt;
    if (id == m_meetingEventID && times == m_meetingEventTimes)
        return;
    m_meetingEventID = id;
    m_meetingEventTimes = times;
    Q_EMIT meetingEventChanged();
}

void MeetingCoordinator::adoptCalendarEvent(const MeetingCalendarEvent &event, const MeetingRecord &updated)
{
    setMeetingEvent(event);
    updateTitle(updated.title, updated.id);
    qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("meeting_calendar_event"))
                                                  .add(QStringLiteral("attendees"), qint64(event.attendeeCount.value_or(0)))
                                                  .add(QStringLiteral("recurring"), event.isRecurring);
}

QCoro::Task<Result<MeetingRecord>> MeetingCoordinator::applyCalendarEvent(std::optional<MeetingCalendarEvent> event,
                                                                          std::optional<QString> fallbackTitle, QUuid meetingID)
{
    const QString eventTitle = event ? event->title.trimmed() : QString();
    const std::optional<QString> title = !eventTitle.isEmpty() ? std::optional(eventTitle) : fallbackTitle;
    MeetingStore *store = m_deps.store;
    auto updating = store->run([event, eventTitle, title, meetingID](MeetingStore &st) -> Result<MeetingRecord> {
        auto loaded = st.record(meetingID);
        if (!loaded)
            return loaded.error();
        if (st.isReadOnly(meetingID))
            return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
        MeetingRecord record = *loaded;
        MeetingCoordinator::applyCalendarEvent(record, event, eventTitle, title);
        if (Status written = st.writeRecord(meetingID, record); !written)
            return written.error();
        return record;
    });
    co_return co_await std::move(updating);
}

void MeetingCoordinator::applyCalendarEvent(MeetingRecord &record, const std::optional<MeetingCalendarEvent> &event,
                                            const QString &eventTitle, const std::optional<QString> &title)
{
    if (record.phase != MeetingPhase::Recording && record.phase != MeetingPhase::Paused)
        return;
    // The facts are replaced as a whole: none of an earlier event survives.
    record.calendarEventID = event ? std::optional(event->identifier) : std::nullopt;
    record.calendarTitle = event && !eventTitle.isEmpty() ? std::optional(eventTitle) : std::nullopt;
    record.calendarAttendeeCount = event && event->attendeeCount ? std::optional<qint64>(*event->attendeeCount) : std::nullopt;
    record.calendarSeriesID = event ? event->seriesID : std::nullopt;
    record.calendarID = event ? event->calendarID : std::nullopt;
    record.calendarRecurring = event ? std::optional(event->isRecurring) : std::nullopt;
    record.calendarEventStart = event ? std::optional(event->start) : std::nullopt;
    record.calendarEventEnd = event ? std::optional(event->end) : std::nullopt;
    if (!title || title->isEmpty())
        return;
    // A title the user typed, or one an event gave before, is never replaced here.
    if (record.titleSource == MeetingTitleSource::Calendar || record.titleSource == MeetingTitleSource::User)
        return;
    record.title = *title;
    record.titleSource = eventTitle.isEmpty() ? MeetingTitleSource::Detected : MeetingTitleSource::Calendar;
}

bool MeetingCoordinator::isRecording(const MeetingCalendarEvent &event) const
{
    if (m_state == State::Idle)
        return false;
    if (!m_meetingEventID || *m_meetingEventID != event.identifier || !m_meetingEventTimes)
        return false;
    const auto &[start, end] = *m_meetingEventTimes;
    if (event.start < end && start < event.end)
        return true;
    // An event of no length overlaps nothing: the same start is the same event.
    return event.start == start;
}

void MeetingCoordinator::updateTitle(const std::optional<QString> &title, const QUuid &id)
{
    if (!m_snapshot || m_snapshot->id != id)
        return;
    Snapshot snapshot = *m_snapshot;
    snapshot.title = title;
    setSnapshot(snapshot);
}

} // namespace qh
