#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "ui/design/tokens/QHMotion.h"

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace qh {

class Clock;
class MeetingHoverPreview;
class MeetingsNavigator;
class QHAnimator;
class QHHoverTracker;
struct QHTextStyle;

// The bar at an upcoming row's leading edge in the calendar's colour: dotted for a declined or
// tentative event, a double line for one that overlaps another, else solid. Decorative. It
// stands in a 4 x 36 frame; the widget is taller by `bleed` on both ends, since the dotted column
// (43 points) reaches past the frame and its end dots are drawn whole.
class MeetingAccentBar final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { solid, dotted, parallel };
    static constexpr int frameWidth = 4;
    static constexpr int frameHeight = 36;
    static constexpr int bleed = 4;
    static Shape shapeFor(bool isDotted, bool isParallel);
    static QColor colorFor(const std::optional<MeetingCalendarColor> &color);

    MeetingAccentBar(std::optional<MeetingCalendarColor> color, bool isDotted, bool isParallel, QWidget *parent = nullptr);
    Shape shape() const { return m_shape; }
    void setLook(std::optional<MeetingCalendarColor> color, bool isDotted, bool isParallel);
    QSize sizeHint() const override { return {frameWidth, frameHeight + 2 * bleed}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    Shape m_shape;
};

// One meeting of the upcoming card: accent bar, the other attendees' tile, the title, a second
// line of response, time and service, and at the trailing end a countdown and at most one
// action (the recording's controls, the join split button, or "Take Notes" from five minutes
// before the start). Pointing at the row or clicking it selects it in the navigator. The
// countdown and the action follow the clock minute by minute. Joining always goes through the
// coordinator, so a calendar link opens only by its join rule. Main thread.
class UpcomingRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingRow)

public:
    enum class Action { none, recording, join, takeNotes };

    // The navigator and the coordinator are what a row works with; the rest may be left out.
    struct Services {
        MeetingsNavigator &navigator;
        MeetingCoordinator &coordinator;
        // The minute's redraw and the hover motion; the system clock (and no minute timer) when none.
        Clock *clock = nullptr;
        // Hands keyboard focus to the home page's lists; unset outside the home page.
        std::function<void()> listFocus;
        // Draws the other attendees' tile; unset: the people views' facepile.
        std::function<void(QPainter &, const QRectF &, const QStringList &names)> paintFacepile;
        // The recording's controls for this row; unset: the live waveform and clock.
        std::function<QWidget *()> makeRecordingCluster;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    static bool isMuted(const UpcomingMeetingEvent &event);
    static QStringList attendeeNames(const UpcomingMeetingEvent &event);
    static std::optional<QString> responseText(const UpcomingMeetingEvent &event);
    // From five minutes before the start until the end.
    static bool isInStartingWindow(const UpcomingMeetingEvent &event, const QDateTime &at);
    static Action actionFor(bool isRecordingThis, bool hasLink, bool inStartingWindow);
    // The accessibility actions, in order: "Join with <service>" or "Join Meeting" for a link,
    // then "Take Notes" while notes could start now.
    static QStringList accessibilityActions(const UpcomingMeetingEvent &event, bool isRecordingThis,
                                            MeetingCoordinator::State state, const QDateTime &exactNow);
    static QString titleText(const UpcomingMeetingEvent &event);
    static QString secondLine(const UpcomingMeetingEvent &event, const QTimeZone &zone, const QLocale &locale = QLocale());
    static QDateTime minuteStart(const QDateTime &at);
    // The countdown keeps its digits' widths as the minutes change; the second line's time
    // reads in the font's own figures.
    static const QHTextStyle &countdownStyle();
    static const QHTextStyle &secondLineStyle();

    UpcomingRow(UpcomingMeetingEvent event, bool showsCountdown, Services services, QWidget *parent = nullptr);
    ~UpcomingRow() override;

    const UpcomingMeetingEvent &event() const { return m_event; }
    // The same occurrence (its key) as the calendar now has it: the row updates in place.
    void setEvent(UpcomingMeetingEvent event);
    QString key() const { return m_event.id(); }
    bool showsCountdown() const { return m_showsCountdown; }
    void setShowsCountdown(bool shows);
    bool isSelected() const;
    bool isHovered() const;
    const QTimeZone &zone() const { return m_services.zone; }
    // 0 to 1 as the hovered-or-selected fill comes in.
    QHAnimator *hoverSelectionLook() const { return m_look; }
    static QHAnimation lookAnimation();

    Action action() const { return m_action; }
    QWidget *actionView() const { return m_actionView; }
    std::optional<QString> countdown() const { return m_countdown; }
    // What a reader hears after the title: the second line, then the countdown when it shows.
    QString heardDescription() const;
    QStringList accessibilityActions() const;
    void performAccessibilityAction(const QString &name);

    // The click: select, then give the lists the keyboard.
    void activate();
    // Redraws the minute-dependent parts now (the timer calls it at each minute boundary).
    void refreshMinute();

    QSize sizeHint() const override;
    // The trailing edge of the title and the second line: they stop this far before the
    // countdown or the action, and are cut short there.
    double textRight() const;

Q_SIGNALS:
    // Another control stands for the action (Join became the recording's controls): it was made
    // last, so Tab would reach it after everything else until the rows are put in order again.
    void actionViewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const Clock &clock() const;
    double countdownWidth() const;
    // Where the countdown, else the action, begins.
    double trailingLeft() const;
    void syncLook();
    // A reader keeps the description it read: a new one (the next minute) is sent to it.
    void descriptionMayHaveChanged();
    void scheduleMinute();
    void placeAction();
    void join();
    void takeNotes();

    UpcomingMeetingEvent m_event;
    bool m_showsCountdown;
    Services m_services;
    MeetingAccentBar *m_bar;
    QHHoverTracker *m_hover;
    QHAnimator *m_look;
    MeetingHoverPreview *m_preview = nullptr;
    Action m_action = Action::none;
    std::optional<bool> m_actionProminent;
    QPointer<QWidget> m_actionView;
    // The event's link changed: the join button is made again for the new one.
    bool m_actionStale = false;
    std::optional<QString> m_countdown;
    std::optional<QString> m_describedAs; // none until the row first takes its minute
    std::shared_ptr<void> m_minute;
};

} // namespace qh
