#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace qh {

// A tooltip's text and the label of the control's keyboard shortcut, drawn as a keycap.
struct TooltipContent {
    QString text;
    std::optional<QString> shortcut;

    friend bool operator==(const TooltipContent &, const TooltipContent &) = default;
};

enum class TooltipDelay { standard, immediate };
// `header` is compact with regular-weight text and sits below its control; `standard` has
// semibold text and sits above.
enum class TooltipStyle { standard, header };

// What shows the tooltips of controls. The tooltip window is an overlay, drawn above the
// controls, so they reach it only through this; `TooltipPresenter` is the one there is.
class TooltipPort : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipPort)
public:
    explicit TooltipPort(QObject *parent = nullptr) : QObject(parent) {}

    // The design environment's presenter (defined with it).
    static TooltipPort &shared();

    virtual void show(QWidget *anchor, const TooltipContent &content, TooltipDelay delay, TooltipStyle style) = 0;
    virtual void hide(QWidget *anchor, TooltipDelay delay) = 0;
    virtual void hideImmediately(QWidget *anchor) = 0;
    virtual void anchorViewDetached(QWidget *view) = 0;
};

// A tooltip is its control's description for assistive technology, unless it only says the
// control's name again (an icon button's "Close"): a reader would hear it twice. Set the name
// first.
void qhDescribeByTooltip(QWidget *control, const QString &tooltip);

// Attaches a presenter tooltip to a control: the pointer entering shows it, leaving hides it,
// the control hiding or going takes it away at once. The text is also the control's
// accessible description (qhDescribeByTooltip). An empty text attaches nothing, and content
// emptied later shows nothing until it has a text again.
class TooltipModifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipModifier)
public:
    static TooltipModifier *attach(QWidget *control, TooltipContent content, TooltipDelay delay = TooltipDelay::standard,
                                   TooltipStyle style = TooltipStyle::standard, TooltipPort *presenter = nullptr);

    const TooltipContent &content() const { return m_content; }
    TooltipDelay delay() const { return m_delay; }
    // New content for the next showing, and the control's accessible description with it.
    void setContent(TooltipContent content);
    // The control's modifier, if one is attached.
    static TooltipModifier *of(QWidget *control);
    // Attaches one, or gives the attached one the new content: for tooltips that follow a state.
    static TooltipModifier *set(QWidget *control, TooltipContent content, TooltipDelay delay = TooltipDelay::standard,
                                TooltipStyle style = TooltipStyle::standard);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TooltipModifier(QWidget *control, TooltipContent content, TooltipDelay delay, TooltipStyle style,
                    TooltipPort *presenter);
    void describe();

    QPointer<QWidget> m_control;
    TooltipContent m_content;
    TooltipDelay m_delay;
    TooltipStyle m_style;
    QPointer<TooltipPort> m_presenter;
};

} // namespace qh
