#include "ui/design/overlays/QHTabOrder.h"

#include <QApplication>
#include <QHash>

namespace qh {

namespace {

bool reachedByTab(const QWidget *widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; }

} // namespace

void followTabOrder(const QList<QWidget *> &parts)
{
    QWidget *window = nullptr;
    QWidget *common = nullptr;
    QHash<const QWidget *, int> partIndex;
    for (int i = 0; i < parts.size(); ++i) {
        QWidget *part = parts[i];
        if (!part)
            continue;
        window = part->window();
        partIndex.insert(part, i);
        // The parts' nearest common ancestor: their controls' place is inside it.
        if (!common)
            common = part->parentWidget();
        while (common && !common->isAncestorOf(part))
            common = common->parentWidget();
    }
    if (!window || !common)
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
    if (order.isEmpty())
        return;
    // The place: after the control of the common ancestor that Tab reaches before the first of
    // them, else right after the ancestor itself (never outside it, which a reparenting of the
    // ancestor would leave behind).
    QWidget *before = first->previousInFocusChain();
    while (before != common && common->isAncestorOf(before) && (!reachedByTab(before) || order.contains(before)))
        before = before->previousInFocusChain();
    if (before != common && !common->isAncestorOf(before))
        before = common;
    if (before == common && !reachedByTab(common)) {
        // Qt orders only widgets that take Tab; a proxy would take the policy instead.
        if (!common->focusProxy()) {
            const Qt::FocusPolicy policy = common->focusPolicy();
            common->setFocusPolicy(Qt::TabFocus);
            QWidget::setTabOrder(common, order.first());
            common->setFocusPolicy(policy);
        }
    } else {
        QWidget::setTabOrder(before, order.first());
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace qh
