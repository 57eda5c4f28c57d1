#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QPainter;
class QPoint;
class QPainterPath;
class QWidget;

namespace qh {

class AppDefaults;
class QHAnimator;

// The motion a hover change animates with.
enum class QHHoverMotion { Spring150, Ease150, Ease120, Ease100, Instant };

std::optional<QHAnimation> hoverAnimation(QHHoverMotion motion);

// Follows the pointer entering and leaving a widget. Every change is reported at once through
// `perform`; `progress` moves from 0 (not hovered) to 1 (hovered) with the hover motion, and
// keeps animating under reduce motion (hover feedback is small and wanted). A widget that is
// hidden counts as left. The tracker is a child of the widget.
// The widget's own destructor sends a last Leave (Qt's synthetic leave in ~QWidget), when its
// subclass is already gone: the tracker ignores the widget's events once the widget is no longer
// of the class (with Q_OBJECT) it had when the tracker was made, so no handler of the owner runs
// on a half-destroyed owner.
class QHHoverTracker : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHHoverTracker)
public:
    QHHoverTracker(QWidget *widget, QHHoverMotion motion, const Clock &clock = SystemClock::monotonic());

    bool isHovered() const { return m_hovered; }
    double progress() const;
    QHHoverMotion motion() const { return m_motion; }

    // Called with the new state on each entry and exit.
    void setPerform(std::function<void(bool hovered)> perform) { m_perform = std::move(perform); }
    // For tests and for widgets that learn of the pointer another way.
    void setHovered(bool hovered);
    // Where in the widget (its coordinates) the pointer counts as over it, for a widget only part
    // of which answers clicks: the hover follows the pointer inside the widget. None: all of it.
    using Area = std::function<bool(const QPoint &)>;
    void setArea(Area area);

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    void progressChanged(double progress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    const QMetaObject *m_widgetType;
    QHHoverMotion m_motion;
    bool m_hovered = false;
    std::function<void(bool)> m_perform;
    Area m_area;
    QHAnimator *m_animator;
};

// A fill behind a widget's content while the pointer is over it (or while it is active). A
// disabled widget never shows it. Hover changes animate with the hover motion; enabling,
// disabling and activating jump. The widget repaints whenever the fill changes; its
// paintEvent calls paint() first.
class QHHoverFill : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHHoverFill)
public:
    QHHoverFill(QWidget *widget, QHHoverMotion motion, const Clock &clock = SystemClock::monotonic());

    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHovered() const;
    // How much of the fill shows, 0 to 1.
    double strength() const;
    // The fill colour now: `color` with its alpha scaled by strength(), transparent when off.
    QColor fillColor(const QColor &color) const;
    void paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const;

    QHHoverTracker *tracker() const { return m_tracker; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool shows() const;

    QPointer<QWidget> m_widget;
    QHHoverTracker *m_tracker;
    QHAnimator *m_strength;
    bool m_active = false;
};

// Content moved under a still pointer (a scroll): the window system tells of no move, so each
// widget keeps the hover of where it was, the one that left the pointer still lit and the one
// that came under it dark. A move of the pointer to where it rests, sent to `within`'s window,
// passes the hover on as the user's own move would. Nothing while a button is held (a drag
// follows its own moves), a popup is open or the pointer is over another window.
void qhPointerRestsOverMovedContent(QWidget *within);

// The pointing hand over an interactive widget while it is enabled and the environment's
// qhPointerCursor allows it; otherwise the widget sets no cursor, so the ordinary arrow shows.
// The cursor is declared on the widget, never pushed, so none is left behind.
class QHPointerModifier : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPointerModifier)
public:
    // Where in the widget the hand shows (in its coordinates).
    using Area = std::function<bool(const QPoint &)>;

    // Attaches to `widget` (as its child) and keeps its cursor up to date.
    static QHPointerModifier *attach(QWidget *widget);
    // The same for a widget only part of which answers clicks: the hand shows over `area`
    // alone, following the pointer inside the widget.
    static QHPointerModifier *attach(QWidget *widget, Area area);
    static bool showsHand(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHPointerModifier(QWidget *widget, Area area);
    void refresh();
    void refreshAt(const QPoint &position);

    QPointer<QWidget> m_widget;
    Area m_area;
};

// Hands the user's "Quillhaven.PointerCursor" setting (true when absent) down as qhPointerCursor:
// on a window root, or on the whole application when no root is given. A change of the setting
// reaches every open view at once.
class QHPointerPreference : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPointerPreference)
public:
    static const QString settingsKey;

    QHPointerPreference(AppDefaults &defaults, QWidget *root, QObject *parent = nullptr);

    static bool showsHand(const AppDefaults &defaults);

private:
    void apply();

    AppDefaults &m_defaults;
    QPointer<QWidget> m_root;
    bool m_applicationWide;
};

} // namespace qh
