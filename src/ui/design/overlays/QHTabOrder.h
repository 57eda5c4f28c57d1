#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace qh {

// A list that keeps its rows across a change makes a new row later than the rows around it, and
// Qt puts a widget made later after every other in the window's Tab order. After the rows are
// laid out, this puts the controls Tab reaches inside `parts` (each part and what it holds) in
// the parts' order, where the first of them stood: Tab then walks the rows as they read.
// Main thread.
void followTabOrder(const QList<QWidget *> &parts);

// Whether the keyboard focus is on `widget` or inside it.
bool holdsFocus(const QWidget *widget);
// A control that makes way for another (Download for its download's progress, a step of a card
// for the next) hands the keyboard on before it is hidden: when the focus is on `leaving` or
// inside it, it moves to the first control in `successor` (itself or inside it, shown) that Tab
// reaches, so the keyboard and the screen reader land there rather than on whatever follows in
// the window. Answers whether it moved. Main thread.
bool handFocusOver(const QWidget *leaving, QWidget *successor);

} // namespace qh
