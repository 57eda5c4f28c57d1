#pragma once

#include <QLayout>
#include <QWidget>

namespace qh {

// A new widget's layout, set without asking for a layout pass. A layout made on its widget
// (`new QHBoxLayout(widget)`) posts the widget a layout request at once, and Qt compares each
// request posted to a widget that already has an event waiting (every new widget has its polish
// request) with its whole queue of posted events: a view that makes many rows before the event
// loop turns would pay for every layout the square of the widgets made. Made apart and
// invalidated while it has no widget, the layout asks for nothing; the widget's layout is
// activated as the widget is shown, as any other.
template <typename Layout>
Layout *qhNewLayout(QWidget *owner)
{
    auto *layout = new Layout;
    layout->invalidate();
    owner->setLayout(layout);
    return layout;
}

} // namespace qh
