#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/meetings/upcoming/UpcomingRow.h"

#include <QHash>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPainterPath;
class QRectF;
class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHButton;
class MeetingDayHeading;
class MeetingGlyphButton;
class QHAnimator;
class QHIconButton;
class QHTransitionFrame;
class UpcomingListStack;
class UpcomingToggle;

// The upcoming-meetings card of the meetings home. Before the calendar is connected it invites
// the user to connect it; then it shows "Today" with a sync button, a status line (loading, an
// empty text or the end-of-day line), the meetings by day as rows, and a toggle between the
// first three meetings and all of them (which scroll, up to a height the host gives). It never
// reads the calendar itself: the sync button asks the upcoming list for a fresh read.
// Main thread.
class UpcomingSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingSection)

public:
    static constexpr int collapsedCount = 3;
    static constexpr double countdownWidth = 560;

    // All days when showing all; else the first three meetings in day order, a day cut where
    // the third falls.
    static QList<UpcomingDay> visibleDays(const QList<UpcomingDay> &days, bool showsAll);
    // "Today", "Tomorrow", else the weekday's name.
    static QString dayTitle(const QDateTime &date, const QDateTime &now, const QTimeZone &zone,
                            const QLocale &locale = QLocale());
    enum class Status { loading, none, wrapUp, noMoreToday, noneThisWeek };
    static Status statusFor(bool hasLoaded, const QList<UpcomingDay> &days, int finishedToday, const QDateTime &now,
                            const QTimeZone &zone);
    static QString toggleText(int total, bool showsAll);
    static QString syncTooltip(const std::optional<QDateTime> &lastSyncedAt, const QDateTime &now);
    // The card's rounded shape over `rect`; what the card holds stays inside it.
    static QPainterPath cardShape(const QRectF &rect);

    UpcomingSection(UpcomingMeetings &upcoming, UpcomingRow::Services rows, double maxListHeight, QWidget *parent = nullptr);
    ~UpcomingSection() override;

    // The calendar's connection as the setup reports it, and the setup's connect action.
    void followSetup(MeetingsSetup &setup);
    void setCalendarState(MeetingsSetup::Calendar state);
    MeetingsSetup::Calendar calendarState() const { return m_calendar; }

    bool showsAll() const { return m_showsAll; }
    void setShowsAll(bool showsAll);
    double maxListHeight() const { return m_maxListHeight; }
    // `force`: bound the expanded list again at the same height (its rows changed).
    void setMaxListHeight(double height, bool force = false);

    bool isSyncing() const { return m_syncing; }
    bool didSync() const { return m_didSync; }
    // The sync button's work: a fresh read, the spinner for at least 0.8 s, the check for 0.4 s.
    QCoro::Task<void> runSync();

    // For tests and screens.
    Status status() const;
    QList<UpcomingRow *> rows() const;
    MeetingGlyphButton *syncButton() const { return m_sync; }
    UpcomingToggle *toggleButton() const { return m_toggle; }
    QHButton *connectButton() const { return m_connect; }
    // The hint under the invitation's button, shown while calendar access is denied.
    QWidget *deniedHint() const { return m_deniedHint; }
    // The fade over the expanded list's top; none while collapsed.
    QWidget *scrollFade() const { return m_scrollFade; }
    bool showsInvitation() const { return m_calendar != MeetingsSetup::Calendar::Connected; }

Q_SIGNALS:
    void showsAllChanged(bool showsAll);
    void connectCalendarRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    QHAnimator *chevronTurn();
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // What the content's frame is made of, with the list open or shut.
    QString contentShape(bool showsAll) const;
    void refreshDays();
    // The status line (loading, empty, the day's wrap-up), made again only when it changes.
    void refreshStatus();
    void refreshSyncButton();
    void refreshSyncTooltip();
    QDateTime now() const;
    QDate today() const;
    // Looks at the day on every minute boundary: past midnight the headings and the status line
    // are told anew, though the calendar, read again, brings the same days.
    void scheduleMinute();

    UpcomingMeetings &m_upcoming;
    UpcomingRow::Services m_rowServices;
    double m_maxListHeight;
    MeetingsSetup::Calendar m_calendar = MeetingsSetup::Calendar::Connected;
    bool m_showsAll = false;
    bool m_syncing = false;
    bool m_didSync = false;
    quint64 m_syncRun = 0;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    MeetingGlyphButton *m_sync = nullptr;
    QHAnimator *m_syncSwap = nullptr; // 0: the refresh glyph, 1: the check mark
    UpcomingToggle *m_toggle = nullptr;
    QHAnimator *m_chevronTurn = nullptr; // 0 collapsed, 1 expanded; outlives the rebuilt toggles
    // Holds the content; opening and shutting the list cross-fades the old content into the new
    // one while the card's height follows.
    QHTransitionFrame *m_frame;
    std::optional<QHAnimation> m_replaceMotion; // the next rebuild's, once
    void present();
    void followInvitation();
    QHButton *m_connect = nullptr;
    QPointer<QWidget> m_deniedHint;
    QPointer<QWidget> m_scrollFade;
    QPointer<UpcomingListStack> m_stack; // the list with its toggle, when there is one
    QList<UpcomingRow *> m_rows;
    QString m_shape;                       // the content's (contentShape)
    QWidget *m_groups = nullptr;           // the day groups' widget in the content
    QWidget *m_statusSlot = nullptr;       // holds the status line in the content
    QString m_statusKey;                   // the status line's, as shown
    QVBoxLayout *m_groupColumn = nullptr;
    QHash<QDate, MeetingDayHeading *> m_headings;
    QDate m_shownDay;                      // the day the content was last told for
    std::shared_ptr<void> m_minute;        // the next minute boundary's look at the day
};

} // namespace qh
