#include "ui/design/controls/QHPageFocus.h"

#include <QApplication>
#include <QWidget>

namespace qh {

namespace {

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

QWidget *landing(QWidget *page)
{
    if (page->focusPolicy() != Qt::NoFocus || page->focusProxy())
        return page;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && takesTab(w))
            return w;
    return page;
}

} // namespace

void handFocusToPage(QWidget *container, QWidget *coming)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !container || !coming || !coming->isVisible() || focus == container || !container->isAncestorOf(focus)
        || focus == coming || coming->isAncestorOf(focus))
        return;
    landing(coming)->setFocus(Qt::OtherFocusReason);
}

} // namespace qh
