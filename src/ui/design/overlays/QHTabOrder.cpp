#include "ui/design/overlays/QHTabOrder.h"

#include <QHash>

namespace qh {

namespace {

bool reachedByTab(const QWidget *widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; }

} // namespace

void followTabOrder(const QList<QWidget *> &parts)
{
    QWidget *window = nullptr;
    QHash<const QWidget *, int> partIndex;
    for (int i = 0; i < parts.size(); ++i) {
        if (!parts[i])
            continue;
        window = parts[i]->window();
        partIndex.insert(parts[i], i);
    }
    if (!window)
        return;
    // One walk round the window's chain sorts what Tab reaches into its part, keeping the order
    // each part's controls already have among themselves.
    QList<QList<QWidget *>> inPart(parts.size());
    QWidget *first = nullptr;
    for (QWidget *widget = window->nextInFocusChain(); widget && widget != window; widget = widget->nextInFocusChain()) {
        if (!reachedByTab(widget))
            continue;
        for (const QWidget *up = widget; up && up != window; up = up->parentWidget()) {
            if (const auto found = partIndex.constFind(up); found != partIndex.cend()) {
                inPart[*found] << widget;
                if (!first)
                    first = widget;
                break;
            }
        }
    }
    QList<QWidget *> order;
    for (const QList<QWidget *> &controls : std::as_const(inPart))
        order << controls;
    if (order.size() < 1)
        return;
    // The control before the first of them (outside the parts) holds the place.
    QWidget *before = first->previousInFocusChain();
    while (before != window && (!reachedByTab(before) || order.contains(before)))
        before = before->previousInFocusChain();
    if (before != window)
        QWidget::setTabOrder(before, order.first());
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace qh
