#include "ui/design/overlays/ReachableWindow.h"

#include "core/Logging.h"
#include "ui/design/DesignLogging.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace qh {

namespace reachable_frame {

QRect fit(const QRect &frame, const QList<QRect> &areas, int header, const QSize &minimum)
{
    QList<QRect> usable;
    for (const QRect &area : areas) {
        if (!area.isEmpty())
            usable.append(area);
    }
    if (usable.isEmpty() || frame.isEmpty())
        return frame;
    const QRect *target = nullptr;
    qint64 overlap = 0;
    for (const QRect &area : std::as_const(usable)) {
        const QRect common = area.intersected(frame);
        const qint64 size = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (size > overlap) { // a tie keeps the earlier area
            overlap = size;
            target = &area;
        }
    }
    if (!target) {
        // Off every screen: the nearest, as a window just past a screen's edge belongs to it.
        qint64 nearest = -1;
        for (const QRect &area : std::as_const(usable)) {
            const qint64 dx = std::max({0, area.x() - (frame.x() + frame.width()), frame.x() - (area.x() + area.width())});
            const qint64 dy = std::max({0, area.y() - (frame.y() + frame.height()), frame.y() - (area.y() + area.height())});
            const qint64 distance = dx * dx + dy * dy;
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                target = &area;
            }
        }
    }

    // The header may run across two screens side by side: what counts is that no part of it is
    // off them all.
    const QRect strip(frame.x(), frame.y(), frame.width(), std::clamp(header, 1, frame.height()));
    QRegion uncovered(strip);
    for (const QRect &area : std::as_const(usable))
        uncovered -= QRegion(area);
    if (uncovered.isEmpty() && frame.height() <= target->height())
        return frame;

    const QSize size = frame.size().boundedTo(target->size()).expandedTo(minimum);
    // max() last: a window that cannot fit keeps its top-left corner, and so its header, inside.
    const int x = std::max(target->x(), std::min(frame.x(), target->x() + target->width() - size.width()));
    const int y = std::max(target->y(), std::min(frame.y(), target->y() + target->height() - size.height()));
    return {QPoint(x, y), size};
}

QList<QRect> screenAreas()
{
    QList<QRect> out;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        out.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            out.append(screen->availableGeometry());
    }
    return out;
}

} // namespace reachable_frame

ReachableWindow::ReachableWindow(QWidget *window, int header, QObject *parent)
    : QObject(parent ? parent : window)
    , areas(&reachable_frame::screenAreas)
    , m_window(window)
    , m_header(header)
{
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ReachableWindow::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ReachableWindow::screensChanged);
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
}

ReachableWindow::~ReachableWindow() = default;

void ReachableWindow::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ReachableWindow::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &ReachableWindow::screensChanged);
}

void ReachableWindow::screensChanged()
{
    // Once the change has settled: Qt moves the windows of a screen that goes to another one
    // after it has announced the removal.
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        if (!m_window || !m_window->isVisible())
            return;
        if (refit)
            refit();
        else
            fitNow();
    });
}

void ReachableWindow::fitNow()
{
    if (!m_window)
        return;
    // The window manager's frame counts: its title bar is part of what must stay in reach.
    const QRect outer = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    const QSize frameExtra = outer.size() - inner.size();
    const int header = inner.top() - outer.top() + m_header;
    const QRect fitted = reachable_frame::fit(outer, areas ? areas() : reachable_frame::screenAreas(), header,
                                              m_window->minimumSize() + frameExtra);
    if (fitted == outer)
        return;
    if (fitted.size() != outer.size())
        m_window->resize(fitted.size() - frameExtra);
    m_window->move(fitted.topLeft());
    qCInfo(lcDesign).noquote() << LogEvent(QStringLiteral("window_brought_within_reach"))
                                      .add(QStringLiteral("window"), m_window->windowTitle())
                                      .add(QStringLiteral("from"), QStringLiteral("%1,%2 %3x%4").arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height()))
                                      .add(QStringLiteral("to"), QStringLiteral("%1,%2 %3x%4").arg(fitted.x()).arg(fitted.y()).arg(fitted.width()).arg(fitted.height()));
}

} // namespace qh

#include "moc_ReachableWindow.cpp"
