/*
 * Answers the scratchpad's questions about the desktop from Qt's application-wide state, and shows
 * or hides its panels. Screens and pointer are flipped about the same main-screen edge, so they
 * share one coordinate space. Showing a panel tries the optional hooks first and otherwise uses
 * plain Qt calls.
 */
#include "ui/scratchpad/windows/ScratchpadWindowSystem.h"

#include "scratchpad/session/ScratchpadPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qh {

qreal ScratchpadQtWindowSystem::mainBottom() const
{
    // Adds y and height because QRect::bottom() is one less: a screen at y 0 and 1080 high gives
    // 1080, not 1079.
    const QScreen *main = QGuiApplication::primaryScreen();
    return main ? main->geometry().y() + main->geometry().height() : 0;
}

QList<ScratchpadWindowSystem::Screen> ScratchpadQtWindowSystem::screens() const
{
    QList<Screen> out;
    const qreal bottom = mainBottom();
    QList<QScreen *> all = QGuiApplication::screens();
    if (QScreen *main = QGuiApplication::primaryScreen(); main && all.removeOne(main))
        all.prepend(main);
    for (const QScreen *screen : std::as_const(all))
        out.append({ScratchpadPlacement::flip(QRectF(screen->geometry()), bottom), ScratchpadPlacement::flip(QRectF(screen->availableGeometry()), bottom)});
    return out;
}

QPointF ScratchpadQtWindowSystem::pointer() const
{
    return ScratchpadPlacement::flip(QPointF(QCursor::pos()), mainBottom());
}

qint32 ScratchpadQtWindowSystem::ownProcess() const
{
    return qint32(QCoreApplication::applicationPid());
}

bool ScratchpadQtWindowSystem::applicationActive() const
{
    return QApplication::activeWindow() != nullptr;
}

bool ScratchpadQtWindowSystem::ordinaryWindowShowing() const
{
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        const Qt::WindowType type = widget->windowType();
        // Compared for equality, not as a bit test: Qt::Tool and Qt::Popup contain the Qt::Window
        // bit and would otherwise count.
        if (type == Qt::Window || type == Qt::Dialog)
            return true;
    }
    return false;
}

void ScratchpadQtWindowSystem::orderFront(QWidget *panel)
{
    // The mark lives on the widget, so reshowing a panel does not configure it again, while a new
    // panel is configured before it appears.
    if (configure && !panel->property("qhScratchpadConfigured").toBool()) {
        configure(panel);
        panel->setProperty("qhScratchpadConfigured", true);
    }
    if (present) {
        present(panel);
        return;
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void ScratchpadQtWindowSystem::orderOut(QWidget *panel)
{
    panel->hide();
}

bool ScratchpadQtWindowSystem::isKey(const QWidget *panel) const
{
    return panel->isVisible() && panel->isActiveWindow();
}

} // namespace qh
