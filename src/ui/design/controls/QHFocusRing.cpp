#include "ui/design/controls/QHFocusRing.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

namespace qh {

namespace {
QHFocusRing *ringOf(const QWidget *control)
{
    return control ? control->findChild<QHFocusRing *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
} // namespace

QHFocusRing::QHFocusRing(QWidget *control) : QObject(control)
{
    control->installEventFilter(this);
}

void QHFocusRing::attach(QWidget *control)
{
    if (control && !ringOf(control))
        new QHFocusRing(control);
}

bool QHFocusRing::shows(const QWidget *control)
{
    const QHFocusRing *ring = ringOf(control);
    return ring && ring->m_keyboard && control->hasFocus();
}

void QHFocusRing::paint(QPainter &painter, const QWidget *control, const QPainterPath &shape)
{
    if (!shows(control))
        return;
    painter.save();
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(shape, QPen(QHColor::ring.resolve(QHDrawContext::of(control).appearance), 2));
    painter.restore();
}

bool QHFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // The window or a closed menu handing the focus back keeps what the ring was.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (!qhFocusLeavesForAWhile(reason))
            m_keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        static_cast<QWidget *>(watched)->update();
    } else if (event->type() == QEvent::FocusOut) {
        // A menu or another window taking the keyboard for a while leaves the ring to come back
        // with it; any other leave ends it.
        if (!qhFocusLeavesForAWhile(static_cast<QFocusEvent *>(event)->reason()))
            m_keyboard = false;
        static_cast<QWidget *>(watched)->update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_QHFocusRing.cpp"
