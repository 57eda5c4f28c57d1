/*
 * Keeps the tray's icon and tooltip in step with dictation, meeting notes and the next calendar
 * meeting. Each signal of these sources leads to update(), which works out the whole look afresh,
 * stores it and hands it to the tray, so the order in which signals arrive does not matter. Since
 * a countdown changes without a signal, update() also books its own next run at the turn of the
 * minute while an event is at hand.
 */
#include "ui/tray/TrayIconLabel.h"

#include "core/Graphemes.h"
#include "shell/DictationActivity.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace qh {

namespace {

// All measures are shares of `size`: at 32 the tile is inset by 2 and 28 wide, and the middle bar
// reaches 0.7 * 32 / 2 = 11.2 above and below the centre.
QPixmap drawIcon(bool recording, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Panels are light or dark and never tint our icon: a filled tile (the application's blue,
    // red while recording) with white bars reads on either.
    const QColor tile = recording ? QColor(0xE5, 0x48, 0x4D) : QColor(0x3F, 0x6F, 0xD8);
    const double inset = size / 16.0;
    const QRectF tileRect(inset, inset, size - 2 * inset, size - 2 * inset);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(tileRect, size * 0.22, size * 0.22);
    p.setPen(QPen(Qt::white, size / 11.0, Qt::SolidLine, Qt::RoundCap));
    // A small waveform: five bars of different heights.
    const double heights[] = {0.25, 0.5, 0.7, 0.45, 0.22};
    for (int i = 0; i < 5; ++i) {
        const double x = size * (0.22 + 0.14 * i);
        const double h = size * heights[i] / 2.0;
        p.drawLine(QPointF(x, size / 2.0 - h), QPointF(x, size / 2.0 + h));
    }
    return pixmap;
}

} // namespace

// A source may be null and may go away later, as it is held by a guarded pointer. The tray may be
// null too but is held by a plain pointer, so it and the clock must stay alive as long as updates
// can run.
TrayIconLabel::TrayIconLabel(DictationActivity *activity, MeetingCoordinatorService *coordinator,
                             NextMeetingSource *nextMeeting, QSystemTrayIcon *tray, Clock &clock, QObject *parent)
    : QObject(parent), m_activity(activity), m_coordinator(coordinator), m_nextMeeting(nextMeeting), m_tray(tray),
      m_clock(clock)
{
    if (activity)
        connect(activity, &DictationActivity::phaseChanged, this, &TrayIconLabel::update);
    if (coordinator)
        connect(coordinator, &MeetingCoordinatorService::stateChanged, this, &TrayIconLabel::update);
    if (nextMeeting)
        connect(nextMeeting, &NextMeetingSource::eventChanged, this, &TrayIconLabel::update);
    update();
}

// Only the Recording state counts: paused or finishing notes give the normal icon.
TrayIconLabel::IconState TrayIconLabel::iconState(DictationPhase phase, MeetingRecordingState meeting)
{
    return (phase == DictationPhase::Recording || meeting == MeetingRecordingState::Recording) ? IconState::Recording
                                                                                               : IconState::Normal;
}

// A start exactly 3,600,000 ms away still counts, one already past gives a negative distance and
// passes, and an event that ends at `now` is over.
std::optional<QString> TrayIconLabel::meetingText(const ShellMeetingEvent &event, const QDateTime &now,
                                                  const std::function<QString(const QDateTime &, const QDateTime &)> &countdown)
{
    // Milliseconds: whole seconds would let a start 3600.5 s away count as an hour.
    if (now.msecsTo(event.start) > 3600 * 1000 || event.end <= now)
        return std::nullopt;
    QString title = event.title;
    // 20 characters stay whole; 21 become 19 and the "…", so a cut title is no longer than the
    // longest uncut one.
    if (graphemes::count(title) > 20)
        title = graphemes::truncated(title, 19);
    return title + QStringLiteral(" · ") + (countdown ? countdown(event.start, now) : QString());
}

QIcon TrayIconLabel::icon(IconState state)
{
    QIcon icon;
    // Each size is drawn on its own, so that the thin bars need not be scaled from another size.
    for (int size : {16, 22, 32, 44})
        icon.addPixmap(drawIcon(state == IconState::Recording, size));
    return icon;
}

void TrayIconLabel::update()
{
    const DictationPhase phase = m_activity ? m_activity->phase() : DictationPhase::Idle;
    const MeetingRecordingState meeting = m_coordinator ? m_coordinator->state() : MeetingRecordingState::Idle;
    const IconState state = iconState(phase, meeting);
    std::optional<QString> text;
    // Released before anything is decided, so that no minute call is held once recording or a
    // missing event leaves nothing to count down.
    m_minuteCall.reset();
    // Paused notes have the normal icon too, so the meeting must also be idle for the next one to
    // show.
    if (state == IconState::Normal && meeting == MeetingRecordingState::Idle && m_nextMeeting) {
        if (const auto event = m_nextMeeting->event()) {
            const QDateTime now = m_clock.wallNow().toLocalTime();
            QPointer<NextMeetingSource> source = m_nextMeeting;
            text = meetingText(*event, now, [source](const QDateTime &start, const QDateTime &at) {
                return source ? source->countdownText(start, at) : QString();
            });
            // Re-evaluated at the start of every minute while a meeting text may show.
            const QTime t = now.time();
            // At 12:34:56.250 this is 4 * 1000 - 250 = 3750 ms; on the full minute it is 60000.
            const int untilNextMinute = std::max(1, (60 - t.second()) * 1000 - t.msec());
            // Booked even when meetingText() gave none: for an event two hours away, this call is
            // what makes the text appear once the hour is reached.
            m_minuteCall = m_clock.callAfter(std::chrono::milliseconds(untilNextMinute), this, [this] { update(); });
        }
    }
    // Compared before m_state is overwritten. The first update of a normal look counts as no
    // change, so the null check below is what gives a new tray its icon.
    const bool iconChanged = state != m_state;
    m_state = state;
    m_text = text;
    if (m_tray) {
        if (iconChanged || m_tray->icon().isNull()) {
            QIcon &drawn = m_icons[state == IconState::Recording ? 1 : 0];
            if (drawn.isNull())
                drawn = icon(state);
            m_tray->setIcon(drawn);
        }
        // Set at each update, as the countdown moves on while the icon stays the same.
        m_tray->setToolTip(text.value_or(QStringLiteral("Quillhaven")));
    }
}

} // namespace qh

#include "moc_TrayIconLabel.cpp"
