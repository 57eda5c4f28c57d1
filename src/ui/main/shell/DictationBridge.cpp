#include "ui/main/shell/DictationBridge.h"

#include "ui/design/overlays/QHDialogCenter.h"

#include <QCoreApplication>

namespace qh {

MainWindowDictationBridge::MainWindowDictationBridge(MainWindowDictation &dictation, QHDialogCenter &dialogs, QObject *parent)
    : QObject(parent), m_dictation(&dictation), m_dialogs(&dialogs)
{
    connect(&dictation, &MainWindowDictation::activeAlertChanged, this, [this] {
        if (m_dictation)
            showAlert(m_dictation->activeAlert());
    });
}

void MainWindowDictationBridge::windowAppeared()
{
    if (!m_dictation)
        return;
    m_dictation->windowAppeared();
    showAlert(m_dictation->activeAlert());
}

void MainWindowDictationBridge::showAlert(const std::optional<MainWindowDictation::Alert> &alert)
{
    if (!alert || !m_dialogs)
        return;
    // The same alert raised again (a second key press without a model) while its dialog is still
    // up, on screen or queued, is the one dialog; a second copy would have to be dismissed again.
    if (m_presented == alert && m_dialogs->holds(m_presentedDialog))
        return;
    QPointer<MainWindowDictation> dictation = m_dictation;
    const auto clear = [dictation] {
        if (dictation)
            dictation->clearActiveAlert();
    };
    QHDialogCenter::Dialog dialog;
    dialog.title = alert->title;
    dialog.message = alert->message;
    QHDialogCenter::Action ok;
    ok.title = QCoreApplication::translate("MainWindow", "OK");
    ok.role = QHDialogCenter::Action::Role::Primary;
    ok.perform = clear;
    dialog.actions = {ok};
    dialog.dismissal = QHDialogCenter::Dismissal::Cancellable;
    // Escape or a click on the scrim clears the alert too; a kept alert would silence the same
    // error when it is raised again.
    dialog.onCancel = clear;
    m_presented = alert;
    m_presentedDialog = dialog.id;
    m_dialogs->present(std::move(dialog));
}

} // namespace qh

#include "moc_DictationBridge.cpp"
