#include "ui/meetings/people/MeetingMentionButton.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/people/MeetingMentionInteraction.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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

void MeetingMentionButton::setLabel(const QString &label)
{
    setAccessibleName(label);
}

void MeetingMentionButton::setHint(const QString &hint)
{
    setAccessibleDescription(hint);
}

void MeetingMentionButton::setContinuation(bool continuation)
{
    m_continuation = continuation;
    setFocusPolicy(continuation ? Qt::NoFocus : Qt::StrongFocus);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openPicker();
    event->accept();
}

void MeetingMentionButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openPicker();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingMentionButton::focusInEvent(QFocusEvent *event)
{
    m_showsFocusRing = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                       event->reason() == Qt::PopupFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void MeetingMentionButton::focusOutEvent(QFocusEvent *event)
{
    m_showsFocusRing = false;
    update();
    QWidget::focusOutEvent(event);
}

void MeetingMentionButton::paintEvent(QPaintEvent *)
{
    // The mention's own text shows through; only the keyboard focus ring is drawn.
    if (!m_showsFocusRing || !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QHColor::neutral500.resolve(QHDrawContext::of(this).appearance), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), focusRingRadius));
}

} // namespace qh

#include "moc_MeetingMentionButton.cpp"
