#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "ui/design/controls/QHPageFocus.h" // holdsFocus, handFocusOver, which rows use with it

namespace qh {

// A list that keeps its rows across a change makes a new row later than the rows around it, and
// Qt puts a widget made later after every other in the window's Tab order. After the rows are
// laid out, this puts the controls Tab reaches inside `parts` (each part and what it holds) in
// the parts' order, where the first of them stood: Tab then walks the rows as they read.
// Main thread.
void followTabOrder(const QList<QWidget *> &parts);


} // namespace qh
