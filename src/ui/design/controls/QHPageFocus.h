#pragma once

#include <Qt>

class QWidget;

namespace qh {

// A page that replaces another in the same place (a window's sidebar pages, the meetings routes)
// takes the keyboard focus the leaving page holds, so a keyboard or screen-reader user whose page
// changes lands on the new one instead of wherever Qt sends a hidden widget's focus. Called once
// `coming` is shown and before the leaving page hides: when the focus lies inside `container` but
// outside `coming` (and is not the container itself), it goes to `coming` itself when the page
// takes the focus (its own rule: a focus policy or a focus proxy), else to its first control that
// Tab reaches, else to the page, which the reader then names. Focus held elsewhere (the sidebar
// row that opened the page) and focus the page took as it showed stay. Main thread.
void handFocusToPage(QWidget *container, QWidget *coming);

// The keyboard focus as `widget`'s window holds it: the application's while the window is
// active, else the one the window gives back when it is active again (the user in another
// window while a download ends or a permission is granted).
QWidget *windowFocus(const QWidget *widget);
// Whether the keyboard focus of `widget`'s window is on `widget` or inside it.
bool holdsFocus(const QWidget *widget);
// A control that makes way for another (Download for its download's progress, a step of a card
// for the next) hands the keyboard on before it is hidden: when the focus is on `leaving` or
// inside it, it moves to the first control in `successor` (itself or inside it, shown) that Tab
// reaches, so the keyboard and the screen reader land there rather than on whatever follows in
// the window. `reason` is the one the successor is told: the keyboard's (Tab) keeps the focus
// ring on for a keyboard that pressed the leaving control. Answers whether it moved. Main thread.
bool handFocusOver(const QWidget *leaving, QWidget *successor, Qt::FocusReason reason = Qt::OtherFocusReason);
// The reason a control that takes the keyboard over from `focused` is told: the keyboard's (Tab)
// while `focused` wears the kit's focus ring (a button, an icon button, a chip or a banner's
// button the keyboard reached), so the ring goes on with the focus; otherwise one that shows
// none, as after a click.
Qt::FocusReason handOverReason(const QWidget *focused);
// A part that goes with nothing in its place (a block that empties) hands the keyboard to the
// next control Tab reaches after it, shown and outside it, when the focus is on it or inside it.
// Answers whether it moved. Main thread.
bool handFocusToNext(const QWidget *leaving);
// Return with the keyboard on a button inside `within` (tabbed to) presses that button, as a
// focused button does on this desktop, not the default beside it (a card's primary, a form's
// Save). A switch or a check box is left alone: Return there is the form's. Answers whether it
// pressed one. Main thread.
bool pressFocusedButton(const QWidget *within);

} // namespace qh
