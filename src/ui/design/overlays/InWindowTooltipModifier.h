#pragma once

#include "core/Clock.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QGraphicsOpacityEffect;

namespace qh {

class QHAnimator;

// A tooltip drawn inside the control's own window, for windows whose controls must not open
// windows of their own: the bubble hangs 5 points below the control with its trailing edge on
// the control's, takes no clicks and fades in and out. The pointer resting 0.5 s shows it
// (`immediate`: at once); leaving hides it after 0.2 s; a click hides it at once until the
// pointer has left and come back. The text is also the control's accessible description.
class InWindowTooltipModifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InWindowTooltipModifier)
public:
    static constexpr Duration showWait = std::chrono::milliseconds(500);
    static constexpr Duration hideWait = std::chrono::milliseconds(200);
    static constexpr int gap = 5;

    static InWindowTooltipModifier *attach(QWidget *control, const QString &text, TooltipDelay delay = TooltipDelay::standard,
                                           Clock &clock = SystemClock::monotonic());
    ~InWindowTooltipModifier() override;

    // The control's modifier, if one is attached.
    static InWindowTooltipModifier *of(QWidget *control);

    const QString &text() const { return m_text; }
    // The text of the next showing (one on screen keeps its own), and the accessible description.
    void setText(const QString &text);

    bool isShown() const { return m_shown; }
    // The bubble while it is on screen or fading out; none otherwise.
    TooltipBubble *bubble() const { return m_bubble; }
    double opacity() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InWindowTooltipModifier(QWidget *control, const QString &text, TooltipDelay delay, Clock &clock);
    void hoverChanged(bool entered);
    void setShown(bool shown, bool animated);
    void place();

    QPointer<QWidget> m_control;
    QString m_text;
    TooltipDelay m_delay;
    Clock &m_clock;
    std::shared_ptr<void> m_pending;
    bool m_shown = false;
    QPointer<TooltipBubble> m_bubble;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QHAnimator *m_fade = nullptr;
};

} // namespace qh
