#pragma once

#include "core/Clock.h"
#include "shell/ShellServices.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include <optional>

class QSystemTrayIcon;

namespace qh {

class DictationActivity;

// The tray icon's look: the recording icon while a dictation or meeting notes record, the next
// meeting's title and countdown shortly before it starts (as the tooltip: tray icons carry no
// text beside them), else the normal icon. `clock` gives the time the countdown is measured at and
// the turn of each minute; it keeps counting while the machine sleeps, so the text is right at
// once after a wake. Main thread.
class TrayIconLabel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIconLabel)
public:
    enum class IconState { Normal, Recording };

    TrayIconLabel(DictationActivity *activity, MeetingCoordinatorService *coordinator, NextMeetingSource *nextMeeting,
                  QSystemTrayIcon *tray, Clock &clock, QObject *parent = nullptr);

    static IconState iconState(DictationPhase phase, MeetingRecordingState meeting);
    // The meeting text at `now`: title (19 characters and "…" beyond 20), " · ", countdown; none
    // unless the event starts within the hour (or has started) and has not ended.
    static std::optional<QString> meetingText(const ShellMeetingEvent &event, const QDateTime &now,
                                              const std::function<QString(const QDateTime &, const QDateTime &)> &countdown);
    // Draws the icon afresh; the label hands the tray one drawn icon per look.
    static QIcon icon(IconState state);

    IconState currentState() const { return m_state; }
    std::optional<QString> currentText() const { return m_text; }

    void update();

private:
    QPointer<DictationActivity> m_activity;
    QPointer<MeetingCoordinatorService> m_coordinator;
    QPointer<NextMeetingSource> m_nextMeeting;
    QSystemTrayIcon *m_tray;
    Clock &m_clock;
    std::shared_ptr<void> m_minuteCall;
    IconState m_state = IconState::Normal;
    std::optional<QString> m_text;
    // Drawn once each: Qt's pixmap cache keeps every pixmap a new icon is asked for under that
    // pixmap's own key, so an icon drawn at every change of look added its pixmaps to the cache
    // at every dictation, up to the cache's 10 MB.
    QIcon m_icons[2];
};

} // namespace qh
