/*
 * Draws a drop-down field and opens its options as a menu through a popover anchor. The anchor
 * holds the open state: clicks, keys and accessibility actions go through setOpen, and the
 * anchor's presentedChanged signal then drives the chevron and border animation. Menu rows are
 * built from the current options and selection on demand, so both setters store their new data
 * before asking the anchor to refresh. Choosing a row comes back through setSelection, which
 * repaints, updates the tooltip and tells accessibility clients. Sizing, elision and painting
 * share the same metrics and have to agree on the room left for the title.
 */
#include "ui/design/overlays/QHMenuSelect.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFontMetricsF>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double paddingX = 12;
constexpr double spacing = 8;
constexpr double iconSize = 14;

// Blends each channel linearly, alpha included: 0.2 towards 0.6 at t = 0.5 gives 0.4. t is not
// clamped here.
QColor mixed(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Presents the select to assistive technology as a combo box, reading label, option and open state
// from the widget at each query, so nothing here can go stale.
class MenuSelectAccessible final : public QAccessibleWidget {
public:
    explicit MenuSelectAccessible(QHMenuSelect *select)
        : QAccessibleWidget(select, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("selectionChanged(QVariant)"));
    }
    QString text(QAccessible::Text t) const override
    {
        const auto *select = static_cast<const QHMenuSelect *>(widget());
        if (t == QAccessible::Name)
            return select->label();
        if (t == QAccessible::Value) {
            const QHMenuSelect::Option *o = select->currentOption();
            return o ? o->title : QString();
        }
        // The bus carries no text value for a closed select: the chosen item is its description
        // (the bubble of a cut title says the same item whole).
        if (t == QAccessible::Description) {
            // With no matching option this falls through to the base class, which supplies the
            // widget's ordinary description.
            if (const QHMenuSelect::Option *o = select->currentOption())
                return o->title;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = static_cast<const QHMenuSelect *>(widget())->isOpen();
        // Kept as the exact opposite of expanded, so a client never sees both or neither.
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction(), showMenuAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        auto *select = static_cast<QHMenuSelect *>(widget());
        // Enabled is checked again because a caller can invoke an action by name without asking
        // actionNames first. Both actions toggle, so either one also closes an open menu.
        if (select->isEnabled() && (name == pressAction() || name == showMenuAction()))
            select->setOpen(!select->isOpen());
    }
};

// Qt asks installed factories by class name, so the string must match the namespaced meta-object
// name. Returning null lets Qt go on to other factories or superclass names.
QAccessibleInterface *menuSelectAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::QHMenuSelect") && object && object->isWidgetType())
        return new MenuSelectAccessible(static_cast<QHMenuSelect *>(object));
    return nullptr;
}

} // namespace

QHMenuSelect::QHMenuSelect(QString label, QList<Option> options, std::optional<double> width,
                           std::optional<double> menuWidth, QHPopoverAlignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_options(std::move(options))
    , m_width(width)
    , m_anchor(new QHPopoverAnchor(this, alignment, menuWidth ? menuWidth : width, {}))
    , m_openMotion(new QHAnimator(this, 0))
    , m_hoverMotion(new QHAnimator(this, 0))
{
    // A function-local static runs this once per process, when the first select is constructed,
    // however many follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(menuSelectAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // A 36-point control, as wide as its width when it has one: a layout with room to spare
    // must not stretch its fill and border around a one-line title.
    setSizePolicy(m_width ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    // The rows are made when the menu opens, and again for an open menu when the options or the
    // selection change, so they list what can be chosen now and check the selection.
    m_anchor->setMenu([this] { return QHPopoverPresentation::Menu{menuItems(), 0, false, std::nullopt}; });
    connect(m_openMotion, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_hoverMotion, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // Following the anchor's signal instead of setOpen keeps the chevron right when the menu
    // closes by another route, such as choosing a row. The state flags name which states changed,
    // not their new values, hence both are true.
    connect(m_anchor, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        m_openMotion->animateTo(presented ? 1 : 0, QHMotion::snap200(), QHReducedMotion::Fade);
        update();
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        qhTellStatesChanged(this, changed);
    });
}

QHMenuSelect::~QHMenuSelect() = default;

// The selection is left alone: if no new option has its value, currentOption returns null and the
// field shows no title until one matches. Geometry is updated because the size hint can depend on
// the titles.
void QHMenuSelect::setOptions(QList<Option> options)
{
    m_options = std::move(options);
    updateGeometry();
    update();
    syncTooltip();
    m_anchor->updateMenu(); // in place: the row under the pointer stays highlighted
}

void QHMenuSelect::setSelection(const QVariant &value)
{
    // The validity test keeps an unset selection distinct from a set value. Returning early means
    // setting the same value again emits nothing.
    if (m_selection == value && m_selection.isValid() == value.isValid())
        return;
    // Stored before everything below, since the tooltip, the rebuilt rows and the accessibility
    // events all read it.
    m_selection = value;
    update();
    syncTooltip();
    m_anchor->updateMenu();
    Q_EMIT selectionChanged(value);
    QAccessibleValueChangeEvent event(this, currentOption() ? currentOption()->title : QString());
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

// The first match wins when options share a value. The pointer refers into m_options, so it must
// not be kept across setOptions.
const QHMenuSelect::Option *QHMenuSelect::currentOption() const
{
    for (const Option &o : m_options) {
        if (o.value == m_selection)
            return &o;
    }
    return nullptr;
}

QList<QHMenuItem> QHMenuSelect::menuItems()
{
    QList<QHMenuItem> rows;
    // A row's action runs after the menu has closed, by which time the select may have been
    // destroyed; the guarded pointer turns that into a no-op.
    QPointer<QHMenuSelect> self(this);
    // Rows are keyed by their option's value, so that an option added before the highlighted or
    // pressed one (a microphone plugged in) leaves the highlight and the press on their option.
    // A value with no text form, or one two options share, is told apart by a suffix.
    QSet<QString> used;
    for (int i = 0; i < m_options.size(); ++i) {
        const Option &o = m_options.at(i);
        QString id = QStringLiteral("option.") + (o.value.canConvert<QString>() ? o.value.toString() : QString());
        // Three options with the value "a" become option.a, option.a# and option.a##. Suffixes
        // follow list order, so reordering such duplicates moves their ids.
        while (used.contains(id))
            id += u'#';
        used.insert(id);
        std::optional<QString> icon;
        if (o.icon)
            icon = QHIcon::identifier(*o.icon);
        // Copied for the action to capture, as a reference into m_options could dangle once
        // setOptions replaces the list.
        const QVariant value = o.value;
        rows << QHMenuItem{QHMenuItem::Choice{id, o.title, icon, o.value == m_selection,
                                              [self, value] {
                                                  if (!self)
                                                      return;
                                                  // Picking the row that is already selected emits
                                                  // selectionChosen but not selectionChanged; a
                                                  // setSelection call from elsewhere does the reverse.
                                                  self->setSelection(value);
                                                  Q_EMIT self->selectionChosen(value);
                                              }}};
    }
    return rows;
}

bool QHMenuSelect::isOpen() const
{
    return m_anchor->isPresented();
}

void QHMenuSelect::setOpen(bool open)
{
    m_anchor->setPresented(open);
}

QSize QHMenuSelect::sizeHint() const
{
    if (m_width)
        return QSize(int(std::ceil(*m_width)), int(controlHeight));
    double titleWidth = 0;
    bool anyIcon = false;
    // Measures every option rather than the current one, so the preferred width does not jump when
    // the selection changes.
    for (const Option &o : m_options) {
        titleWidth = std::max(titleWidth, QHTextLayout(o.title, QHTextStyle::body).idealWidth());
        anyIcon = anyIcon || o.icon.has_value();
    }
    // With an icon and a widest title of 100 this is 24 + 22 + 100 + 8 + 14 = 168, and titleWidth
    // gives the 100 back at that width.
    const double w = 2 * paddingX + (anyIcon ? iconSize + spacing : 0) + titleWidth + spacing + iconSize;
    return QSize(int(std::ceil(w)), int(controlHeight));
}

// Must match the title width computed in paintEvent, or the tooltip and the drawn ellipsis
// disagree. In a very narrow control the result can be negative.
double QHMenuSelect::titleWidth() const
{
    const Option *current = currentOption();
    const double x = paddingX + (current && current->icon ? iconSize + spacing : 0);
    return width() - paddingX - iconSize - spacing - x;
}

bool QHMenuSelect::isTitleElided() const
{
    const Option *current = currentOption();
    return current && QFontMetricsF(QHTextStyle::body.font()).horizontalAdvance(current->title) > titleWidth();
}

void QHMenuSelect::setOwnerTooltip(const QString &text)
{
    if (text == m_ownerTooltip)
        return;
    m_ownerTooltip = text;
    syncTooltip();
}

void QHMenuSelect::syncTooltip()
{
    // The owner's text first: a resize or a new selection must not take it away. Otherwise only
    // a title the control cuts needs saying again; a whole one would only repeat it.
    const QString text = !m_ownerTooltip.isEmpty() ? m_ownerTooltip : isTitleElided() ? currentOption()->title : QString();
    // Avoids creating a tooltip just to hold nothing. Where one already exists, the empty text is
    // still passed on to replace the old one.
    if (text.isEmpty() && !TooltipModifier::of(this))
        return;
    TooltipModifier::set(this, {text, std::nullopt});
}

void QHMenuSelect::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncTooltip();
}

void QHMenuSelect::paintEvent(QPaintEvent *)
{
    const QHDrawContext ctx = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    // Hovered or open, on the way there as each animates.
    const double emphasis = std::max(m_openMotion->value(), m_hoverMotion->value());
    const QRectF bounds(rect());
    painter.fillPath(QHShapeTokens::roundedRect(bounds, 6),
                     mixed(QHColor::shadeWhite.resolve(ctx.appearance),
                           QHColor::backgroundTertiary.resolve(ctx.appearance), emphasis));
    // The stroke grows from 1 to 2 and is inset by half its width to stay inside the widget. Fully
    // emphasised, the inset is 1 and the radius 6 - 1 = 5, keeping it concentric with the fill.
    const double line = 1 + emphasis;
    painter.setPen(QPen(mixed(QHColor::neutral300.resolve(ctx.appearance), QHColor::neutral500.resolve(ctx.appearance),
                              emphasis),
                        line));
    painter.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), 6 - line / 2));

    const QColor ink = QHColor::foreground.resolve(ctx.appearance);
    double x = paddingX;
    const double centreY = bounds.center().y();
    const Option *current = currentOption();
    if (current && current->icon) {
        QHIcon::paint(painter, QRectF(x, centreY - iconSize / 2, iconSize, iconSize), *current->icon, ink,
                      {iconSize, std::nullopt, false}, ctx.iconSize, ctx.iconStroke);
        x += iconSize + spacing;
    }
    const double chevronLeft = bounds.right() - paddingX - iconSize;
    const QHTextStyle &style = QHTextStyle::body;
    // Saved so that the title's clip is gone before the chevron, which lies outside it, is drawn.
    painter.save();
    painter.setClipRect(QRectF(x, 0, chevronLeft - spacing - x, height()));
    // One line: a title wider than the field (a sound server's long device names) is elided,
    // never wrapped onto a second line the field's height would cut.
    const double titleWidth = chevronLeft - spacing - x;
    const QString title = current ? current->title : QString();
    const QFontMetricsF metrics(style.font());
    const QString shown = metrics.horizontalAdvance(title) > titleWidth ? metrics.elidedText(title, Qt::ElideRight, titleWidth) : title;
    QHTextLayout(shown, style).draw(painter, QPointF(x, centreY - style.lineBoxHeight() / 2), titleWidth, ink);
    painter.restore();
    // The chevron points up while the menu is open.
    const QRectF chevron(chevronLeft, centreY - iconSize / 2, iconSize, iconSize);
    painter.save();
    // Moves the origin to the chevron's centre and back, so it turns in place instead of around
    // the widget's corner.
    painter.translate(chevron.center());
    painter.rotate(chevronRotation());
    painter.translate(-chevron.center());
    QHIcon::paint(painter, chevron, QHIconName::chevronDown, ink, {iconSize, 2.25, false});
    painter.restore();
}

double QHMenuSelect::chevronRotation() const
{
    return -180 * m_openMotion->value();
}

void QHMenuSelect::mousePressEvent(QMouseEvent *event)
{
    // Assigned rather than only set, so pressing another button during a left press cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void QHMenuSelect::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the field does not count, which lets the user drag away to cancel.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (clicked)
        setOpen(!isOpen());
}

void QHMenuSelect::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // These keys only open; pressing one again here does not close the menu.
        setOpen(true);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void QHMenuSelect::enterEvent(QEnterEvent *event)
{
    // Recorded even while disabled, so that changeEvent can restore the hover look if the control
    // is enabled under a resting pointer.
    m_hovered = true;
    m_hoverMotion->animateTo(isEnabled() ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
    update();
    QWidget::enterEvent(event);
}

void QHMenuSelect::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_hoverMotion->animateTo(0, QHMotion::spring150(), QHReducedMotion::Fade);
    update();
    QWidget::leaveEvent(event);
}

void QHMenuSelect::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled select must not leave a menu open whose rows could still change the
        // selection.
        if (!isEnabled())
            setOpen(false);
        m_hoverMotion->animateTo(m_hovered && isEnabled() ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace qh

#include "moc_QHMenuSelect.cpp"
