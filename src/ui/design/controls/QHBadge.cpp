/*
 * Sizes, paints and names three small static labels: a text badge, a count and a keycap. Each
 * takes a fixed size from its text, so a setter that changes the text asks for a new layout as
 * well as a repaint. The text badge shares its drawing with rows that have no widget for it,
 * through free helpers that work from a box and the badge's values. One accessible class serves
 * all three and reads the name from the widget when asked, so nothing has to be kept in step with
 * the text.
 */
#include "ui/design/controls/QHBadge.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double badgeHeight = QHBadge::badgeHeight;
constexpr double badgePadding = 8;
constexpr double badgeIconSize = 12;
constexpr double badgeIconStroke = 2.5;
constexpr double badgeGap = 4;
constexpr double badgeRadius = 6;

constexpr double countMinimum = 18;
constexpr double countPadding = 4;

constexpr double keyMinimum = 22;
constexpr double keyPadding = 8;
constexpr double keyRadius = 4;
constexpr double keyDrop = 2;

// Labels: static text named by what they show (the count badge by what it means).
class QHLabelAccessible : public QAccessibleWidget {
public:
    explicit QHLabelAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        // Only the name is special; descriptions, values and the rest come from the base class.
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // A name set by the owner wins over the shown text, which is why setText() and setLabel()
        // report no change while one is set.
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (auto *badge = qobject_cast<QHBadge *>(widget()))
            return badge->text();
        if (qobject_cast<QHCountBadge *>(widget()))
            return QCoreApplication::translate("QHCountBadge", "Needs attention");
        if (auto *key = qobject_cast<QHKeycap *>(widget()))
            return key->label();
        return QString();
    }
};

void registerLabelAccessibility()
{
    // A static local is initialised once, so the three class names are registered with the first
    // label made and later constructors pass straight through.
    static const bool registered = [] {
        for (const char *name : {"qh::QHBadge", "qh::QHCountBadge", "qh::QHKeycap"})
            registerControlAccessible(name, [](QObject *o) -> QAccessibleInterface * {
                return new QHLabelAccessible(static_cast<QWidget *>(o));
            });
        return true;
    }();
    Q_UNUSED(registered);
}

double naturalHeight(const QHTextStyle &style)
{
    return style.lineBoxHeight();
}

} // namespace

// ---- QHBadge -----------------------------------------------------------------------------------

QColor QHBadge::ink(Variant variant, QHAppearance appearance)
{
    // The brand ink and the last three inks are fixed colours, the others follow the appearance.
    // The last three have fixed fills too, so each of those pairs reads the same in light and
    // dark; change an ink together with its fill below.
    switch (variant) {
    case Variant::dark: return QHColor::primaryForeground.resolve(appearance);
    case Variant::brand: return colorFromRgb(0x1A1A1A);
    case Variant::brandLight: return QHColor::dawn700.resolve(appearance);
    case Variant::light: return QHColor::foregroundTertiary.resolve(appearance);
    case Variant::success: return colorFromRgb(0x065F46);
    case Variant::warning: return colorFromRgb(0x9A3412);
    case Variant::destructive: return colorFromRgb(0x991B1B);
    }
    return {};
}

QColor QHBadge::fill(Variant variant, QHAppearance appearance)
{
    switch (variant) {
    case Variant::dark: return QHColor::primary.resolve(appearance);
    case Variant::brand: return QHColor::dawn500.resolve(appearance);
    case Variant::brandLight: return QHColor::dawn200.resolve(appearance);
    case Variant::light: return QHColor::backgroundTertiary.resolve(appearance);
    case Variant::success: return colorFromRgb(0xD1FAE5);
    case Variant::warning: return colorFromRgb(0xFFEDD5);
    case Variant::destructive: return colorFromRgb(0xFEE2E2);
    }
    // Reached only by a value outside the enumeration, which gives an invalid colour.
    return {};
}

QHBadge::QHBadge(const QString &text, Variant variant, std::optional<QHIconName> icon, QWidget *parent)
    : QWidget(parent), m_text(text), m_variant(variant), m_icon(icon)
{
    registerLabelAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHBadge::changed()
{
    updateGeometry();
    update();
}

void QHBadge::setText(const QString &text)
{
    // Decided before the text is overwritten, since the comparison needs the old one.
    const bool renamed = text != m_text && accessibleName().isEmpty();
    m_text = text;
    // Sent only after the new text is stored: the accessible name is read from text(), so a reader
    // that asks on hearing of the change must find the new words.
    if (renamed)
        qhAccessibleNameChanged(this);
    changed();
}

void QHBadge::setVariant(Variant variant)
{
    m_variant = variant;
    // A variant changes colours only, so no new layout is needed; an icon changes the width and
    // goes through changed().
    update();
}

void QHBadge::setIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    changed();
}

namespace {

// Where a badge of `height` puts its icon and its text.
QRectF badgeIconRect(double height, bool icon)
{
    if (!icon)
        return {};
    // Centred by height: in a box 24 high the icon's top is at (24 - 12) / 2 = 6, its left edge at
    // the padding, 8.
    return {badgePadding, (height - badgeIconSize) / 2, badgeIconSize, badgeIconSize};
}

QRectF badgeTextRect(const QString &text, double height, bool icon)
{
    // The text starts at 8 without an icon and at 8 + 12 + 4 = 24 with one. sizeFor() adds up the
    // same parts, so the two must agree or the right padding is lost.
    const double left = badgePadding + (icon ? badgeIconSize + badgeGap : 0);
    const double lineBox = QHTextStyle::captionMedium.lineBoxHeight();
    return {left, (height - lineBox) / 2, QHTextLayout(text, QHTextStyle::captionMedium).idealWidth(), lineBox};
}

// The badge in `box` (the widget's own rectangle, or a painted row's place for it).
void paintBadge(QPainter &painter, const QRectF &box, const QString &text, QHBadge::Variant variant,
                std::optional<QHIconName> icon, QHAppearance appearance, double iconSize, double iconStroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the coordinates are the badge's own, so the rectangle helpers serve a widget
    // and a painted row alike.
    painter.translate(box.topLeft());
    // The fill keeps the badge's height and is centred when the box is taller: 10 extra units
    // leave 5 above and 5 below. The icon and text are centred in the same box, so they stay in
    // line with it.
    const QRectF shape(0, (box.height() - badgeHeight) / 2, box.width(), badgeHeight);
    painter.fillPath(QHShapeTokens::roundedRect(shape, badgeRadius), QHBadge::fill(variant, appearance));
    // A badge says something of what holds it: a reader must hear its words there.
    QHIcon::markPainted(painter, shape, text);
    const QColor color = QHBadge::ink(variant, appearance);
    if (icon) {
        QHIcon::Options options;
        options.size = badgeIconSize;
        options.stroke = badgeIconStroke;
        QHIcon::paint(painter, badgeIconRect(box.height(), true), *icon, color, options, iconSize, iconStroke);
    }
    const QRectF textBox = badgeTextRect(text, box.height(), bool(icon));
    QHTextLayout(text, QHTextStyle::captionMedium).draw(painter, textBox.topLeft(), textBox.width(), color);
    painter.restore();
}

} // namespace

QSizeF QHBadge::sizeFor(const QString &text, std::optional<QHIconName> icon)
{
    const double textWidth = QHTextLayout(text, QHTextStyle::captionMedium).idealWidth();
    // Rounded up so the text is not squeezed: text 41.3 wide with an icon gives 16 + 16 + 41.3 =
    // 73.3, so 74.
    return {std::ceil(2 * badgePadding + (icon ? badgeIconSize + badgeGap : 0) + textWidth), badgeHeight};
}

void QHBadge::paint(QPainter &painter, const QPointF &topLeft, const QString &text, Variant variant,
                    std::optional<QHIconName> icon, QHAppearance appearance)
{
    // There is no widget here to take a draw context from, so the icon defaults stand in for the
    // context's values that paintEvent() passes.
    paintBadge(painter, QRectF(topLeft, sizeFor(text, icon)), text, variant, icon, appearance, QHIcon::defaultSize,
               QHIcon::defaultStroke);
}

QRectF QHBadge::iconRect() const
{
    return badgeIconRect(height(), bool(m_icon));
}

QRectF QHBadge::textRect() const
{
    return badgeTextRect(m_text, height(), bool(m_icon));
}

QSize QHBadge::sizeHint() const
{
    // The width is already whole, so rounding to an integer size cannot take any of it away.
    return sizeFor(m_text, m_icon).toSize();
}

void QHBadge::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    paintBadge(painter, QRectF(rect()), m_text, m_variant, m_icon, context.appearance, context.iconSize,
               context.iconStroke);
}

// ---- QHCountBadge ------------------------------------------------------------------------------

QHCountBadge::QHCountBadge(qint64 count, QWidget *parent) : QWidget(parent), m_count(count)
{
    registerLabelAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHCountBadge::setCount(qint64 count)
{
    // No name change is reported, because the accessible name tells the meaning and not the
    // number, and so stays the same for any count.
    m_count = count;
    updateGeometry();
    update();
}

QString QHCountBadge::text() const
{
    // Written by the default locale's rules, so a large count may carry group separators, which
    // sizeHint() measures because it uses this same text.
    return QLocale().toString(m_count);
}

QSize QHCountBadge::sizeHint() const
{
    const QFontMetricsF metrics(QHTextStyle::countBadgeLabel.font());
    // Short counts are held to the minimum: a digit 7 wide needs 7 + 2 * 4 = 15 and gets 18, while
    // text 20 wide gets 28. With the same minimum for the height, a single digit can sit in a
    // circle.
    const double width = std::max(countMinimum, metrics.horizontalAdvance(text()) + 2 * countPadding);
    const double height = std::max(countMinimum, naturalHeight(QHTextStyle::countBadgeLabel));
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void QHCountBadge::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::capsule(QRectF(rect())), QHColor::destructive.resolve(context.appearance));
    // Marks the painted area with the words the accessible name uses by default, not with the
    // number drawn.
    QHIcon::markPainted(painter, QRectF(rect()), QCoreApplication::translate("QHCountBadge", "Needs attention"));
    painter.setPen(Qt::white);
    painter.setFont(QHTextStyle::countBadgeLabel.font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// ---- QHKeycap ----------------------------------------------------------------------------------

QHKeycap::QHKeycap(const QString &label, QWidget *parent) : QWidget(parent), m_label(label)
{
    registerLabelAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHKeycap::setLabel(const QString &label)
{
    // As in QHBadge::setText(), compared before the label is replaced and reported after.
    const bool renamed = label != m_label && accessibleName().isEmpty();
    m_label = label;
    if (renamed)
        qhAccessibleNameChanged(this);
    updateGeometry();
    update();
}

QRectF QHKeycap::faceRect() const
{
    // The face leaves the bottom 2 units for the drop: a keycap 24 high has a face 22 high. The
    // lower limit keeps the height from going negative when the widget is less than 2 high.
    return {0, 0, double(width()), std::max(0.0, height() - keyDrop)};
}

QSize QHKeycap::sizeHint() const
{
    const QFontMetricsF metrics(QHTextStyle::keycapLabel.font());
    // A narrow label is held to the minimum: 5 wide needs 5 + 2 * 8 = 21 and gets 22, while 12
    // wide gets 28.
    const double width = std::max(keyMinimum, metrics.horizontalAdvance(m_label) + 2 * keyPadding);
    const double face = std::max(keyMinimum, naturalHeight(QHTextStyle::keycapLabel));
    // The drop is added after the minimum is applied, so the face alone is at least 22 high and
    // the whole keycap at least 24.
    return {int(std::ceil(width)), int(std::ceil(face + keyDrop))};
}

void QHKeycap::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    // Painted first and shifted down by the drop, so the face then covers all but a strip along
    // the bottom edge, which looks like the key's side.
    painter.fillPath(QHShapeTokens::roundedRect(face.translated(0, keyDrop), keyRadius),
                     QHColor::keycapDrop.resolve(context.appearance));
    painter.fillPath(QHShapeTokens::roundedRect(face, keyRadius), QHColor::keycapBackground.resolve(context.appearance));
    // A 1-point border inside the face's edge.
    painter.setPen(QPen(QHColor::keycapEdge.resolve(context.appearance), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, the line covers the outermost unit of the face and no more.
    // The radius shrinks by the same half, from 4 to 3.5, so the border's corners stay concentric
    // with the face's.
    painter.drawPath(QHShapeTokens::roundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), keyRadius - 0.5));
    painter.setPen(QHColor::keycapInk.resolve(context.appearance));
    painter.setFont(QHTextStyle::keycapLabel.font());
    // Centred in the face and not in the widget, whose middle lies 1 unit lower because of the
    // drop.
    painter.drawText(face, Qt::AlignCenter, m_label);
}

} // namespace qh

#include "moc_QHBadge.cpp"
