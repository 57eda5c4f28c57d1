#include "ui/design/QHSegmentedControl.h"

#include "ui/design/Animator.h"
#include "ui/design/QHColorFade.h"
#include "ui/design/Hover.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHShapeTokens.h"
#include "ui/design/QHTextLayout.h"
#include "ui/design/QHTextStyle.h"

#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double trackInset = 2;
constexpr double labelInset = 14;
constexpr double segmentHeight = 30;

// bodyMedium is Figtree 15/550/20.
const QHTextStyle &titleStyle()
{
    return QHTextStyle::bodyMedium;
}

class QHSegmentAccessible : public QHButtonAccessible {
public:
    explicit QHSegmentAccessible(QWidget *w) : QHButtonAccessible(w, QAccessible::RadioButton) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        const bool selected = static_cast<QHSegmentButton *>(widget())->isSelected();
        s.checkable = true;
        s.checked = selected;
        s.selectable = true;
        s.selected = selected;
        return s;
    }
};

} // namespace

QHSegmentButton::QHSegmentButton(QHSegmented *control, QHSegment segment)
    : QAbstractButton(control)
    , m_control(control)
    , m_segment(std::move(segment))
{
    setText(m_segment.title);
    setFocusPolicy(Qt::NoFocus);
    QHPointerModifier::attach(this);
    m_color = new QHColorFade(this, labelColor());
    auto *hover = new QHHoverTracker(this, QHHoverMotion::Spring150);
    hover->setPerform([this](bool entered) { m_control->setHovered(m_segment.value, entered); });
    connect(this, &QAbstractButton::clicked, m_control, [this] { m_control->setSelection(m_segment.value); });
}

bool QHSegmentButton::isSelected() const
{
    return m_control->selection() == m_segment.value;
}

bool QHSegmentButton::isHovered() const
{
    return m_control->hovered() == m_segment.value;
}

const QHColorValue &QHSegmentButton::labelColor() const
{
    if (isSelected())
        return QHColor::foreground;
    return isHovered() ? QHColor::neutral600 : QHColor::neutral500;
}

QColor QHSegmentButton::displayedColor(QHAppearance appearance) const
{
    return m_color->displayed(appearance);
}

void QHSegmentButton::refreshColor()
{
    m_color->retarget(labelColor());
}

QSize QHSegmentButton::sizeHint() const
{
    const double title = QHTextLayout(m_segment.title, titleStyle()).idealWidth();
    return {int(std::ceil(title + 2 * labelInset)), int(segmentHeight)};
}

void QHSegmentButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    const double lineHeight = titleStyle().lineBoxHeight();
    QHTextLayout(m_segment.title, titleStyle())
        .draw(painter, QPointF(labelInset, (height() - lineHeight) / 2), width() - 2 * labelInset + 1,
              displayedColor(context.appearance));
}

QHSegmented::QHSegmented(QList<QHSegment> segments, const QVariant &selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_thumbX(new QHAnimator(this))
    , m_thumbWidth(new QHAnimator(this))
{
    registerControlAccessible("qh::QHSegmentButton",
                              [](QObject *o) -> QAccessibleInterface * { return new QHSegmentAccessible(static_cast<QWidget *>(o)); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    double x = trackInset;
    for (QHSegment &segment : segments) {
        auto *button = new QHSegmentButton(this, std::move(segment));
        const QSize size = button->sizeHint();
        button->setGeometry(int(std::lround(x)), int(trackInset), size.width(), size.height());
        x += size.width();
        m_buttons.append(button);
    }
    setFixedSize(sizeHint());
    for (QHAnimator *a : {m_thumbX, m_thumbWidth})
        connect(a, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    moveThumb(false);
}

void QHSegmented::setSelection(const QVariant &value)
{
    const bool changed = value != m_selection;
    m_selection = value;
    if (changed) {
        moveThumb(true);
        for (QHSegmentButton *button : m_buttons)
            button->refreshColor();
    }
    Q_EMIT selectionChanged(value);
}

void QHSegmented::setHovered(const QVariant &value, bool entered)
{
    if (entered)
        m_hovered = value;
    else if (m_hovered == value)
        m_hovered.reset();
    for (QHSegmentButton *button : m_buttons)
        button->refreshColor();
}

std::optional<QRectF> QHSegmented::thumbTarget() const
{
    for (QHSegmentButton *button : m_buttons)
        if (button->isSelected())
            return QRectF(button->geometry());
    return std::nullopt;
}

std::optional<QRectF> QHSegmented::thumbRect() const
{
    const std::optional<QRectF> target = thumbTarget();
    if (!target)
        return std::nullopt;
    return QRectF(m_thumbX->value(), target->top(), m_thumbWidth->value(), target->height());
}

void QHSegmented::moveThumb(bool animated)
{
    const std::optional<QRectF> target = thumbTarget();
    if (!target) {
        m_thumbShown = false;
        update();
        return;
    }
    if (!animated || !m_thumbShown) {
        m_thumbX->setValue(target->left());
        m_thumbWidth->setValue(target->width());
    } else {
        m_thumbX->animateTo(target->left(), QHMotion::spring150(), QHReducedMotion::Fade);
        m_thumbWidth->animateTo(target->width(), QHMotion::spring150(), QHReducedMotion::Fade);
    }
    m_thumbShown = true;
    update();
}

QSize QHSegmented::sizeHint() const
{
    double width = 2 * trackInset;
    for (QHSegmentButton *button : m_buttons)
        width += button->sizeHint().width();
    return {int(std::ceil(width)), int(segmentHeight + 2 * trackInset)};
}

void QHSegmented::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::backgroundSecondary.resolve(context.appearance));
    if (const auto thumb = thumbRect(); thumb && m_thumbShown) {
        // A one-pixel drop of black at 8 %, then the raised thumb.
        painter.fillPath(QHShapeTokens::roundedRect(thumb->translated(0, 1), 6), QColor::fromRgbF(0, 0, 0, 0.08f));
        painter.fillPath(QHShapeTokens::roundedRect(*thumb, 6), QHColor::background.resolve(context.appearance));
    }
}

} // namespace qh
