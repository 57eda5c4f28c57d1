/*
 * Moves keyboard focus within a window when the part that holds it is about to go, and presses the
 * button that has it. The moving functions first ask where the window's focus lies and do nothing
 * unless it is inside the part that goes. They then look for a shown, enabled widget that Tab
 * reaches, so call them while the leaving part still holds the focus and the coming one is
 * visible.
 */
#include "ui/design/controls/QHPageFocus.h"

#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHIconButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

namespace qh {

namespace {

bool reachedByTab(const QWidget *widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; }

bool takesTab(const QWidget *w)
{
    // A widget with a focus proxy is passed over, because focus set on it lands on the proxy,
    // which may lie outside the part being searched.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

QWidget *landing(QWidget *page)
{
    if (page->focusPolicy() != Qt::NoFocus || page->focusProxy())
        return page;
    // The focus chain is a ring through the whole window, so widgets outside the page are skipped
    // and coming back to the page ends the search.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && takesTab(w))
            return w;
    // `setFocus` works here even without a focus policy, which limits how the user can give focus
    // and not what code can do.
    return page;
}

} // namespace

QWidget *windowFocus(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return widget->isActiveWindow() ? QApplication::focusWidget() : widget->window()->focusWidget();
}

bool holdsFocus(const QWidget *widget)
{
    const QWidget *focused = windowFocus(widget);
    return widget && focused && (focused == widget || widget->isAncestorOf(focused));
}

Qt::FocusReason handOverReason(const QWidget *focused)
{
    // Stays false for a null `focused` and for types not tested below.
    bool ring = false;
    if (const auto *button = qobject_cast<const QHButton *>(focused))
        ring = button->showsFocusRing();
    else if (const auto *icon = qobject_cast<const QHIconButton *>(focused))
        ring = icon->showsFocusRing();
    else if (const auto *chip = qobject_cast<const QHChip *>(focused))
        ring = chip->showsFocusRing();
    else if (const auto *banner = qobject_cast<const QHBannerButton *>(focused))
        ring = banner->showsFocusRing();
    return ring ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

bool handFocusOver(const QWidget *leaving, QWidget *successor, Qt::FocusReason reason)
{
    if (!successor || !holdsFocus(leaving))
        return false;
    QList<QWidget *> candidates{successor};
    // Children come in object tree order, which can differ from the Tab order.
    candidates << successor->findChildren<QWidget *>();
    for (QWidget *candidate : std::as_const(candidates)) {
        if (reachedByTab(candidate) && candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(reason);
            return true;
        }
    }
    return false;
}

bool handFocusToNext(const QWidget *leaving)
{
    if (!holdsFocus(leaving))
        return false;
    // The walk starts at the focused widget, not at `leaving`. With a chain A, B, C, D, where
    // `leaving` holds B and C and B has the focus, C is skipped and D takes it.
    QWidget *from = windowFocus(leaving);
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w != leaving && !leaving->isAncestorOf(w) && takesTab(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void handFocusToPage(QWidget *container, QWidget *coming)
{
    // The window's own holder, also while the user is in another window: the window gives it
    // back when it is active again, and it must not be left on the page that went.
    QWidget *focus = windowFocus(container);
    if (!focus || !container || !coming || !coming->isVisible() || focus == container || !container->isAncestorOf(focus)
        || focus == coming || coming->isAncestorOf(focus))
        return;
    landing(coming)->setFocus(Qt::OtherFocusReason);
}

bool pressFocusedButton(const QWidget *within)
{
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (!within || !focused || !within->isAncestorOf(focused) || !focused->isEnabled() || focused->isCheckable())
        return false;
    focused->click();
    return true;
}

} // namespace qh
