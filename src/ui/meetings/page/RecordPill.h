#pragma once

#include "core/Clock.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace qh {

class QHAnimator;
class QHHoverTracker;
class QHPopoverAnchor;

// The recording control on the page of the meeting being recorded: Stop (or Resume while
// paused, a spinner while finishing) with a small waveform and the elapsed time, and a chevron
// with Pause/Resume and Stop. It reads the coordinator and calls it; what a call did shows only
// through the coordinator's state. Collapsed, it is the state's glyph alone. Main thread.
class RecordPill final : public QWidget {
    Q_OBJECT
public:
    using State = MeetingCoordinator::State;
    enum class MainAction { resume, stop };

    explicit RecordPill(MeetingCoordinator &coordinator, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    // A pill drawn in a fixed state, for screens without a running coordinator.
    RecordPill(State state, double seconds, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    ~RecordPill() override;

    // Decided when the click's task runs, from the state then.
    static MainAction mainAction(State state);
    static QString mainTitle(State state);
    static QString mainAccessibleName(State state);
    // The chevron's rows for the state the menu is drawn in.
    static QList<QHMenuItem> menuRows(State state, std::function<void()> pause, std::function<void()> resume,
                                      std::function<void()> stop);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    State state() const;
    QAbstractButton *mainButton() const { return m_main; }
    QAbstractButton *chevronButton() const { return m_chevron; }
    bool showsMenu() const;
    void toggleMenu();
    // How much of the hovered look shows, 0 to 1, and the motions of the hover and the width.
    double hoverProgress() const;
    QHAnimator *hoverMotion() const { return m_hoverMotion; }
    QHAnimator *widthMotion() const { return m_widthMotion; }
    QHHoverTracker *hoverTracker() const { return m_hover; }
    // The size once the width stopped moving.
    QSize restingSize() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void rebuild();
    void placeParts();
    // The menu's rows, made for the state now.
    QList<QHMenuItem> menuRowsNow();
    void fadeParts(double opacity);
    void runMain();
    float level() const;
    void animateMotion(QHAnimator *motion, double target);

    QPointer<MeetingCoordinator> m_coordinator;
    std::optional<State> m_fixedState;
    double m_fixedSeconds = 0;
    const Clock &m_clock;
    bool m_collapsed = false;
    QHHoverTracker *m_hover = nullptr;
    QHAnimator *m_hoverMotion = nullptr;
    QHAnimator *m_widthMotion = nullptr;
    int m_fromWidth = 0;
    bool m_partsLeaving = false; // folded, the width still closing over the expanded parts
    QAbstractButton *m_main = nullptr;
    QAbstractButton *m_chevron = nullptr;
    QHBoxLayout *m_label = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_glyph = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_waveform = nullptr;
    QWidget *m_clockText = nullptr;
    // Hangs the options off the chevron: the menu follows it as it moves and leaves with it.
    QHPopoverAnchor *m_menu = nullptr;
    bool m_menuPaused = false; // what the open menu's rows were made for
};

} // namespace qh
