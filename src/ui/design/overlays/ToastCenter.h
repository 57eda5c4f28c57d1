#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHShadow.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QShortcut;

namespace qh {

class QHAnimator;
class QHButton;
class QHSpinner;

// The application's one toast at a time: a short message shown for a while in the main window's
// bottom-trailing corner. A new toast replaces the one on screen at once. Each toast is timed on
// the injected clock and removed only if it is still the one on screen when its time is up.
// Main thread only.
class ToastCenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastCenter)
public:
    struct UndoAction {
        QString title;                 // the button's label ("Undo", localised by the caller)
        std::function<void()> perform;
        bool takesCommandZ = false;    // Ctrl+Z presses the button while the toast is on screen
    };
    struct Toast {
        enum class Kind { success, error, info, progress };

        QUuid id = QUuid::createUuid();
        QString message;
        Kind kind = Kind::info;
        std::optional<UndoAction> undo;

        friend bool operator==(const Toast &a, const Toast &b) { return a.id == b.id; }
    };

    // The medium priority toasts are announced with.
    static constexpr int announcementPriority = 50;

    explicit ToastCenter(Clock &clock = SystemClock::monotonic(), QObject *parent = nullptr);
    ~ToastCenter() override;

    const std::optional<Toast> &current() const { return m_current; }

    // Shows the toast for `duration` (callers pass 3 s, or 5 or 8 s with an undo action).
    void show(Toast toast, Duration duration);
    // Takes the toast away and runs its undo action; nothing without one.
    void undo();

Q_SIGNALS:
    void currentChanged();
    // Each show asks for one announcement of its message to assistive technologies.
    void announcementRequested(const QString &message, int priority);

private:
    Clock &m_clock;
    std::optional<Toast> m_current;
    std::shared_ptr<void> m_hideTask;
};

// One toast's card: the kind's mark, the message (three lines at most) and the undo button, on
// a 300-point card drawn in the colour scheme opposite to the window's. It takes clicks only
// when it has an undo button. Assistive technologies see an alert named by the message.
class ToastView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastView)
public:
    static constexpr double cardWidth = 300;

    ToastView(ToastCenter::Toast toast, std::function<void()> onUndo, QWidget *parent = nullptr);

    const ToastCenter::Toast &toast() const { return m_toast; }
    QHButton *undoButton() const { return m_undoButton; }
    QHSpinner *spinner() const { return m_spinner; }
    // Where the message is drawn, in card coordinates.
    QRectF messageRect() const;
    int lineCount() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Pins the spinner and the undo button to the card's look, the window's swapped.
    void pinCardLook();
    double messageWidth() const;
    double rowHeight() const;
    QRectF markRect() const;

    ToastCenter::Toast m_toast;
    QHButton *m_undoButton = nullptr;
    QHSpinner *m_spinner = nullptr; // the progress mark
};

// Shows a toast centre's current toast over a window's content, 16 points inside its
// bottom-trailing corner, above the content's own children. A new toast rises into place while
// the old one rises further and fades; under reduce motion both only fade.
class ToastHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastHost)
public:
    ToastHost(ToastCenter *center, QWidget *content, const Clock &clock = SystemClock::monotonic());
    ~ToastHost() override;

    ToastView *view() const { return m_view; }
    QWidget *content() const { return m_content; }
    // The shown card's shadow, a sibling just under it.
    QHShadowBackdrop *shadow() const { return m_shadow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void place();

    QPointer<ToastCenter> m_center;
    QPointer<QWidget> m_content;
    const Clock &m_clock;
    QPointer<ToastView> m_view;
    QPointer<QHShadowBackdrop> m_shadow;
    QHAnimator *m_arrival;
    QShortcut *m_undoShortcut;
};

} // namespace qh
