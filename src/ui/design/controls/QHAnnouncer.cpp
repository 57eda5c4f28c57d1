#include "QHAnnouncer.h"

#include "QHButton.h"

#include <QAccessibleWidget>
#include <QEvent>

namespace qh {

QHAnnouncer::QHAnnouncer(QWidget *parent)
    : QWidget(parent)
{
    registerControlAccessible("qh::QHAnnouncer", [](QObject *o) -> QAccessibleInterface * {
        return new QAccessibleWidget(static_cast<QWidget *>(o), QAccessible::Notification);
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    // Hidden until the first announcement, so that showing the owner says nothing.
    hide();
}

void QHAnnouncer::announce(const QString &text)
{
    if (text.isEmpty())
        return;
    // Hidden and shown again: the notification's "showing" turns on once for each announcement,
    // the same text too. It stays shown, so a reader that looks at it later finds the last one.
    hide();
    setAccessibleName(text);
    show();
}

bool QHAnnouncer::event(QEvent *event)
{
    // Hidden with its window, it stays hidden: a window shown again (from the tray, a card that
    // comes back) must not say its last announcement again.
    if (event->type() == QEvent::Hide && !isHidden())
        hide();
    return QWidget::event(event);
}

QHAnnouncer *QHAnnouncer::of(QWidget *owner)
{
    if (auto *existing = owner->findChild<QHAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new QHAnnouncer(owner);
}

} // namespace qh

#include "moc_QHAnnouncer.cpp"
