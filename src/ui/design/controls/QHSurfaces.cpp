/*
 * Paints the plain surfaces of a page: hairline dividers, a card, a notice and an empty state. The
 * notice and the empty state have no QLayout; each works out its parts in layoutFor, and its
 * height, its painting and the place of its child widget all come from that one calculation, so
 * they agree at a given width. The card instead leaves its content to a box layout and paints only
 * the panel. Colours are resolved against the widget's current appearance on each paint, so none
 * is kept between paints.
 */
#include "ui/design/controls/QHSurfaces.h"

#include "ui/design/controls/QHAnnouncer.h"

#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

// Dividers are decoration: assistive technologies are told they are not there.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    // Empty for every kind of text, so neither a name nor a description is given.
    QString text(QAccessible::Text) const override { return QString(); }
};

// Answers only for the two divider classes; null for other names lets Qt go on to its other
// factories.
QAccessibleInterface *dividerAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::QHDivider") || className == QLatin1String("qh::QHVerticalDivider"))
        return new HiddenAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void installDividerAccessibility()
{
    // A function's static is initialised once, so the factory is installed with the first divider
    // and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(dividerAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void fillHairline(QWidget *widget)
{
    QPainter painter(widget);
    painter.fillRect(widget->rect(), QHColor::border.resolve(QHDrawContext::of(widget).appearance));
}

constexpr double calloutInset = 12;
constexpr double calloutSpacing = 8;
constexpr double calloutIconWidth = 16;
constexpr double calloutIconHeight = 20;

constexpr double emptyInset = 16;
constexpr double emptySpacing = 12;
constexpr double emptyTextSpacing = 4;
constexpr double badgeSize = 40;

} // namespace

QHDivider::QHDivider(QWidget *parent) : QWidget(parent)
{
    installDividerAccessibility();
    // Not in a reader's tree at all: a parent lists no divider among its children.
    qhLeaveOutOfAccessibleTree(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void QHDivider::paintEvent(QPaintEvent *)
{
    fillHairline(this);
}

QHVerticalDivider::QHVerticalDivider(QWidget *parent) : QWidget(parent)
{
    installDividerAccessibility();
    // Not in a reader's tree at all: a parent lists no divider among its children.
    qhLeaveOutOfAccessibleTree(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(1);
}

void QHVerticalDivider::paintEvent(QPaintEvent *)
{
    fillHairline(this);
}

QHCard::QHCard(Style style, double padding, double radius, QWidget *content, QWidget *parent)
    : QWidget(parent), m_style(style), m_padding(padding), m_radius(radius)
{
    auto *layout = new QHBoxLayout(this);
    // Layout margins are whole pixels, so the padding is rounded: 12.5 becomes 13.
    const int inset = int(std::lround(padding));
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content)
        setContent(content);
}

// The card owns its content: the old widget leaves the layout and is deleted once control returns
// to the event loop, so a caller must not keep using it. Null empties the card, and setting the
// current content again does nothing, which keeps it from being deleted.
void QHCard::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    // Adding the widget to the layout also makes it a child of the card. With only a vertical
    // alignment it fills the width but keeps its own height, centred.
    if (content)
        static_cast<QHBoxLayout *>(layout())->addWidget(content, 1, Qt::AlignVCenter);
}

void QHCard::paintEvent(QPaintEvent *)
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = rect();
    const QHColorValue &fill = m_style == Style::tertiary ? QHColor::backgroundTertiary : QHColor::background;
    painter.fillPath(QHShapeTokens::roundedRect(bounds, m_radius), fill.resolve(appearance));
    if (m_style == Style::outlined) {
        // Stroked inside the edge: the pen's centre runs half a pixel in.
        QPen pen(QHColor::border.resolve(appearance), 1);
        // The radius shrinks with the inset so the curve stays parallel to the filled edge: 8
        // becomes 7.5. It is held at 0 for a card with square corners.
        painter.strokePath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, m_radius - 0.5)), pen);
    }
}

const QHColorValue &QHCallout::toneColor(Tone tone)
{
    switch (tone) {
    case Tone::warning: return QHColor::warning;
    case Tone::info: return QHColor::dawn700;
    case Tone::destructive: return QHColor::destructive;
    }
    // Reached only by a value outside the enumerators.
    return QHColor::warning;
}

QHIconName QHCallout::defaultIcon(Tone tone)
{
    switch (tone) {
    case Tone::warning: return QHIconName::triangleAlert;
    case Tone::info: return QHIconName::info;
    case Tone::destructive: return QHIconName::octagonX;
    }
    return QHIconName::info;
}

QHCallout::QHCallout(Tone tone, std::optional<QHIconName> icon, const QString &text, QWidget *accessory, QWidget *parent)
    : QWidget(parent), m_tone(tone), m_icon(icon), m_accessory(accessory)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (accessory)
        accessory->setParent(this);
    // m_announcement is still null here, so the first text does not go through wordsChanged; the
    // announcement is attached once there is a text to read.
    setText(text);
    // A notice that turns up on a page already on screen, or says something new there, is heard
    // without the focus moving.
    m_announcement = QHNoticeAnnouncement::attach(this, [this] { return m_text; });
}

QHIconName QHCallout::icon() const
{
    return m_icon.value_or(defaultIcon(m_tone));
}

void QHCallout::setText(const QString &text)
{
    // Stored first: the announcement's callback reads m_text, as do the size and paint code asked
    // for below.
    m_text = text;
    // One element for assistive technologies: the text (the icon is decoration; the accessory
    // stays reachable as the element's child). Told only on a change: a reader hears every name set.
    if (accessibleName() != text)
        setAccessibleName(text);
    // The text decides the wrapped height, so the parent layout has to ask for the size again.
    updateGeometry();
    update();
    if (m_announcement)
        m_announcement->wordsChanged();
}

// Places icon, text and accessory from left to right, all starting at the top inset. At width 300
// with an accessory of 80 by 28, the inner width is 276 and the text gets 276 - 16 - 8 - 88 = 164,
// from 36 to 200; the accessory runs from 208 to 288, which leaves the right inset of 12. With a
// text 20 high the row is 28 and the whole 52.
QHCallout::Layout QHCallout::layoutFor(int width) const
{
    Layout layout;
    const double inner = std::max(0.0, width - 2 * calloutInset);
    // Starts as an invalid size of -1 by -1. Without a shown accessory it stays so: isEmpty then
    // gives the text the whole width, and the -1 cannot win the row height's maximum.
    QSizeF accessorySize;
    if (m_accessory && !m_accessory->isHidden())
        accessorySize = m_accessory->sizeHint().expandedTo(m_accessory->minimumSizeHint());
    const double accessoryWidth = accessorySize.isEmpty() ? 0 : accessorySize.width() + calloutSpacing;
    // At least 1, so the text is never measured at a zero or negative width when the callout is
    // very narrow.
    const double textWidth = std::max(1.0, inner - calloutIconWidth - calloutSpacing - accessoryWidth);
    const double textHeight = QHTextLayout(m_text, QHTextStyle::body).size(textWidth).height();
    layout.icon = QRectF(calloutInset, calloutInset, calloutIconWidth, calloutIconHeight);
    layout.text = QRectF(calloutInset + calloutIconWidth + calloutSpacing, calloutInset, textWidth, textHeight);
    if (!accessorySize.isEmpty())
        layout.accessory = QRectF(QPointF(layout.text.right() + calloutSpacing, calloutInset), accessorySize);
    const double row = std::max({calloutIconHeight, textHeight, accessorySize.height()});
    layout.height = std::ceil(row + 2 * calloutInset);
    return layout;
}

int QHCallout::heightForWidth(int width) const
{
    return int(layoutFor(width).height);
}

// Asks for the width of the unwrapped text with its surroundings, but no more than 560; a longer
// text wraps, and the height is taken at the capped width.
QSize QHCallout::sizeHint() const
{
    double width = 2 * calloutInset + calloutIconWidth + calloutSpacing + QHTextLayout(m_text, QHTextStyle::body).idealWidth();
    if (m_accessory && !m_accessory->isHidden())
        width += calloutSpacing + m_accessory->sizeHint().width();
    const int w = int(std::ceil(std::min(width, 560.0)));
    return QSize(w, heightForWidth(w));
}

QSize QHCallout::minimumSizeHint() const
{
    // Leaves 40 for the text: 24 + 16 + 8 + 40 = 88 wide, and 24 + 20 = 44 high.
    const int w = int(2 * calloutInset + calloutIconWidth + calloutSpacing + 40);
    return QSize(w, int(2 * calloutInset + calloutIconHeight));
}

void QHCallout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the accessory, so it is placed by hand at each resize; m_accessory turns
    // null if the widget is deleted elsewhere.
    if (m_accessory)
        m_accessory->setGeometry(layoutFor(width()).accessory.toRect());
}

void QHCallout::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const QColor tone = toneColor(m_tone).resolve(context.appearance);
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor wash = tone;
    // Scaled from the tone's own alpha, so a colour that is already translucent stays
    // proportionally lighter.
    wash.setAlphaF(tone.alphaF() * 0.14f);
    painter.fillPath(QHShapeTokens::roundedRect(rect(), 8), wash);
    QColor edge = tone;
    edge.setAlphaF(tone.alphaF() * 0.9f);
    painter.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5), QPen(edge, 1));
    QHIcon::paint(painter, layout.icon, icon(), tone, {.size = 16, .stroke = 2.25, .filled = false});
    QHTextLayout(m_text, QHTextStyle::body).draw(painter, layout.text.topLeft(), layout.text.width(),
                                                 QHColor::foreground.resolve(context.appearance));
}

// Only an absent message leaves out the message row; an empty string still counts as one and keeps
// its spacing.
QHEmptyState::QHEmptyState(QHIconName icon, const QString &title, const std::optional<QString> &message, QWidget *action,
                           QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(title), m_message(message), m_action(action)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (action)
        action->setParent(this);
    // A container of its elements: the title and message as its name and description, the
    // action as its child.
    setAccessibleName(title);
    if (message)
        setAccessibleDescription(*message);
}

// Stacks the parts downwards, with y as the running edge; each optional part adds its own spacing
// first, so an absent one leaves no gap. At width 400 with title and message 20 high each, the
// badge is at 180, 16, the title at 68 and the message at 92, ending at 112. An action 32 high
// then runs from 124 to 156, and the height is 172; without it, 128.
QHEmptyState::Layout QHEmptyState::layoutFor(int width) const
{
    Layout layout;
    // At least 1, so the texts are measured at a positive width.
    const double w = std::max(1, width);
    double y = emptyInset;
    layout.badge = QRectF((w - badgeSize) / 2, y, badgeSize, badgeSize);
    y += badgeSize + emptySpacing;
    const QHTextLayout title(m_title, QHTextStyle::bodySemibold, Qt::AlignHCenter);
    const double titleHeight = title.size(w).height();
    layout.title = QRectF(0, y, w, titleHeight);
    y += titleHeight;
    if (m_message) {
        const double messageHeight = QHTextLayout(*m_message, QHTextStyle::body, Qt::AlignHCenter).size(w).height();
        y += emptyTextSpacing;
        layout.message = QRectF(0, y, w, messageHeight);
        y += messageHeight;
    }
    if (m_action && !m_action->isHidden()) {
        const QSizeF actionSize = m_action->sizeHint().expandedTo(m_action->minimumSizeHint());
        y += emptySpacing;
        layout.action = QRectF(QPointF((w - actionSize.width()) / 2, y), actionSize);
        y += actionSize.height();
    }
    layout.height = std::ceil(y + emptyInset);
    return layout;
}

int QHEmptyState::heightForWidth(int width) const
{
    return int(layoutFor(width).height);
}

// Takes the wider of title and message, held between the badge's 40 and 480; wider text wraps, and
// the height is computed for the width chosen.
QSize QHEmptyState::sizeHint() const
{
    double width = QHTextLayout(m_title, QHTextStyle::bodySemibold).idealWidth();
    if (m_message)
        width = std::max(width, QHTextLayout(*m_message, QHTextStyle::body).idealWidth());
    const int w = int(std::ceil(std::clamp(width, badgeSize, 480.0)));
    return QSize(w, heightForWidth(w));
}

void QHEmptyState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_action)
        m_action->setGeometry(layoutFor(width()).action.toRect());
}

void QHEmptyState::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QHIcon::paint(painter, layout.badge, m_icon, QHColor::foregroundTertiary.resolve(context.appearance),
                  {.size = 20, .stroke = std::nullopt, .filled = false}, context.iconSize, context.iconStroke);
    painter.setPen(QPen(QHColor::border.resolve(context.appearance), 1));
    // No brush, so the ring drawn over the icon does not fill the badge and hide it. The
    // half-pixel inset keeps the 1-pixel pen inside the badge's rectangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(layout.badge.adjusted(0.5, 0.5, -0.5, -0.5));
    QHTextLayout(m_title, QHTextStyle::bodySemibold, Qt::AlignHCenter)
        .draw(painter, layout.title.topLeft(), layout.title.width(), QHColor::foreground.resolve(context.appearance));
    if (m_message) {
        QHTextLayout(*m_message, QHTextStyle::body, Qt::AlignHCenter)
            .draw(painter, layout.message.topLeft(), layout.message.width(), QHColor::foregroundTertiary.resolve(context.appearance));
    }
}

} // namespace qh

#include "moc_QHSurfaces.cpp"
