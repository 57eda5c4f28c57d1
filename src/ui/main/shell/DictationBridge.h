#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

class QHDialogCenter;

// What the main window needs of dictation: the work to do when it appears (refresh readiness,
// warm the chosen model, seed the Dictionary once) and the controller's current alert.
class MainWindowDictation : public QObject {
    Q_OBJECT
public:
    struct Alert {
        QString title;
        QString message;
        bool operator==(const Alert &) const = default;
    };
    using QObject::QObject;
    virtual void windowAppeared() = 0;
    virtual std::optional<Alert> activeAlert() const = 0;
    virtual void clearActiveAlert() = 0;
Q_SIGNALS:
    void activeAlertChanged();
};

// Shows the dictation controller's alerts as dialogs of the window (queued one behind the other)
// and runs the appearance work each time the window appears. "OK" clears the alert; so does
// closing the dialog any other way, so that the same alert raised again shows again. The window's
// dialogs outlive a hidden window, so an alert whose dialog is still up is not shown twice when
// the window appears again. Main thread.
class MainWindowDictationBridge : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowDictationBridge)
public:
    MainWindowDictationBridge(MainWindowDictation &dictation, QHDialogCenter &dialogs, QObject *parent = nullptr);
    // The window came on screen: the appearance work, then the alert already published.
    void windowAppeared();
    void showAlert(const std::optional<MainWindowDictation::Alert> &alert);

private:
    QPointer<MainWindowDictation> m_dictation;
    QPointer<QHDialogCenter> m_dialogs;
    // The last alert handed to the dialogs, and its dialog.
    std::optional<MainWindowDictation::Alert> m_presented;
    QUuid m_presentedDialog;
};

} // namespace qh
