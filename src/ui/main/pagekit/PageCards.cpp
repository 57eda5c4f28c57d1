/*
 * Turns each page card into a dialog of the centre and watches the centre's current dialog to
 * learn when that card has left. The closures share one record per card, matched by the dialog's
 * id.
 */
#include "ui/main/pagekit/PageCards.h"

#include "ui/design/overlays/QHDialogCenter.h"

#include <QPointer>
#include <QUuid>

#include <memory>

namespace qh {

std::function<void(PageCard)> showCardsInDialogCenter(QHDialogCenter *center)
{
    QPointer<QHDialogCenter> held = center;
    return [held](PageCard card) {
        if (!held)
            return;
        struct Shown {
            QUuid id;
            std::function<void()> onClosed;
            bool closed = false;
            QMetaObject::Connection watch;
        };
        auto shown = std::make_shared<Shown>();
        shown->onClosed = std::move(card.onClosed);
        QHDialogCenter::Dialog dialog;
        shown->id = dialog.id;
        const auto close = [held, shown] {
            // Only this card's own dialog is dismissed: a late or second close must not take down
            // the one that followed it.
            if (held && held->current() && held->current()->id == shown->id)
                held->dismiss();
        };
        auto build = std::move(card.build);
        dialog.style = QHDialogCenter::FormStyle{[build, close](QWidget *parent) { return build(parent, close); }, close};
        dialog.dismissal = QHDialogCenter::Dismissal::Cancellable;
        // The card has left once the centre, having shown it, shows something else.
        auto seen = std::make_shared<bool>(false);
        shown->watch = QObject::connect(held, &QHDialogCenter::currentChanged, held, [held, shown, seen] {
            const bool current = held->current() && held->current()->id == shown->id;
            if (current) {
                *seen = true;
                return;
            }
            // A card queued behind another hears changes before its own turn; `seen` is still
            // false then, so they don't count as its closing.
            if (*seen && !shown->closed) {
                // Set before the callback, so a change of dialog made inside onClosed can't run it
                // again.
                shown->closed = true;
                QObject::disconnect(shown->watch);
                if (shown->onClosed)
                    shown->onClosed();
            }
        });
        held->present(std::move(dialog));
        // Covers a card already current when present returns, whether or not the signal told of
        // it.
        if (held->current() && held->current()->id == shown->id)
            *seen = true;
    };
}

} // namespace qh
