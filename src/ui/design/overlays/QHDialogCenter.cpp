/*
 * Keeps one current dialog and a first-in, first-out queue behind it, and decides what the cancel
 * and confirm gestures mean for it. Both gestures pick an action from the current dialog, copy its
 * callback, advance the queue through dismiss() and then run the copy. currentChanged tells
 * listeners whenever the current dialog is replaced or cleared.
 */
#include "ui/design/overlays/QHDialogCenter.h"

#include <algorithm>

namespace qh {

QHDialogCenter::QHDialogCenter(QObject *parent)
    : QObject(parent)
{
}

QHDialogCenter::~QHDialogCenter() = default;

QHDialogCenter::Dialog QHDialogCenter::Dialog::confirmation(QString title, QString message, QString cancelTitle,
                                                            QString actionTitle, Action::Role role, std::function<void()> perform)
{
    Dialog dialog;
    dialog.title = std::move(title);
    dialog.message = std::move(message);
    // The cancel action carries a callback that does nothing, so cancelling a confirmation just
    // closes it.
    dialog.actions = {Action{QUuid::createUuid(), std::move(cancelTitle), Action::Role::Cancel, true, [] {}},
                      Action{QUuid::createUuid(), std::move(actionTitle), role, true, std::move(perform)}};
    return dialog;
}

bool QHDialogCenter::holds(const QUuid &id) const
{
    if (m_current && m_current->id == id)
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const Dialog &dialog) { return dialog.id == id; });
}

void QHDialogCenter::present(Dialog dialog)
{
    if (m_current) {
        // The current dialog is unchanged, so no signal is sent.
        m_queue.append(std::move(dialog));
        return;
    }
    m_current = std::move(dialog);
    Q_EMIT currentChanged();
}

void QHDialogCenter::dismiss()
{
    // Going from one dialog straight to the next sends a single signal, with no empty state in
    // between; with nothing shown, none is sent.
    if (!m_queue.isEmpty())
        m_current = m_queue.takeFirst();
    else if (m_current)
        m_current.reset();
    else
        return;
    Q_EMIT currentChanged();
}

const QHDialogCenter::Action *QHDialogCenter::cancelAction(const Dialog &dialog)
{
    for (const Action &action : dialog.actions) {
        if (action.role == Action::Role::Cancel)
            return &action;
    }
    // A lone destructive button is no way out: cancelling such a dialog must not delete.
    if (dialog.actions.size() == 1 && dialog.actions.first().role != Action::Role::Destructive)
        return &dialog.actions.first();
    return nullptr;
}

const QHDialogCenter::Action *QHDialogCenter::defaultAction(const Dialog &dialog)
{
    // Searched from the end: with Cancel, Primary and an enabled Destructive, the Destructive one
    // is picked.
    for (auto it = dialog.actions.crbegin(); it != dialog.actions.crend(); ++it) {
        if (it->isEnabled && it->role != Action::Role::Cancel)
            return &*it;
    }
    return nullptr;
}

void QHDialogCenter::cancel()
{
    if (!m_current || m_current->dismissal == Dismissal::Explicit)
        return;
    if (const auto *form = std::get_if<FormStyle>(&m_current->style)) {
        // The form decides whether to close; copy the callback since it may present or dismiss.
        const std::function<void()> requestClose = form->requestClose;
        if (requestClose)
            requestClose();
        return;
    }
    const Action *picked = cancelAction(*m_current);
    // The callback is copied because picked points into m_current, which dismiss() replaces.
    // onCancel is used only when no action was found, not when the action's callback is empty.
    const std::function<void()> callback = picked ? picked->perform : m_current->onCancel;
    dismiss();
    if (callback)
        callback();
}

void QHDialogCenter::performDefaultAction()
{
    if (!m_current)
        return;
    // Without an enabled action other than a cancel, the dialog stays open.
    const Action *picked = defaultAction(*m_current);
    if (!picked)
        return;
    const std::function<void()> perform = picked->perform;
    dismiss();
    if (perform)
        perform();
}

} // namespace qh

#include "moc_QHDialogCenter.cpp"
