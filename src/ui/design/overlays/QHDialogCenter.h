#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

class QWidget;

namespace qh {

// The in-window dialog queue of one window: at most one dialog on screen, the others waiting in
// the order they were presented. The dialog layer draws `current()` and turns the user's
// gestures into cancel(), performDefaultAction() and, for buttons, dismiss() followed by the
// action. Every path that runs a callback dismisses first, so the callback already sees the next
// dialog (or none). Main thread only; waiting dialogs are dropped without callbacks when the
// centre goes.
class QHDialogCenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHDialogCenter)
public:
    // Builds a view of the caller's inside the given parent (the card or the layer).
    using ViewBuilder = std::function<QWidget *(QWidget *parent)>;

    struct Action {
        enum class Role { Cancel, Primary, Destructive, Secondary, Outline };

        QUuid id = QUuid::createUuid();
        QString title;
        Role role = Role::Primary;
        bool isEnabled = true;
        std::function<void()> perform;
    };

    // The caller's view is the whole dialog; a cancel asks it to close (requestClose) and the
    // form calls dismiss() itself when it agrees.
    struct FormStyle {
        ViewBuilder content;
        std::function<void()> requestClose;
    };
    struct HeroStyle {
        ViewBuilder art;
    };
    struct StandardStyle {};
    using Style = std::variant<FormStyle, HeroStyle, StandardStyle>;

    enum class Dismissal {
        Cancellable, // Escape, a click on the scrim and the standard card's close button cancel
        Explicit,    // only the buttons, Return or the presenting code end it
    };

    struct Dialog {
        QUuid id = QUuid::createUuid();
        QString title;
        std::optional<QString> message;
        QList<Action> actions;
        ViewBuilder content;             // shown between header and buttons of a standard card
        std::optional<double> width;     // absent: the card's own default
        bool showsCloseButton = false;
        Style style = StandardStyle{};
        Dismissal dismissal = Dismissal::Cancellable;
        std::function<void()> onCancel;  // run when a cancel finds no action to run

        // A question with two buttons: the cancel button titled `cancelTitle`, and the action.
        static Dialog confirmation(QString title, QString message, QString cancelTitle, QString actionTitle, Action::Role role,
                                   std::function<void()> perform);

        bool isForm() const { return std::holds_alternative<FormStyle>(style); }
        bool isHero() const { return std::holds_alternative<HeroStyle>(style); }
    };

    explicit QHDialogCenter(QObject *parent = nullptr);
    ~QHDialogCenter() override;

    const std::optional<Dialog> &current() const { return m_current; }
    int queuedCount() const { return int(m_queue.size()); }
    // Whether the dialog with this id is on screen or waiting.
    bool holds(const QUuid &id) const;

    // Shows the dialog, or queues it behind the current one (a dialog presented twice shows twice).
    void present(Dialog dialog);
    // Ends the current dialog without any callback; the oldest waiting one takes its place.
    void dismiss();
    // The user's cancel gesture.
    void cancel();
    // The user's confirm gesture (Return).
    void performDefaultAction();

    // The action Return runs: the last enabled action that is not a cancel, whatever its look (a
    // confirmation's Delete too: the dialog is the question, Return its answer).
    static const Action *defaultAction(const Dialog &dialog);
    // The action a cancel runs: the first of role Cancel, else the only action unless it is
    // destructive, else none (the dialog's onCancel runs instead).
    static const Action *cancelAction(const Dialog &dialog);

Q_SIGNALS:
    void currentChanged();

private:
    std::optional<Dialog> m_current;
    QList<Dialog> m_queue;
};

} // namespace qh
