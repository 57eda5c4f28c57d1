#include "ui/meetings/people/MeetingMentionButton.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/people/MeetingMentionInteraction.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>

namespace qh {

namespace {

class MentionButtonAccessible final : public QAccessibleWidget {
public:
    explicit MentionButtonAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        if (t == QAccessible::Description || t == QAccessible::Help)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = s.invisible || button()->isContinuation();
        return s;
    }
    QStringList actionNames() const override { return button()->canPress() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            button()->accessibilityPress();
    }

private:
    MeetingMentionButton *button() const { return static_cast<MeetingMentionButton *>(widget()); }
};

// Lets a focus frame stand above the widgets (a child of the window, or of the scroll area's
// viewport, that holds the button) rather than beneath its button, with room for the ring.
class RingFrameStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override
    {
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        if (hint == SH_FocusFrame_Mask)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return MentionRingWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    static constexpr int MentionRingWidth = 2;
};

QStyle *ringFrameStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new RingFrameStyle;
        style->setParent(qApp);
    }
    return style;
}

// The kit's 2-point ring round the mention's rounded rect (radius 3), all of it outside the
// mention. It follows the button as its text moves, scrolls or wraps, and takes no input.
class MentionFocusRing final : public QFocusFrame {
public:
    explicit MentionFocusRing(QWidget *button) : QFocusFrame(button)
    {
        setStyle(ringFrameStyle());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("mentionFocusRing"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double half = RingFrameStyle::MentionRingWidth / 2.0;
        const QWidget *button = widget() ? widget() : this;
        painter.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                                                      MeetingMentionButton::focusRingRadius + half),
                           QPen(QHColor::ring.resolve(QHDrawContext::of(button).appearance), RingFrameStyle::MentionRingWidth));
    }
};

void registerAccessible()
{
    static const bool once = [] {
        registerControlAccessible("qh::MeetingMentionButton",
                                  [](QObject *o) -> QAccessibleInterface * { return new MentionButtonAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    (void)once;
}

} // namespace

MeetingMentionButton::MeetingMentionButton(QWidget *parent) : QWidget(parent)
{
    registerAccessible();
    setFocusPolicy(Qt::StrongFocus);
    QHPointerModifier::attach(this);
    setAttribute(Qt::WA_NoSystemBackground);
}

MeetingMentionButton::~MeetingMentionButton()
{
    // The ring stands in the window, not in the button.
    delete m_ring;
}

void MeetingMentionButton::syncFocusRing()
{
    if (showsFocusRing()) {
        if (!m_ring)
            m_ring = new MentionFocusRing(this);
        static_cast<QFocusFrame *>(m_ring.data())->setWidget(this);
        m_ring->update();
    } else if (m_ring) {
        static_cast<QFocusFrame *>(m_ring.data())->setWidget(nullptr);
        m_ring->hide();
    }
}

void MeetingMentionButton::setLabel(const QString &label)
{
    // The text around the mention is laid out again with new words: its own name is told to a
    // reader only when it changes.
    if (accessibleName() != label)
        setAccessibleName(label);
}

void MeetingMentionButton::setHint(const QString &hint)
{
    // Given again with every layout of the text around it, as the label is.
    if (accessibleDescription() != hint)
        setAccessibleDescription(hint);
}

void MeetingMentionButton::setContinuation(bool continuation)
{
    m_continuation = continuation;
    setFocusPolicy(continuation ? Qt::NoFocus : Qt::StrongFocus);
    syncFocusRing();
}

void MeetingMentionButton::setInteraction(MeetingMentionInteraction *interaction)
{
    m_interaction = interaction;
    if (interaction)
        interaction->setAnchor(this);
}

void MeetingMentionButton::openPicker()
{
    if (m_interaction)
        m_interaction->pin(MeetingMentionInteraction::Panel::picker);
}

bool MeetingMentionButton::accessibilityPress()
{
    if (!isEnabled() || !m_interaction)
        return false;
    openPicker();
    return true;
}

void MeetingMentionButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void MeetingMentionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setKeyboard(false);
        openPicker();
    }
    event->accept();
}

void MeetingMentionButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        setKeyboard(true);
        openPicker();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingMentionButton::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    syncFocusRing();
}

void MeetingMentionButton::focusInEvent(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_keyboard = true;
        break;
    case Qt::MouseFocusReason:
        m_keyboard = false;
        break;
    default:
        // Handed back (a closed panel, the window coming forward again, a view giving the focus
        // back): the ring is what it was when the focus left.
        break;
    }
    QWidget::focusInEvent(event);
    syncFocusRing();
}

void MeetingMentionButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    syncFocusRing();
}

void MeetingMentionButton::paintEvent(QPaintEvent *)
{
    // Nothing: the mention's own text shows through, and the ring is a frame of its own.
}

} // namespace qh

#include "moc_MeetingMentionButton.cpp"
