/*
 * Paints the toggle button and lays out the stack that holds it with the list. The button's hover
 * and press feed one animator, whose value blends the fill, while the chevron's angle comes from
 * outside through setTurn(). The stack has no QLayout: listHeight() works out the list's height,
 * sizeHint() reports the total, and place() sets the geometry of list, fade and toggle. Its
 * setters and the layout requests it sees call updateGeometry() and then place(), so the height
 * asked for and the children's places change together.
 */
#include "ui/meetings/upcoming/UpcomingToggle.h"

#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Built once at first use and shared by sizeHint() and paintEvent(), so the size asked for and the
// label drawn come from the same metrics.
const QHButtonStyle &toggleStyle()
{
    static const QHButtonStyle style{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::xs};
    return style;
}

constexpr double kChevron = 14;
constexpr double kSpacing = 4;

} // namespace

UpcomingToggle::UpcomingToggle(const QString &text, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock)),
      m_active(new QHAnimator(this, 0, clock))
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::TabFocus);
    QHPointerModifier::attach(this);
    // Tab stops here: the keyboard's place shows as the kit's ring.
    QHFocusRing::attach(this);
    // Three signals lead to one slot that reads the hover and pressed state afresh, so the order
    // they arrive in does not matter.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, &UpcomingToggle::followActive);
    connect(this, &QAbstractButton::pressed, this, &UpcomingToggle::followActive);
    connect(this, &QAbstractButton::released, this, &UpcomingToggle::followActive);
    connect(m_active, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void UpcomingToggle::followActive()
{
    // The text buttons' hover and press spring, kept under reduce motion.
    m_active->animate(m_hover->isHovered() || isDown() ? 1 : 0, QHMotion::spring400(), QHReducedMotion::Keep);
}

void UpcomingToggle::setTurn(double turn)
{
    // Clamped before the comparison: a turn of 1.04 counts as 1, the chevron stays within its half
    // circle, and further values past the end repaint nothing.
    turn = std::clamp(turn, 0.0, 1.0);
    if (turn == m_turn)
        return;
    m_turn = turn;
    update();
}

QSize UpcomingToggle::sizeHint() const
{
    const QHTextLayout label(text(), toggleStyle().textStyle());
    // The same sum as in paintEvent(): label, gap and chevron. The result is rounded up so that a
    // fractional text width is not cut.
    const QSizeF size = toggleStyle().sizeFor({label.idealWidth() + kSpacing + kChevron, toggleStyle().textStyle().lineBoxHeight()});
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void UpcomingToggle::paintEvent(QPaintEvent *)
{
    const QHButtonStyle &style = toggleStyle();
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The clamp keeps the mix between the two fills even if the animator's value leaves 0 to 1.
    const QColor fill = mixColors(style.fillColor(look, false), style.fillColor(look, true), std::clamp(m_active->value(), 0.0, 1.0));
    if (fill.alpha() > 0)
        painter.fillPath(style.shapePath(box), fill);
    // One point in on each side, since whatever is painted outside the widget's rectangle is
    // clipped.
    QHFocusRing::paint(painter, this, style.shapePath(box.adjusted(1, 1, -1, -1)));
    const QColor ink = style.labelColor(look);
    const QHTextLayout label(text(), style.textStyle());
    // The label and chevron are centred as one group: in a button 300 wide with a label of 82, the
    // group is 100 wide, the text starts at 100 and the chevron fills 186 to 200.
    const double width = label.idealWidth() + kSpacing + kChevron;
    const double x = (box.width() - width) / 2;
    const double lineBox = style.textStyle().lineBoxHeight();
    label.draw(painter, {x, (box.height() - lineBox) / 2}, label.idealWidth(), ink);
    const QRectF chevron(x + label.idealWidth() + kSpacing, (box.height() - kChevron) / 2, kChevron, kChevron);
    // Turns about the chevron's own centre. The painter stays rotated afterwards, so anything else
    // must be drawn before this.
    painter.translate(chevron.center());
    painter.rotate(180 * m_turn);
    painter.translate(-chevron.center());
    QHIcon::paint(painter, chevron, QHIconName::chevronDown, ink, {kChevron, 2.25, false});
}

namespace {

class ToggleFade final : public QWidget {
public:
    explicit ToggleFade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor solid = QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance);
        // The clear end is the solid colour with its alpha at 0, so the band changes in opacity
        // and not in hue.
        QColor clear = solid;
        clear.setAlphaF(0);
        // The gradient ends at 60 % of the height and its last colour goes on below: a band 50
        // high is solid from 30 down.
        QLinearGradient fade(width() / 2.0, 0, width() / 2.0, 0.6 * height());
        fade.setColorAt(0, clear);
        fade.setColorAt(1, solid);
        // The fade spans the card near its foot: it keeps inside the card's rounded corners.
        QPainterPath area;
        area.addRect(QRectF(rect()));
        // The card may be several parents up, so the walk goes on until it finds one. With no card
        // above, the whole rectangle is filled.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *card = qobject_cast<UpcomingSection *>(up)) {
                const QPointF origin = mapTo(card, QPoint(0, 0));
                // The card's shape is in the card's coordinates; moving it back by the fade's
                // origin brings it into the fade's own.
                area = area.intersected(UpcomingSection::cardShape(QRectF(card->rect())).translated(-origin));
                break;
            }
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(area, fade);
    }
};

} // namespace

UpcomingListStack::UpcomingListStack(QScrollArea *list, UpcomingToggle *toggle, QWidget *parent)
    : QWidget(parent), m_list(list), m_toggle(toggle), m_fade(new ToggleFade(this))
{
    m_list->setParent(this);
    m_toggle->setParent(this);
    // The list goes to the bottom and the toggle to the top, which leaves the fade between them.
    m_list->lower();
    m_toggle->raise();
    // The content's rows change their size: the list takes the new height.
    if (QWidget *content = m_list->widget())
        content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    place();
}

void UpcomingListStack::setExpanded(bool expanded)
{
    m_expanded = expanded;
    updateGeometry();
    place();
}

void UpcomingListStack::setMaxListHeight(double height)
{
    if (height == m_maxListHeight)
        return;
    m_maxListHeight = height;
    // The bound starts at 0, so an expanded list has no height until one has been given.
    updateGeometry();
    place();
}

void UpcomingListStack::setToggleShown(bool shown)
{
    if (shown == m_toggleShown)
        return;
    m_toggleShown = shown;
    m_toggle->setVisible(shown);
    updateGeometry();
    place();
}

int UpcomingListStack::listHeight() const
{
    const QWidget *content = m_list->widget();
    const int natural = content ? content->sizeHint().height() : 0;
    // With a bound of 400, an expanded content of 620 gets 400 and scrolls, and one of 180 gets
    // 180. Collapsed, the bound is ignored.
    return m_expanded ? int(std::min(m_maxListHeight, double(natural))) : natural;
}

QSize UpcomingListStack::sizeHint() const
{
    const QWidget *content = m_list->widget();
    const int width = content ? content->sizeHint().width() : 0;
    if (!m_toggleShown)
        return {width, listHeight()};
    const QSize toggle = m_toggle->sizeHint();
    // Collapsed, the band (24 of padding and the toggle) starts 24 above the list's end;
    // expanded, the toggle stands 4 below it.
    return {std::max(width, toggle.width() + 2 * kSide), listHeight() + (m_expanded ? 4 : 0) + toggle.height()};
}

QSize UpcomingListStack::minimumSizeHint() const
{
    const QWidget *content = m_list->widget();
    int width = content ? content->minimumSizeHint().width() : 0;
    if (m_toggleShown)
        width = std::max(width, m_toggle->minimumSizeHint().width() + 2 * kSide);
    return {width, sizeHint().height()};
}

bool UpcomingListStack::event(QEvent *event)
{
    // Without a layout of its own the stack gets this event when a child's size hint changes, and
    // has to place the children itself.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

bool UpcomingListStack::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout requests go to the content and not to the stack, hence the filter. The
    // event is passed on, since the content still needs it.
    if (watched == m_list->widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void UpcomingListStack::resizeEvent(QResizeEvent *)
{
    place();
}

void UpcomingListStack::place()
{
    const int listHeight = this->listHeight();
    m_list->setGeometry(0, 0, width(), listHeight);
    if (!m_toggleShown) {
        m_fade->hide();
        return;
    }
    const QSize toggle = m_toggle->sizeHint();
    // The button spans the card, its label centred in it: hover and clicks take the whole band.
    const int inner = std::max(0, width() - 2 * kSide);
    // Collapsed, a list of 132 puts the toggle at 132 and the band at 108. A list of 10 puts the
    // toggle at 24, so the band never starts above the stack's top.
    const int top = m_expanded ? listHeight + 4 : std::max(0, listHeight - kOverlap) + kOverlap;
    m_fade->setVisible(!m_expanded);
    if (!m_expanded)
        m_fade->setGeometry(0, top - kOverlap, width(), kOverlap + toggle.height());
    m_toggle->setGeometry(kSide, top, inner, toggle.height());
}

} // namespace qh

#include "moc_UpcomingToggle.cpp"
