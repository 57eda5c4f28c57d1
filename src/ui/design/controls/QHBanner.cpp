/*
 * Lays out and paints a tinted message strip and the light buttons that stand in it. The banner
 * owns a row of icon, text column and accessory. The icon and text widgets keep no copy of the
 * content: they ask the banner for tone, message and detail whenever they measure or paint.
 * Colours are resolved at paint time from the tone and the current look. A button cannot paint
 * outside its own bounds, so the banner paints its shadow, and the button asks the banner to
 * repaint whenever its opacity, place or visibility changes.
 */
#include "ui/design/controls/QHBanner.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double barWidth = 6;
constexpr double radius = 8;
constexpr double iconSide = 16;
constexpr double lineGap = 2;
// With the 12 of margin above and below, this makes the banner at least 28 + 24 = 52 high, even
// around one 20-high line.
constexpr double minContentHeight = 28;
constexpr double buttonHeight = 28;
constexpr double buttonPadding = 12;
constexpr double buttonRadius = 10;

// bannerText is Figtree 15/500/20; caption 12/400/20.
const QHTextStyle &messageStyle()
{
    return QHTextStyle::bannerText;
}

// The fill, the hit test and the shadow the banner draws all use this outline, so a new radius
// changes them together.
QPainterPath buttonShape(const QRectF &box)
{
    return QHShapeTokens::roundedRect(box, buttonRadius);
}

// The banner a button stands in, through any rows of the accessory.
QHBanner *bannerOf(QWidget *widget)
{
    // The search starts at the parent, so a banner passed in is not its own answer. The nearest
    // banner wins; a null widget, or one outside any banner, gives null.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *banner = qobject_cast<QHBanner *>(w))
            return banner;
    }
    return nullptr;
}

class QHBannerIcon : public QWidget {
public:
    QHBannerIcon(QHBanner *banner, QHIconName icon) : QWidget(banner), m_banner(banner), m_icon(icon)
    {
        setFixedSize(int(iconSide), int(iconSide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Resolved at each paint rather than stored, so a change of look needs nothing but a
        // repaint.
        const QHBannerColors colors = QHBannerColors::of(m_banner->tone(), QHDrawContext::of(this).appearance);
        QHIcon::paint(painter, QRectF(rect()), m_icon, colors.message, {iconSide, std::nullopt, false}, iconSide,
                      env::value(this, qhIconStroke));
    }

private:
    QHBanner *m_banner;
    QHIconName m_icon;
};

// The message and the detail line, wrapped to the width they get and centred in the height.
class QHBannerText : public QWidget {
public:
    explicit QHBannerText(QHBanner *banner) : QWidget(banner), m_banner(banner)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Rounded up, because a widget has a whole height and rounding down would cut the last line:
    // 41.2 becomes 42.
    int heightForWidth(int width) const override { return int(std::ceil(contentHeight(width))); }
    // 240 is only the width to start from; once the layout knows the real width it asks
    // heightForWidth for the matching height.
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {40, int(messageStyle().lineBoxHeight())}; }

    // Both the height the layout reserves and the centring in paintEvent come from here, so the
    // two must keep the same gap and styles. A message 20 high over a detail 20 high gives 20 + 2
    // + 20 = 42. The test is whether a detail is present: an empty string still adds its gap.
    double contentHeight(double width) const
    {
        double h = QHTextLayout(m_banner->message(), messageStyle()).size(width).height();
        if (m_banner->detail())
            h += lineGap + QHTextLayout(*m_banner->detail(), QHTextStyle::caption).size(width).height();
        return h;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QHBannerColors colors = QHBannerColors::of(m_banner->tone(), QHDrawContext::of(this).appearance);
        const double w = width();
        // Half of the spare height goes above the lines: 42 of content in a height of 48 starts at
        // 3.
        double y = (height() - contentHeight(w)) / 2;
        const QHTextLayout message(m_banner->message(), messageStyle());
        message.draw(painter, QPointF(0, y), w, colors.message);
        if (m_banner->detail()) {
            y += message.size(w).height() + lineGap;
            QHTextLayout(*m_banner->detail(), QHTextStyle::caption).draw(painter, QPointF(0, y), w, colors.detail);
        }
    }

private:
    QHBanner *m_banner;
};

// Reads the banner as a group whose name is its message, with the detail on a second line when
// there is one. The name is built from the banner at each request, so it follows setMessage and
// setDetail.
class QHBannerAccessible : public QAccessibleWidget {
public:
    explicit QHBannerAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // The cast holds because this class is created only by the factory registered under the
        // banner's class name.
        const auto *banner = static_cast<QHBanner *>(widget());
        return banner->detail() ? banner->message() + QLatin1Char('\n') + *banner->detail() : banner->message();
    }
};

} // namespace

QHBannerColors QHBannerColors::of(QHBannerTone tone, QHAppearance appearance)
{
    // Scales the edge colour's own alpha instead of replacing it: an opaque edge gives a fill at
    // 0.1, and an edge at 0.5 one at 0.05.
    const auto tinted = [appearance](const QHColorValue &edge) {
        QColor fill = edge.resolve(appearance);
        fill.setAlphaF(fill.alphaF() * 0.1f);
        return fill;
    };
    switch (tone) {
    case QHBannerTone::attention:
        return {tinted(QHColor::bannerAttentionEdge), QHColor::bannerAttentionEdge.resolve(appearance),
                QHColor::bannerAttentionInk.resolve(appearance), QHColor::bannerAttentionInk.resolve(appearance)};
    case QHBannerTone::error:
        return {tinted(QHColor::bannerErrorEdge), QHColor::bannerErrorEdge.resolve(appearance),
                QHColor::bannerErrorInk.resolve(appearance), QHColor::bannerErrorInk.resolve(appearance)};
    // The neutral tone has an untinted background as fill and a separate ink for the detail, where
    // the other two tones use one ink for both lines.
    case QHBannerTone::neutral:
        return {QHColor::background.resolve(appearance), QHColor::border.resolve(appearance),
                QHColor::foreground.resolve(appearance), QHColor::neutral600.resolve(appearance)};
    }
    // Reached only by a value outside the enum; the colours are then default, invalid ones.
    return {};
}

// Adding the accessory to the row makes it a child of the banner, which from then on deletes it.
// The icon is fixed here: without one no icon widget exists, and iconRect stays empty.
QHBanner::QHBanner(QHBannerTone tone, std::optional<QHIconName> icon, const QString &message,
                   const std::optional<QString> &detail, QWidget *accessory, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_icon(icon)
    , m_message(message)
    , m_detail(detail)
    , m_text(nullptr)
    , m_accessory(accessory)
{
    // Every construction registers again; the entry is keyed by class name, so this just replaces
    // it with an equal one.
    registerControlAccessible("qh::QHBanner",
                              [](QObject *o) -> QAccessibleInterface * { return new QHBannerAccessible(static_cast<QWidget *>(o)); });
    auto *row = new QHBoxLayout(this);
    // The left margin clears the 6-wide bar by 15. The 12 above and below are the 24 added to the
    // minimum height further down.
    row->setContentsMargins(21, 12, 16, 12);
    row->setSpacing(12);
    // A reader meets only the accessory inside: the icon is drawn for the eye, and the lines are
    // the banner's own name.
    if (icon) {
        m_iconView = new QHBannerIcon(this, *icon);
        qhLeaveOutOfAccessibleTree(m_iconView);
        row->addWidget(m_iconView, 0, Qt::AlignVCenter);
    }
    m_text = new QHBannerText(this);
    qhLeaveOutOfAccessibleTree(m_text);
    // The text has the row's only stretch, so it takes the spare width while the icon and the
    // accessory keep their own.
    row->addWidget(m_text, 1);
    if (accessory)
        row->addWidget(accessory, 0, Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(int(minContentHeight + 24));
    // A banner that turns up on a page already on screen is heard without the focus moving; a
    // message or detail that follows a running value is not read again at each step.
    QHNoticeAnnouncement::attach(this, [this] { return qhSpokenSentences({m_message, m_detail.value_or(QString())}); });
}

// Absent and empty are different values here, so going from one to the other counts as a change.
void QHBanner::setDetail(const std::optional<QString> &detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    // New text may wrap to another number of lines, so the layout must ask for the height again.
    // The repaint is requested separately, since the geometry may come out the same.
    m_text->updateGeometry();
    m_text->update();
    // The detail is part of the banner's name; a running value in it is not announced, but a
    // reader that keeps names must not read an old one.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void QHBanner::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    m_text->updateGeometry();
    m_text->update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QRect QHBanner::textRect() const
{
    // The text widget is a direct child, so its geometry is already in the banner's coordinates.
    // It means something only once the layout has run.
    return m_text->geometry();
}

QRect QHBanner::iconRect() const
{
    return m_iconView ? m_iconView->geometry() : QRect();
}

void QHBanner::paintEvent(QPaintEvent *)
{
    const QHBannerColors colors = QHBannerColors::of(m_tone, QHDrawContext::of(this).appearance);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QPainterPath shape = QHShapeTokens::roundedRect(box, radius);
    painter.fillPath(shape, colors.fill);
    painter.save();
    // The clip cuts the square bar to the rounded corners. It is dropped before the border is
    // stroked, or it would thin the border's outer edge.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.left(), box.top(), barWidth, box.height()), colors.edge);
    painter.restore();
    // A 1-wide pen is centred on its path, so an inset of 0.5 puts the line exactly inside the
    // edge. The radius shrinks by the same 0.5 to stay parallel to the fill's corner.
    painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5), QPen(colors.edge, 1));
    // The buttons' shadows reach past their own bounds, and past any row of the accessory that
    // holds them, into the banner's padding: they are drawn here, each at its button's opacity.
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // The search goes through nested rows, so it also finds the buttons of a banner inside this
    // one; those are skipped, as their own banner draws their shadows. Children paint after their
    // parent, which leaves the shadows beneath the buttons.
    for (QHBannerButton *button : findChildren<QHBannerButton *>()) {
        if (!button->isVisibleTo(this) || bannerOf(button) != this)
            continue;
        painter.save();
        painter.setOpacity(button->opacity());
        // The button's position is relative to the row that holds it, so it is mapped to the
        // banner first.
        QHShadows::paint(painter, buttonShape(QRectF(QRect(button->mapTo(this, QPoint(0, 0)), button->size()))),
                         QHShadow::xs, look);
        painter.restore();
    }
}

// Hover progress and presses both alter opacity, and the shadow is drawn at that opacity, so each
// of these signals must reach the banner too.
QHBannerButton::QHBannerButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
{
    registerControlAccessible("qh::QHBannerButton",
                              [](QObject *o) -> QAccessibleInterface * { return new QHButtonAccessible(static_cast<QWidget *>(o)); });
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The rounded box is the button: over the corners it leaves out, where a click presses
    // nothing, the pointer neither brightens it nor shows the hand.
    const auto inShape = [this](const QPoint &position) { return hitButton(position); };
    m_hover->setArea(inShape);
    QHPointerModifier::attach(this, inShape);
    connect(m_hover, &QHHoverTracker::progressChanged, this, [this] { refreshShadow(false); });
    connect(this, &QAbstractButton::pressed, this, [this] { refreshShadow(false); });
    connect(this, &QAbstractButton::released, this, [this] { refreshShadow(false); });
}

bool QHBannerButton::hitButton(const QPoint &pos) const
{
    // Tests the centre of the pixel: (0, 0) is tried at (0.5, 0.5), about 13.4 from the corner's
    // centre at (10, 10), so with a radius of 10 it lies outside.
    return buttonShape(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool QHBannerButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        refreshShadow(false);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ParentChange:
        // After a move or a hide the old shadow must go as well, and its place is no longer known
        // here, so the whole banner is repainted.
        refreshShadow(true);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void QHBannerButton::refreshShadow(bool whole)
{
    update();
    QHBanner *banner = bannerOf(this);
    if (!banner)
        return;
    if (whole) {
        banner->update();
        return;
    }
    // An opacity change leaves the shadow where it is, so the button's rectangle grown by the
    // shadow's reach is enough.
    const QMarginsF reach = QHShadows::extent(QHShadow::xs, isDark(QHDrawContext::of(banner).appearance));
    banner->update(QRect(mapTo(banner, QPoint(0, 0)), size()).marginsAdded(reach.toMargins()));
}

void QHBannerButton::focusInEvent(QFocusEvent *event)
{
    // A mouse click or a focus set by code with the default reason leaves this false, so no ring
    // shows.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void QHBannerButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

bool QHBannerButton::isHovered() const
{
    return m_hover->isHovered();
}

// The order decides: disabled beats pressed, and pressed beats hover. Between rest and full hover
// it is linear, so a progress of 0.5 gives 0.9.
double QHBannerButton::opacity() const
{
    if (!isEnabled())
        return 0.5;
    if (isDown())
        return 1;
    return 0.8 + 0.2 * std::clamp(m_hover->progress(), 0.0, 1.0);
}

QSize QHBannerButton::sizeHint() const
{
    // Rounded up so that the text keeps its full width: 60.3 of text becomes 84.3, then 85.
    const double w = QHTextLayout(text(), QHTextStyle::captionSemibold).idealWidth() + 2 * buttonPadding;
    return {int(std::ceil(w)), int(buttonHeight)};
}

void QHBannerButton::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QRectF box = QRectF(rect());
    const QPainterPath shape = buttonShape(box);
    painter.fillPath(shape, QHColor::bannerButtonFill.resolve(look));
    painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), buttonRadius - 0.5),
                       QPen(QHColor::bannerButtonEdge.resolve(look), 1));
    const double lineHeight = QHTextStyle::captionSemibold.lineBoxHeight();
    QHTextLayout(text(), QHTextStyle::captionSemibold)
        .draw(painter, QPointF(buttonPadding, (height() - lineHeight) / 2), width() - 2 * buttonPadding + 1,
              QHColor::bannerButtonInk.resolve(look));
    // The ring is where the keyboard is, whatever the button's resting opacity.
    if (showsFocusRing()) {
        painter.setOpacity(1);
        // A 2-wide pen on a path inset by 1 covers the outer 2 pixels and stays within the
        // button's bounds, where it is not clipped.
        painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(1, 1, -1, -1), buttonRadius - 1),
                           QPen(QHColor::ring.resolve(look), 2));
    }
}

} // namespace qh

#include "moc_QHBanner.cpp"
