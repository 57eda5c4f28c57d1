#pragma once

#include "meetings/calendar/MeetingCalendarEvent.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHColor.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace qh {

class QHHoverFill;
class QHPopoverAnchor;

// The compact two-part button of an upcoming calendar meeting with a link. "Join + Start" opens
// the link and arms notes, so recording starts once the call is seen; the chevron opens "More
// ways to join": join without notes, or take notes now without opening the link. Everything goes
// through the meeting coordinator, whose one join rule decides what may open (an https meeting
// page it knows). The button keeps nothing but whether its menu is open. Main thread.
class JoinSplitButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinSplitButton)

public:
    // Draws the conferencing service's icon (none: the icon of no provider) in a square; unset:
    // the people views' provider icon, looked up among the installed applications.
    using ProviderIconPainter = std::function<void(QPainter &, const QRectF &, std::optional<MeetingCatalog::Service>, const QColor &)>;

    // "Join + Start", or "Join with <service> and start notes" for a recognised meeting page.
    static QString accessibleLabel(const std::optional<MeetingCatalog::PageMatch> &meeting);
    static bool isMainEnabled(MeetingCoordinator::State state) { return state == MeetingCoordinator::State::Idle; }
    static bool isTakeNotesEnabled(MeetingCoordinator::State state, bool isHappeningNow)
    {
        return state == MeetingCoordinator::State::Idle && isHappeningNow;
    }

    struct Colors {
        const QHColorValue *text;
        const QHColorValue *fill;
        const QHColorValue *border; // none: no border
        const QHColorValue *divider;
        const QHColorValue *tile;
        const QHColorValue *hover;
        double chevronOpacity;
    };
    static Colors colorsFor(bool isProminent);

    JoinSplitButton(QUrl link, MeetingCalendarEvent event, bool isHappeningNow, bool isProminent,
                    MeetingCoordinator &coordinator, QWidget *parent = nullptr);
    ~JoinSplitButton() override;

    const QUrl &link() const { return m_link; }
    const MeetingCalendarEvent &event() const { return m_event; }
    // The same meeting read again (its link and page unchanged): notes taken from now on are of
    // this reading.
    void setEvent(MeetingCalendarEvent event) { m_event = std::move(event); }
    bool isHappeningNow() const { return m_happeningNow; }
    void setHappeningNow(bool now);
    bool isProminent() const { return m_prominent; }
    void setProminent(bool prominent);
    void setProviderIconPainter(ProviderIconPainter painter);

    bool showsMenu() const { return m_showsMenu; }
    void setShowsMenu(bool shows);
    // The rows of "More ways to join" as they stand now.
    QList<QHMenuItem> menuItems();

    // The three ways in.
    void joinAndStart();
    void joinOnly();
    void takeNotes();

    QAbstractButton *mainPart() const { return m_main; }
    QAbstractButton *chevronPart() const { return m_chevron; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class JoinPart;
    void refresh();
    void followInMenu();
    void paintPart(QPainter &p, QAbstractButton *part, QHHoverFill *fill);

    QUrl m_link;
    MeetingCalendarEvent m_event;
    bool m_happeningNow;
    bool m_prominent;
    MeetingCoordinator &m_coordinator;
    ProviderIconPainter m_iconPainter;
    bool m_showsMenu = false;
    QAbstractButton *m_main;
    QAbstractButton *m_chevron;
    QHPopoverAnchor *m_anchor;
};

} // namespace qh
