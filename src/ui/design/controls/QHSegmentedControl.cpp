/*
 * Lays text segments side by side on a painted track and marks the selected one with a thumb. The
 * constructor builds one child button per segment, gives it a fixed place and hands it to the
 * QHChoiceRow base, whose selection and moving mark the rest relies on. The control paints only
 * the track and the thumb; the buttons, being child widgets, paint their titles over both.
 * markTarget reads the thumb's resting place from the selected button's geometry, so the buttons
 * must be in place before the mark is first moved.
 */
#include "ui/design/controls/QHSegmentedControl.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double trackInset = 2;
constexpr double labelInset = 14;
constexpr double segmentHeight = 30;
// The thumb's shadow: black at 8 %, blurred by 1, one down.
constexpr double thumbShadowOpacity = 0.08;
constexpr double thumbShadowBlur = 1;
constexpr double thumbShadowDrop = 1;

// bodyMedium is Figtree 15/550/20.
const QHTextStyle &titleStyle()
{
    return QHTextStyle::bodyMedium;
}

// Presents a segment as a radio button. The selection is reported both as checked and as selected,
// the same two flags that setSelection announces, so a reader that asks and one that listens learn
// the same thing.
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
    : QHChoiceButton(control, segment.value, segment.title)
    , m_segment(std::move(segment))
{
    // The control has no keys of its own, but a keyboard must still reach each segment: Tab
    // stops on it and Space picks it. A click does not take the keyboard there.
    setFocusPolicy(Qt::TabFocus);
    QHFocusRing::attach(this);
}

bool QHSegmentButton::showsFocusRing() const
{
    return QHFocusRing::shows(this);
}

// The title's ideal width plus an inset at each side, rounded up so the title is not cut: a title
// 50.3 wide gives 50.3 + 28 = 78.3, so 79 by 30.
QSize QHSegmentButton::sizeHint() const
{
    const double title = QHTextLayout(m_segment.title, titleStyle()).idealWidth();
    return {int(std::ceil(title + 2 * labelInset)), int(segmentHeight)};
}

void QHSegmentButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    // Disabled: the rest colours at half opacity.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const double lineHeight = titleStyle().lineBoxHeight();
    // The title is centred in height by its line box. Its width is what the two insets leave plus
    // one pixel of slack: 52 in a button 79 wide.
    QHTextLayout(m_segment.title, titleStyle())
        .draw(painter, QPointF(labelInset, (height() - lineHeight) / 2), width() - 2 * labelInset + 1,
              displayedColor(context.appearance));
    painter.setRenderHint(QPainter::Antialiasing);
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

QHSegmented::QHSegmented(QList<QHSegment> segments, const QVariant &selection, QWidget *parent, const Clock &clock)
    : QHChoiceRow(selection, parent, clock)
{
    registerControlAccessible("qh::QHSegmentButton",
                              [](QObject *o) -> QAccessibleInterface * { return new QHSegmentAccessible(static_cast<QWidget *>(o)); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Segments touch, with the inset only at the track's ends: buttons 79 and 60 wide start at 2
    // and 81.
    double x = trackInset;
    for (QHSegment &segment : segments) {
        auto *button = new QHSegmentButton(this, std::move(segment));
        const QSize size = button->sizeHint();
        button->setGeometry(int(std::lround(x)), int(trackInset), size.width(), size.height());
        x += size.width();
        m_buttons.append(button);
        addChoice(button);
    }
    // sizeHint adds up m_buttons, so the size can be fixed only once all of them are appended. The
    // mark comes last because its target is a button's geometry.
    setFixedSize(sizeHint());
    moveMark(false);
}

void QHSegmented::setSelection(const QVariant &value)
{
    // Taken before select, which changes what isSelected answers; afterwards the old segment could
    // no longer be found.
    const QList<QHSegmentButton *> before = chosenButtons();
    if (select(value)) {
        // A reader hears the segment that stops being chosen and the one that becomes it.
        QAccessible::State chosen;
        // The flags name the states that changed, not their new values, so one set serves both the
        // segment losing the choice and the one gaining it.
        chosen.checked = true;
        chosen.selected = true;
        for (QHSegmentButton *button : before + chosenButtons())
            qhTellStatesChanged(button, chosen);
    }
    Q_EMIT selectionChanged(value);
}

QList<QHSegmentButton *> QHSegmented::chosenButtons() const
{
    QList<QHSegmentButton *> chosen;
    for (QHSegmentButton *button : m_buttons)
        if (button->isSelected())
            chosen << button;
    return chosen;
}

std::optional<QRectF> QHSegmented::markTarget() const
{
    for (QHSegmentButton *button : m_buttons)
        if (button->isSelected())
            return QRectF(button->geometry());
    return std::nullopt;
}

// With buttons 79 and 60 wide this is 139 + 4 = 143 by 34.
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
    // Disabled: the rest colours at half opacity.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::backgroundSecondary.resolve(context.appearance));
    if (const auto thumb = thumbRect(); thumb && isMarkShown()) {
        const QPainterPath shape = QHShapeTokens::roundedRect(*thumb, 6);
        // The thumb's soft shadow: its shape blurred, at 8 %, one down.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Room for the blur to fade out around the shape: ceil(3 * 1) + 1 = 4 on each side. The
        // mask is drawn from the corner of the equally widened area, so the two must use the same
        // margin.
        const double margin = std::ceil(3 * thumbShadowBlur) + 1;
        const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
        const QImage mask = QHShadows::blurredMask(shape, thumbShadowBlur, ratio, margin);
        painter.save();
        // Multiplied, not replaced, so a disabled control's shadow fades too: 0.5 * 0.08 = 0.04.
        // The restore brings back the full value for the thumb's own fill.
        painter.setOpacity(painter.opacity() * thumbShadowOpacity);
        painter.drawImage(area.topLeft() + QPointF(0, thumbShadowDrop), mask);
        painter.restore();
        painter.fillPath(shape, QHColor::background.resolve(context.appearance));
    }
}

} // namespace qh

#include "moc_QHSegmentedControl.cpp"
