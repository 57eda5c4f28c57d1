/*
 * Listens to the whole application for top-level widgets that the program itself hides, and once
 * the event loop runs again shrinks their backing stores to nothing.
 */
#include "ui/design/overlays/HiddenWindowBuffers.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qh {

HiddenWindowBuffers::HiddenWindowBuffers(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

HiddenWindowBuffers::~HiddenWindowBuffers() = default;

void HiddenWindowBuffers::release(QWidget *window)
{
    if (!window || !window->isWindow() || window->isVisible())
        return;
    QBackingStore *store = window->backingStore();
    if (!store || store->size().isEmpty())
        return;
    // An empty size frees the image; the repaint of the next show sizes it to the window again.
    store->resize(QSize(0, 0));
}

bool HiddenWindowBuffers::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow()) {
        // Queued, so the store is left alone while the hide is still being handled; release looks
        // at the visibility afresh when it runs. A window destroyed in between leaves the QPointer
        // null, which release ignores.
        QMetaObject::invokeMethod(
            this, [window = QPointer<QWidget>(static_cast<QWidget *>(watched))] { release(window); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh
