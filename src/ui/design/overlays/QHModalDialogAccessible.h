#pragma once

#include <QAccessibleWidget>

namespace qh {

// A card that holds the reader until it is answered (a dialog card, a tour's step): a modal
// dialog to assistive technology, named as the widget is.
class QHModalDialogAccessible final : public QAccessibleWidget {
public:
    explicit QHModalDialogAccessible(QWidget *card)
        : QAccessibleWidget(card, QAccessible::Dialog)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

} // namespace qh
