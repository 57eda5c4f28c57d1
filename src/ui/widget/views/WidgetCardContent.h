#pragma once

#include "core/Clock.h"
#include "shell/DictationState.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

// The design-system icon drawn for a notice's symbol name.
QHIconName widgetNoticeIcon(const QString &symbol);

// The lines a card draws of `text` wrapped to `width`: at most `maxLines`, the last one cut with
// "…" when the text goes on.
QStringList widgetCardLines(const QString &text, const QFont &font, double width, int maxLines);

// A card's action button: the label on a rounded fill (8 px corners, 32 high, 10 px sides) that
// brightens when hovered and pressed; once confirmed the title cross-fades into a check (0.15 s).
// Not a kit control: its title cross-fades into a check once confirmed, on the widget's dark card.
class WidgetCardActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WidgetCardActionButton(const QString &title, QWidget *parent = nullptr);
    // A new title (the same notice updated): the button keeps its hover, press and confirmation.
    void setTitle(const QString &title);
    void setConfirmed(bool confirmed);
    bool isConfirmed() const { return m_confirmed; }
    QSize sizeHint() const override;
    // The fill's white opacity as drawn now: 0.08 at rest, 0.12 hovered, 0.16 pressed, fading
    // between them (0.12 s for the pointer, 0.08 s for a press).
    double fillOpacity() const;
    // The title's cross-fade into the check once the button is confirmed: ease-out, 0.15 s.
    static const QHAnimation &confirmationMotion();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;

private:
    bool m_confirmed = false;
    QHAnimator *m_confirmation; // 0 title … 1 check
    QHAnimator *m_hover;
    QHAnimator *m_press;
};

// The notice card's content: the condensed one-line card or the standard card with its header,
// text column, close button and action row; a countdown line under a condensed card.
class WidgetCardContent : public QWidget {
    Q_OBJECT
public:
    enum class ConfirmedAction { primary, secondary };

    explicit WidgetCardContent(Clock &clock, QWidget *parent = nullptr);

    void setNotification(const WidgetNotification &notification);
    void setTimeline(const std::optional<NoticeTimeline> &timeline);
    // Offers the microphone chooser in place of the second button; `open` shows the menu at a
    // global point. None: the card has no microphone list to offer.
    void setMicrophoneMenu(std::function<void(const QPoint &)> open);

    const WidgetNotification &notification() const { return m_notification; }
    std::optional<ConfirmedAction> confirmed() const { return m_confirmed; }
    WidgetCardActionButton *primaryButton() const { return m_primary; }
    WidgetCardActionButton *secondaryButton() const { return m_secondary; }
    WidgetCardActionButton *microphoneButton() const { return m_microphone; }
    QAbstractButton *closeButton() const { return m_close; }
    QSize sizeHint() const override { return m_notification.cardSize(); }
    // Whether the countdown line is being redrawn: only while it moves on a card on screen.
    bool isCountingDown() const { return m_progressFrames.isActive(); }

    std::function<void()> onAction;
    std::function<void()> onSecondaryAction;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void updateProgressFrames();
    void primaryTapped();
    void secondaryTapped();
    void applyConfirmation();

    Clock &m_clock;
    WidgetNotification m_notification;
    std::optional<NoticeTimeline> m_timeline;
    std::function<void(const QPoint &)> m_openMicrophoneMenu;
    std::optional<ConfirmedAction> m_confirmed;
    QPointer<WidgetCardActionButton> m_primary;
    QPointer<WidgetCardActionButton> m_secondary;
    QPointer<WidgetCardActionButton> m_microphone;
    QPointer<QAbstractButton> m_close;
    QTimer m_progressFrames;
};

} // namespace qh
