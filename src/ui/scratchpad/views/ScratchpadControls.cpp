/*
 * Draws the scratchpad's custom buttons and the rounded surface behind its bars, and supplies the
 * helpers for fades, single text lines and editor focus. The buttons build on one base class,
 * which eases hover, keeps the on state, decides on the focus ring and paints it after the
 * subclass has painted. A subclass's hitButton serves clicks, hover and the hand cursor alike, so
 * its shape is stated once. Colours are tokens resolved against the widget's current appearance
 * while painting, never stored. A fade keeps its state on the widget itself, as an opacity effect
 * and a named animator child, so a later fade can find it and take over.
 */
#include "ui/scratchpad/views/ScratchpadControls.h"

#include "ui/design/controls/QHStateChange.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// The class name must be spelled with its namespace, as the meta-object gives it, and must belong
// to a QWidget subclass: the factory casts the object without checking.
void registerAccessible(const char *className)
{
    registerControlAccessible(className, [](QObject *o) -> QAccessibleInterface * {
        return new ScratchpadButtonAccessible(static_cast<QWidget *>(o));
    });
}

// The appearance is read from the widget at each call, so a repaint after a theme change gets the
// new colour with nothing cached to clear.
QColor resolve(const QHColorValue &token, const QWidget *widget)
{
    return token.resolve(QHDrawContext::of(widget).appearance);
}

// The colour of a hover change part of the way from `off` to `on`.
QColor hoverMix(const QHColorValue *off, const QHColorValue *on, double progress, QHAppearance appearance)
{
    // A null token means "no fill" and joins the mix as full transparency, so a fill can fade in
    // from nothing: a rail row at rest has no fill, and hovering blends towards neutral200.
    const QColor a = off ? off->resolve(appearance) : QColor(Qt::transparent);
    const QColor b = on ? on->resolve(appearance) : QColor(Qt::transparent);
    return mixColors(a, b, progress);
}

// The hover of a button that answers clicks in part of its widget only (a stretched square, a
// circle): hovered while the pointer is over that part, so neither the hover look nor the hand
// shows where a click does nothing.
class ScratchpadShapedHover final : public QHHoverTracker {
public:
    using Area = std::function<bool(const QPoint &)>;
    // The area is a callback asked again at each event, not a stored shape, so it follows the
    // button through resizes.
    ScratchpadShapedHover(QWidget *widget, Area area)
        : QHHoverTracker(widget, QHHoverMotion::Ease150)
        , m_area(std::move(area))
    {
        widget->setAttribute(Qt::WA_Hover); // moves inside the widget, not only entry and exit
    }

protected:
    // Returning false lets the event go on to the button; it only skips the base tracker's own
    // handling, which knows nothing of the shape. Events not listed here, such as Leave, still go
    // to the base.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A button being destroyed has lost its class: leaving is the tracker's own to handle.
        if (qobject_cast<ScratchpadButtonBase *>(watched)) {
            switch (event->type()) {
            case QEvent::Enter:
                // Entering the widget is not yet entering the shape: the pointer may come in over
                // a circle's corner or beside a stretched button's square.
                setHovered(m_area(static_cast<QEnterEvent *>(event)->position().toPoint()));
                return false;
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
                setHovered(m_area(static_cast<QHoverEvent *>(event)->position().toPoint()));
                return false;
            // Only a hover that is already on is tested again. One that is off waits for the next
            // enter or move event.
            case QEvent::Resize:
                // The shape moves under a resting pointer (the compact rail opening or closing).
                if (isHovered())
                    setHovered(m_area(static_cast<QWidget *>(watched)->mapFromGlobal(QCursor::pos())));
                return false;
            default:
                break;
            }
        }
        return QHHoverTracker::eventFilter(watched, event);
    }

private:
    Area m_area;
};

} // namespace

// Gives the keyboard to the session's editor now, or as soon as it can take it. With no session,
// no editor or an editor of another type it does nothing.
void focusScratchpadEditor(ScratchpadSession *session)
{
    auto *editor = session ? qobject_cast<ScratchpadEditorController *>(session->editor()) : nullptr;
    if (!editor)
        return;
    ScratchpadTextView *view = editor->textView();
    // The view must be visible along with its window to take focus here. Otherwise the request is
    // left as a flag on the view, for it to honour once it is in a window.
    if (view->window() && view->window()->isVisible() && view->isVisible()) {
        view->setFocus(Qt::OtherFocusReason);
        return;
    }
    view->focusesWhenInWindow = true;
}

// The width is fractional. Size hints round it up, since rounding down could make the very text
// that was measured come out elided.
double scratchpadTextWidth(const QString &text, const QHTextStyle &style)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

// Returns a reference, so a clock given in the services must outlive whatever is animated by it.
const Clock &scratchpadMotionClock(const ScratchpadViewServices &services)
{
    return services.motionClock ? *services.motionClock : SystemClock::monotonic();
}

namespace {

// Marks the one fade animator a widget may have at a time; runFade finds it by this name among the
// direct children.
const QLatin1String kFaderName("scratchpadFade");

// Runs the opacity of `widget` to `to`; `settle` follows once it is there.
void runFade(QWidget *widget, double to, const QHAnimation &animation, QHReducedMotion policy, const Clock &clock,
             std::function<void(QWidget *)> settle)
{
    // A new fade takes over from the opacity the last one reached.
    const double from = scratchpadOpacity(widget);
    // Deleting the old animator drops its connections, and its settle step with them: a fade-out
    // cut short at 0.6 by a fade-in goes on from 0.6 and no longer hides or deletes the widget.
    // Deleting null, when no fade is running, does nothing.
    delete widget->findChild<QHAnimator *>(kFaderName, Qt::FindDirectChildrenOnly);
    // An effect of another kind does not count: it is replaced, and Qt deletes it when the opacity
    // effect is installed.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    auto *fader = new QHAnimator(widget, from, clock);
    fader->setObjectName(kFaderName);
    // A new QGraphicsOpacityEffect starts at 0.7, so it is set to the starting value before
    // anything can paint with it.
    effect->setOpacity(from);
    QObject::connect(fader, &QHAnimator::valueChanged, effect, &QGraphicsOpacityEffect::setOpacity);
    fader->animateTo(to, animation, policy);
    // The animator may be emitting its own finished signal when this runs, so it is deleted later
    // rather than on the spot.
    const auto done = [widget, fader, settle = std::move(settle)] {
        fader->deleteLater();
        settle(widget);
    };
    // An animation may be over as soon as it is started, for instance when there is no distance to
    // cover. Nothing is then left to signal the end, so the settle step is run directly. With the
    // widget as context, the connection ends if the widget is destroyed first.
    if (fader->isRunning())
        QObject::connect(fader, &QHAnimator::finished, widget, done);
    else
        done();
}

} // namespace

void scratchpadFadeIn(QWidget *widget, const QHAnimation &animation, QHReducedMotion policy, const Clock &clock)
{
    if (!widget)
        return;
    // A widget without an effect counts as fully opaque, so without this start at 0 the fade would
    // run from 1 to 1 and show nothing. One that already has an effect, such as a half-done
    // fade-out, keeps its opacity and climbs from there.
    if (!widget->graphicsEffect()) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0);
        widget->setGraphicsEffect(effect);
    }
    // Fully shown, the widget paints without the effect's offscreen pass.
    runFade(widget, 1, animation, policy, clock, [](QWidget *shown) { shown->setGraphicsEffect(nullptr); });
}

// Takes the widget over: when the fade ends it is hidden and deleted, so callers must not hold on
// to a plain pointer to it.
void scratchpadFadeOut(QWidget *widget, const QHAnimation &animation, QHReducedMotion policy, const Clock &clock)
{
    if (!widget)
        return;
    // The widget stays visible during the fade, so clicks are passed through to what lies under it
    // and it can no longer be focused.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    // Changing the focus policy does not take away focus already held, so that is given up
    // separately.
    widget->clearFocus();
    // Deletion waits for the event loop; hiding first takes the widget out of its layout at once.
    runFade(widget, 0, animation, policy, clock, [](QWidget *gone) {
        gone->hide();
        gone->deleteLater();
    });
}

// A null widget, or one without an opacity effect, counts as fully opaque. runFade relies on this
// for its starting value.
double scratchpadOpacity(const QWidget *widget)
{
    const auto *effect = widget ? qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

// Draws one elided line, centred vertically in the rect, and returns the width it takes up. The
// alignment should be horizontal only, because the vertical place is worked out here and AlignTop
// is added.
double drawScratchpadLine(QPainter &painter, const QString &text, const QHTextStyle &style, const QRectF &rect,
                          const QColor &color, Qt::Alignment alignment)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    // The half point of slack keeps a text that is wider than its rect by a mere rounding
    // difference from losing its end to an ellipsis.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width() + 0.5);
    const double box = style.lineBoxHeight();
    // The style's line box is centred, not the glyphs: in a rect 36 high, a box of 20 starts 8
    // below the top, plus the style's own shift.
    const QRectF line(rect.left(), rect.top() + (rect.height() - box) / 2 + style.textShift(), rect.width(), box);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(line, int(alignment | Qt::AlignTop) | Qt::TextSingleLine, shown);
    painter.restore();
    // Capped because the slack above lets the text run up to half a point past the rect.
    return std::min(rect.width(), metrics.horizontalAdvance(shown));
}

// ---- Bar surface ----

ScratchpadBarSurface::ScratchpadBarSurface(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_shadow(nullptr)
{
    // The surface becomes the content's parent and so its owner. The content must not be null,
    // since the size hints and the resize use it unchecked.
    m_content->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_shadow = nullptr;
}

QSize ScratchpadBarSurface::sizeHint() const
{
    return m_content->sizeHint();
}

QSize ScratchpadBarSurface::minimumSizeHint() const
{
    // The zero width lets a narrow window squeeze the bar below its content's preferred width,
    // while the height holds.
    return {0, m_content->sizeHint().height()};
}

void ScratchpadBarSurface::resizeEvent(QResizeEvent *)
{
    // No layout manages the content, so this is what keeps it filling the surface.
    m_content->setGeometry(rect());
}

void ScratchpadBarSurface::showEvent(QShowEvent *)
{
    // The shadow is a sibling under the surface, made once the surface has its parent.
    if (!m_shadow && parentWidget()) {
        // The corner radius of 12 must match the one in paintEvent, or the shadow's outline parts
        // from the surface's edge.
        m_shadow = new QHShadowBackdrop(this, QHShadow::lg,
                                        [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 12); });
        m_shadow->setAppearance(QHDrawContext::of(this).appearance);
    }
}

void ScratchpadBarSurface::changeEvent(QEvent *event)
{
    if (m_shadow && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        m_shadow->setAppearance(QHDrawContext::of(this).appearance);
    QWidget::changeEvent(event);
}

void ScratchpadBarSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_shadow)
        m_shadow->setAppearance(QHDrawContext::of(this).appearance);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), resolve(QHColor::shadeWhite, this));
}

// ---- Shared button behaviour ----

ScratchpadButtonBase::ScratchpadButtonBase(QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(new ScratchpadShapedHover(this, [this](const QPoint &at) { return hitButton(at); }))
    , m_hoverLook(new QHAnimator(this, 0))
{
    // Reached with Tab, never taken by a click: the keyboard stays in the note, so the words
    // typed after a click on Bold land there and Space does not press the button again.
    setFocusPolicy(Qt::TabFocus);
    // The hand, like the hover, only where a click lands.
    QHPointerModifier::attach(this, [this](const QPoint &at) { return hitButton(at); });
    // The hovered state flips at once while the look eases after it between 0 and 1, and each step
    // of that value asks for a repaint.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_hoverLook->animate(hovered ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
    });
    connect(m_hoverLook, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void ScratchpadButtonBase::setOn(bool on)
{
    // Set before the early return: even setOn(false) on a button that is already off makes it a
    // toggle, which accessibility then reports as checkable.
    m_showsOnState = true;
    if (m_on == on)
        return;
    m_on = on;
    update();
    // The bus bridge tells listeners of "checked", not of "selected": a toggle says both.
    QAccessible::State changed;
    // These flags name which states changed, not their new values. Listeners read those back
    // through state(), so m_on has to be updated first.
    changed.checked = true;
    changed.selected = true;
    qhTellStatesChanged(this, changed);
}

bool ScratchpadButtonBase::isHovered() const
{
    return m_hover->isHovered();
}

void ScratchpadButtonBase::focusInEvent(QFocusEvent *event)
{
    // Focus given by code or by the window becoming active does not count as keyboard focus.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ScratchpadButtonBase::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// The ring's pen is 2 wide and centred on this path, so an inset of 1 puts the stroke between 0
// and 2 from the edge, where the widget does not clip it.
QPainterPath ScratchpadButtonBase::focusRingShape() const
{
    return QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5);
}

bool ScratchpadButtonBase::event(QEvent *event)
{
    // The base class runs the subclass's paintEvent in here, so its painter has finished before
    // the ring's painter opens on the same widget.
    const bool handled = QAbstractButton::event(event);
    // Over whatever the button drew, still within its paint event.
    if (event->type() == QEvent::Paint && showsFocusRing()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(focusRingShape(), QPen(QHColor::ring.resolve(QHDrawContext::of(this).appearance), 2));
    }
    return handled;
}

// A spring can overshoot its target, and colours must not be mixed beyond their two ends.
double ScratchpadButtonBase::hoverProgress() const
{
    return std::clamp(m_hoverLook->value(), 0.0, 1.0);
}

// ---- Icon button ----

ScratchpadIconButton::ScratchpadIconButton(QHIconName icon, const QString &label, double side, double iconSize, QWidget *parent)
    : ScratchpadButtonBase(parent)
    , m_icon(icon)
    , m_side(side)
    , m_iconSize(iconSize)
{
    registerAccessible("qh::ScratchpadIconButton");
    // The button draws no text, so the label is the only name a screen reader gets.
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ScratchpadIconButton::setIconName(QHIconName icon)
{
    m_icon = icon;
    update();
}

void ScratchpadIconButton::setIconColor(const QHColorValue &token)
{
    // Keeps the token's address, not a copy: pass a token that outlives the button, never a
    // temporary. Once set, it replaces the ink of every state, hover and disabled included.
    m_iconColor = &token;
    update();
}

void ScratchpadIconButton::setStretches(bool stretches)
{
    // Only the widget widens. The drawn and clickable square keeps its side and stays centred.
    m_stretches = stretches;
    setSizePolicy(stretches ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

ScratchpadIconButton::Look ScratchpadIconButton::look(bool enabled, bool pressed, bool on, bool hovered)
{
    Look look;
    // Disabled comes first and outranks the other states, so a disabled button that is on shows no
    // fill.
    if (!enabled) {
        look.ink = &QHColor::neutral600;
        look.opacity = 0.4;
        return look;
    }
    look.ink = (hovered || on) ? &QHColor::foreground : &QHColor::neutral600;
    // Pressed or on gives the same fill with or without hover, so hovering over a button that is
    // on changes nothing.
    if (pressed || on)
        look.fill = &QHColor::neutral200;
    else if (hovered)
        look.fill = &QHColor::backgroundTertiary;
    return look;
}

QSize ScratchpadIconButton::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return {side, side};
}

QRectF ScratchpadIconButton::square() const
{
    // In a widget 60 wide with a side of 28, the square runs from 16 to 44.
    return QRectF(QRectF(rect()).center() - QPointF(m_side / 2, m_side / 2), QSizeF(m_side, m_side));
}

bool ScratchpadIconButton::hitButton(const QPoint &pos) const
{
    // The test uses the pixel's centre, half a point in from its corner, and the same radius of 6
    // as the painted fill.
    return QHShapeTokens::roundedRect(square(), 6).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ScratchpadIconButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Both looks are worked out for the current pressed and on state, and only the hover between
    // them is eased, so a press shows at once. Opacity does not depend on hover, so either look
    // would give it.
    const Look rest = look(enabled, isDown(), isOn(), false);
    const Look hover = look(enabled, isDown(), isOn(), true);
    const double t = enabled ? hoverProgress() : 0;
    painter.setOpacity(rest.opacity);
    const QColor fill = hoverMix(rest.fill, hover.fill, t, context.appearance);
    const QRectF box = square();
    if (fill.alpha() > 0)
        painter.fillPath(QHShapeTokens::roundedRect(box, 6), fill);
    const QColor ink = m_iconColor ? m_iconColor->resolve(context.appearance) : hoverMix(rest.ink, hover.ink, t, context.appearance);
    QHIcon::paint(painter, box, m_icon, ink, {m_iconSize, 1.5, false}, m_iconSize, 1.5, context.textShift);
}

QPainterPath ScratchpadIconButton::focusRingShape() const
{
    // One point inside a corner of radius 6, a radius of 5 keeps the ring parallel to the fill's
    // edge.
    return QHShapeTokens::roundedRect(square().adjusted(1, 1, -1, -1), 5);
}

// ---- Rail button ----

ScratchpadRailButton::ScratchpadRailButton(QHIconName icon, const QString &title, QWidget *parent)
    : ScratchpadButtonBase(parent)
    , m_icon(icon)
{
    registerAccessible("qh::ScratchpadRailButton");
    setTitle(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(36);
}

void ScratchpadRailButton::setTitle(const QString &title)
{
    // Named by its text: a new title is told with it, once, and the rail's refresh setting the
    // same title again tells nothing.
    setText(title);
    update();
}

void ScratchpadRailButton::setIconName(QHIconName icon)
{
    m_icon = icon;
    update();
}

void ScratchpadRailButton::setShowsTitle(bool shows)
{
    // Only the drawing and the size hint change. The text stays set, so the button keeps its name
    // when just the icon shows.
    m_showsTitle = shows;
    update();
}

// Pressed outranks the rest, so unlike on the icon button a press shows on a row that is already
// on. Null means no fill is painted.
const QHColorValue *ScratchpadRailButton::fill(bool pressed, bool on, bool hovered)
{
    if (pressed)
        return &QHColor::neutral300;
    if (hovered || on)
        return &QHColor::neutral200;
    return nullptr;
}

QSize ScratchpadRailButton::sizeHint() const
{
    // The icon takes a column of 48. A title 70 wide gives a hint of 126, and painting allows it
    // width minus 52, which is 74, so it fits with 4 to spare.
    const double title = m_showsTitle ? scratchpadTextWidth(text(), QHTextStyle::scratchpadRailTitle) + 8 : 0;
    return {int(std::ceil(48 + title)), 36};
}

void ScratchpadRailButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background =
        hoverMix(fill(isDown(), isOn(), false), fill(isDown(), isOn(), true), hoverProgress(), context.appearance);
    if (background.alpha() > 0)
        painter.fillRect(rect(), background);
    const QColor ink = (isOn() ? QHColor::foreground : QHColor::neutral600).resolve(context.appearance);
    QHIcon::paint(painter, QRectF(0, 0, 48, height()), m_icon, ink, {16, 1.5, false}, 16, 1.5, context.textShift);
    if (m_showsTitle)
        drawScratchpadLine(painter, text(), QHTextStyle::scratchpadRailTitle, QRectF(48, 0, width() - 52, height()), ink);
}

QPainterPath ScratchpadRailButton::focusRingShape() const
{
    // Square corners, because the row's fill covers the whole rect without rounding.
    QPainterPath row;
    row.addRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    return row;
}

// ---- Circle button ----

ScratchpadCircleButton::ScratchpadCircleButton(QHIconName icon, const QString &label, QWidget *parent)
    : ScratchpadButtonBase(parent)
    , m_icon(icon)
{
    registerAccessible("qh::ScratchpadCircleButton");
    setAccessibleName(label);
    setFixedSize(32, 32);
    // Every round button floats over the note on its own shadow, made here so that no button
    // made elsewhere (the version history's) stands flat; it follows the button to its parent.
    auto *shadow = new QHShadowBackdrop(this, QHShadow::md, [](const QRectF &r) {
        QPainterPath circle;
        circle.addEllipse(r);
        return circle;
    });
    shadow->setObjectName(QStringLiteral("circleButtonShadow"));
    // Made before the button has a parent, the shadow has none either: it goes with the button.
    connect(this, &QObject::destroyed, shadow, &QObject::deleteLater);
}

bool ScratchpadCircleButton::hitButton(const QPoint &pos) const
{
    // Corners of the 32 by 32 widget do not count: pixel (0, 0) has its centre about 21.9 from the
    // middle, beyond the radius of 16.
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ScratchpadCircleButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = hoverProgress();
    const QRectF box(rect());
    QPainterPath circle;
    circle.addEllipse(box);
    painter.fillPath(circle, hoverMix(&QHColor::shadeWhite, &QHColor::backgroundTertiary, t, context.appearance));
    painter.setPen(QPen(QHColor::border.resolve(context.appearance), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point of inset keeps the 1-wide border inside the widget; drawn on its edge, the
    // outer half would be clipped.
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QHIcon::paint(painter, box, m_icon, hoverMix(&QHColor::neutral600, &QHColor::foreground, t, context.appearance),
                  {16, 1.5, false}, 16, 1.5, context.textShift);
}

QPainterPath ScratchpadCircleButton::focusRingShape() const
{
    QPainterPath ring;
    ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    return ring;
}

// ---- Copy button ----

ScratchpadCopyButton::ScratchpadCopyButton(QWidget *parent)
    : ScratchpadButtonBase(parent)
{
    registerAccessible("qh::ScratchpadCopyButton");
    setText(tr("Copy"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ScratchpadCopyButton::sizeHint() const
{
    // Left margin, icon, gap, label, right margin: 48 plus the label. A label of 30.4 gives 79,
    // and paintEvent starts it at 35 with 31 to fill. Its offsets must change together with these.
    return {int(std::ceil(13 + 16 + 6 + scratchpadTextWidth(text(), QHTextStyle::scratchpadCopyLabel) + 13)), 32};
}

bool ScratchpadCopyButton::hitButton(const QPoint &pos) const
{
    return QHShapeTokens::roundedRect(QRectF(rect()), height() / 2.0, QHCornerStyle::circular).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ScratchpadCopyButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so pill, icon and label all fade together; the hover is held at 0 as
    // well.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF box(rect());
    painter.fillPath(QHShapeTokens::roundedRect(box, box.height() / 2, QHCornerStyle::circular),
                     hoverMix(&QHColor::primary, &QHColor::primaryHover, isEnabled() ? hoverProgress() : 0, context.appearance));
    const QColor ink = QHColor::primaryForeground.resolve(context.appearance);
    QHIcon::paint(painter, QRectF(13, 0, 16, box.height()), QHIconName::copy, ink, {16, 1.5, false}, 16, 1.5, context.textShift);
    drawScratchpadLine(painter, text(), QHTextStyle::scratchpadCopyLabel, QRectF(35, 0, box.width() - 48, box.height()), ink);
}

QPainterPath ScratchpadCopyButton::focusRingShape() const
{
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The radius comes from the inset box: at a height of 32 it is 15 against the pill's 16, so
    // the ends stay concentric.
    return QHShapeTokens::roundedRect(box, box.height() / 2, QHCornerStyle::circular);
}

QAccessible::State ScratchpadButtonAccessible::state() const
{
    QAccessible::State s = QHButtonAccessible::state();
    // A button in the middle of destruction fails this cast and reports just the base state.
    if (auto *button = qobject_cast<ScratchpadButtonBase *>(object())) {
        s.selected = button->isOn();
        // Checkable and checked are reported only after setOn has been called, so plain push
        // buttons are not read out as unchecked toggles.
        if (button->showsOnState()) {
            s.checkable = true;
            s.checked = button->isOn();
        }
    }
    return s;
}

} // namespace qh

#include "moc_ScratchpadControls.cpp"
