/*
 * Keeps at most one current toast, draws it as a card and animates cards in and out over a
 * window's content. ToastCenter holds the state: show, undo and the hide timer change it first and
 * then emit currentChanged, on which ToastHost::sync compares ids, sends the old card off and
 * builds the new one. ToastView works out its own size and layout, while the host only places it.
 * The button and the shortcut both end in ToastCenter::undo.
 */
#include "ui/design/overlays/ToastCenter.h"


#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/OverlayTransition.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/QHTransitionEffect.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

#include <cmath>
#include <utility>

namespace qh {

namespace {

constexpr double outerPadding = 8;
constexpr double innerPaddingX = 7;
constexpr double innerPaddingY = 6;
constexpr double spacing = 8;
constexpr double markWidth = 18;
constexpr double maxLines = 3;
constexpr double cornerRadius = 8;
constexpr double hostPadding = 16;

// Swaps light and dark but keeps the contrast level, so a high-contrast window gets a
// high-contrast card.
QHAppearance swapped(QHAppearance a)
{
    switch (a) {
    case QHAppearance::light:
        return QHAppearance::dark;
    case QHAppearance::dark:
        return QHAppearance::light;
    case QHAppearance::lightHighContrast:
        return QHAppearance::darkHighContrast;
    case QHAppearance::darkHighContrast:
        return QHAppearance::lightHighContrast;
    }
    return QHAppearance::dark;
}

// Whether the message leaves room for a mark. Progress counts, as its spinner takes the mark's
// place.
bool hasMark(ToastCenter::Toast::Kind kind)
{
    return kind != ToastCenter::Toast::Kind::info;
}

// The card for assistive technologies: one alert that holds the undo button.
class ToastAccessible final : public QAccessibleWidget {
public:
    explicit ToastAccessible(ToastView *view)
        : QAccessibleWidget(view, QAccessible::AlertMessage)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<ToastView *>(widget())->toast().message;
        return QAccessibleWidget::text(t);
    }
    // The message is the card's name; of its children only the undo button is read (the mark
    // is decoration).
    int childCount() const override { return button() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && button() ? QAccessible::queryAccessibleInterface(button()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && button() && child->object() == button() ? 0 : -1;
    }

private:
    QWidget *button() const { return static_cast<ToastView *>(widget())->undoButton(); }
};

// The name must be the meta-object's, namespace included, because the static_cast rests on it.
QAccessibleInterface *toastAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::ToastView") && object && object->isWidgetType())
        return new ToastAccessible(static_cast<ToastView *>(object));
    return nullptr;
}

} // namespace

ToastCenter::ToastCenter(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ToastCenter::~ToastCenter() = default;

// Sets the toast before emitting, because ToastHost::sync reads current() in answer to
// currentChanged. The announcements use the parameter, not m_current, so a slot that clears or
// replaces the toast can't change what is said.
void ToastCenter::show(Toast toast, Duration duration)
{
    m_current = toast;
    // The handle is the task: replacing it cancels the previous toast's timer, and the id check
    // keeps a timer that fires anyway from touching a newer toast.
    m_hideTask = m_clock.callAfter(duration, this, [this, id = toast.id] {
        if (m_current && m_current->id == id) {
            m_current.reset();
            Q_EMIT currentChanged();
        }
    });
    Q_EMIT currentChanged();
    Q_EMIT announcementRequested(toast.message, announcementPriority);
    // Said for the application, not by the window that draws it: with the main window closed to
    // the tray (no host left) or hidden, a failure met meanwhile (a Dictionary the full disk will
    // not take) is still heard, from the window the user is in or one that is shown.
    QHAnnouncer::announceInApplication(toast.message);
}

// The action is copied out before reset() destroys the toast that holds it, and it runs last: an
// action that calls show() puts up a toast that nothing here clears afterwards. A second call
// finds no toast and does nothing.
void ToastCenter::undo()
{
    if (!m_current || !m_current->undo)
        return;
    m_hideTask.reset();
    const std::function<void()> perform = m_current->undo->perform;
    m_current.reset();
    Q_EMIT currentChanged();
    if (perform)
        perform();
}

ToastView::ToastView(ToastCenter::Toast toast, std::function<void()> onUndo, QWidget *parent)
    : QWidget(parent)
    , m_toast(std::move(toast))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toastAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_toast.undo) {
        QHButtonStyle style;
        style.variant = QHButtonStyle::Variant::secondary;
        style.size = QHButtonStyle::Size::sm;
        style.shape = QHButtonStyle::Shape::rounded;
        m_undoButton = new QHButton(m_toast.undo->title, style, this);
        connect(m_undoButton, &QAbstractButton::clicked, this, [onUndo = std::move(onUndo)] {
            if (onUndo)
                onUndo();
        });
    } else {
        // Clicks go through to the window beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_toast.kind == ToastCenter::Toast::Kind::progress) {
        // The kit's spinner, drawn in the card's swapped look (pinned in paintEvent).
        m_spinner = new QHSpinner(15, QHSpinner::Period::standard, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    pinCardLook();
    // Comes after the button is made, since sizeHint() allows for its height.
    resize(sizeHint());
}

void ToastView::pinCardLook()
{
    // The spinner and the undo button are part of the card: drawn in its swapped look.
    const QHAppearance look = swapped(QHDrawContext::of(this).appearance);
    for (QWidget *part : {static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_undoButton)}) {
        // Pins only on a difference, so the call made on every paint changes nothing once the
        // parts match.
        if (part && AppAppearanceAnchor::appearanceOf(part) != look)
            AppAppearanceAnchor::pinAppearance(part, look);
    }
}

bool ToastView::event(QEvent *event)
{
    // The window changed its look while the toast shows.
    if (event->type() == EnvironmentChangeEvent::eventType())
        pinCardLook();
    return QWidget::event(event);
}

// Level with the message's first line, however many lines follow: x = 8 + 7 = 15, 18 wide and 20
// high.
QRectF ToastView::markRect() const
{
    const QRectF message = messageRect();
    return QRectF(outerPadding + innerPaddingX, message.top(), markWidth, 20);
}

// What the card leaves for text: 300 - 16 - 14 = 270, less 18 + 8 = 26 for a mark, less 8 and the
// button's width. With a mark and a button 60 wide that is 270 - 26 - 68 = 176.
double ToastView::messageWidth() const
{
    double w = cardWidth - 2 * outerPadding - 2 * innerPaddingX;
    if (hasMark(m_toast.kind))
        w -= markWidth + spacing;
    if (m_undoButton)
        w -= spacing + m_undoButton->sizeHint().width();
    return w;
}

// The lines the card makes room for, from the message's height at messageWidth(). The clamp gives
// 1 for a height of zero and 3 for a height of five lines, where paintEvent cuts the text.
int ToastView::lineCount() const
{
    const QHTextStyle &style = QHTextStyle::body;
    const double h = QHTextLayout(m_toast.message, style).size(messageWidth()).height();
    return int(std::min(maxLines, std::max(1.0, std::round(h / style.lineBoxHeight()))));
}

double ToastView::rowHeight() const
{
    return 2 * innerPaddingY + lineCount() * QHTextStyle::body.lineBoxHeight();
}

QRectF ToastView::messageRect() const
{
    double x = outerPadding + innerPaddingX;
    if (hasMark(m_toast.kind))
        x += markWidth + spacing;
    // Centred, because a button taller than the row makes the card taller. With a row of 32 and a
    // button of 36 the height is 36 + 16 = 52, so the row starts at 10 and the text at 16.
    const double rowTop = (height() - rowHeight()) / 2;
    return QRectF(x, rowTop + innerPaddingY, messageWidth(), lineCount() * QHTextStyle::body.lineBoxHeight());
}

QSize ToastView::sizeHint() const
{
    double h = rowHeight();
    if (m_undoButton)
        h = std::max(h, double(m_undoButton->sizeHint().height()));
    return QSize(int(cardWidth), int(std::ceil(h + 2 * outerPadding)));
}

void ToastView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_spinner)
        m_spinner->setGeometry(markRect().toRect());
    // The button's right edge stands at 300 - 8 = 292, while the text also gives up the inner
    // padding, so the gap between them is 8 + 7 = 15.
    if (m_undoButton) {
        const QSize b = m_undoButton->sizeHint();
        m_undoButton->setGeometry(int(cardWidth - outerPadding - b.width()), (height() - b.height()) / 2, b.width(),
                                  b.height());
    }
}

void ToastView::paintEvent(QPaintEvent *)
{
    const QHDrawContext ctx = QHDrawContext::of(this);
    // The card stands out in the other scheme: dark on a light window, light on a dark one.
    const QHAppearance look = swapped(ctx.appearance);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = QHShapeTokens::roundedRect(bounds, cornerRadius);
    painter.fillPath(shape, QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    // A pen paints half its width on either side of the path, so the half-pixel inset keeps the
    // 1-wide border inside the widget; the radius shrinks by the same half to stay parallel to the
    // edge.
    painter.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));

    const QRectF message = messageRect();
    const QRectF mark = markRect();
    switch (m_toast.kind) {
    case ToastCenter::Toast::Kind::success:
        QHIcon::paint(painter, mark, QHIconName::check, QHColor::success.resolve(look), {18.0, std::nullopt, false},
                      ctx.iconSize, ctx.iconStroke);
        break;
    case ToastCenter::Toast::Kind::error:
        QHIcon::paint(painter, mark, QHIconName::circleAlert, QHColor::destructive.resolve(look),
                      {18.0, std::nullopt, false}, ctx.iconSize, ctx.iconStroke);
        break;
    // Nothing to paint: the spinner is a child that draws itself, and info has no mark.
    case ToastCenter::Toast::Kind::progress:
    case ToastCenter::Toast::Kind::info:
        break;
    }
    pinCardLook();
    painter.save();
    painter.setClipRect(message);
    // A message longer than three lines ends the third in an ellipsis.
    QHTextLayout(m_toast.message, QHTextStyle::body)
        .draw(painter, message.topLeft(), message.width(), int(maxLines), QHColor::foreground.resolve(look));
    painter.restore();
}

// The shortcut stays disabled until sync finds a toast that takes it, which leaves Ctrl+Z to the
// rest of the window. The closing sync shows a toast that was current before the host existed.
ToastHost::ToastHost(ToastCenter *center, QWidget *content, const Clock &clock)
    : QObject(content)
    , m_center(center)
    , m_content(content)
    , m_clock(clock)
    , m_arrival(nullptr)
    , m_undoShortcut(new QShortcut(QKeySequence::Undo, content))
{
    m_undoShortcut->setContext(Qt::WindowShortcut);
    m_undoShortcut->setEnabled(false);
    connect(m_undoShortcut, &QShortcut::activated, this, [this] {
        if (m_center && m_center->current() && m_center->current()->undo
            && m_center->current()->undo->takesCommandZ)
            m_center->undo();
    });
    content->installEventFilter(this);
    if (center) {
        connect(center, &ToastCenter::currentChanged, this, &ToastHost::sync);
    }
    sync();
}

ToastHost::~ToastHost() = default;

void ToastHost::sync()
{
    if (!m_content)
        return;
    const std::optional<ToastCenter::Toast> current = m_center ? m_center->current() : std::nullopt;
    // The same toast keeps its card, so a repeated signal doesn't restart its arrival.
    if (m_view && current && m_view->toast().id == current->id)
        return;
    const bool reduceMotion = env::value(m_content.data(), qhReduceMotion);
    const bool staticRendering = env::value(m_content.data(), qhStaticRendering);
    if (m_view) {
        // The old card leaves: it rises a further 16 points and fades (only fades under reduce motion).
        ToastView *leaving = m_view;
        // From here place() no longer moves this card; its own animator does, from where it
        // stands.
        m_view = nullptr;
        // A card replaced while it still arrives stops arriving: its arrival drives the effect
        // that the leaving one replaces (and deletes) below.
        delete std::exchange(m_arrival, nullptr);
        // A second click on a fading card's undo button would act on whichever toast is current by
        // then.
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        QHTransitionEffect *shadowEffect = nullptr;
        if (m_shadow) {
            QWidget *shadow = m_shadow;
            // The shadow is a sibling of the card, not its child, so its deletion has to be tied
            // to the card's.
            connect(leaving, &QObject::destroyed, shadow, &QObject::deleteLater);
            shadowEffect = qobject_cast<QHTransitionEffect *>(shadow->graphicsEffect());
            m_shadow = nullptr;
        }
        if (staticRendering) {
            // Deferred, because sync can be running inside the clicked signal of this card's own
            // undo button, which must outlive the call.
            leaving->deleteLater();
        } else {
            auto *effect = new QHTransitionEffect(leaving);
            leaving->setGraphicsEffect(effect);
            auto *out = new QHAnimator(leaving, 0, m_clock);
            const QPoint start = leaving->pos();
            const QHTransitionState gone =
                reducedMotionTransition(QHToastTransition().state(QHTransitionPhase::Disappeared),
                                        QHTransitionPhase::Disappeared, reduceMotion);
            QPointer<QHTransitionEffect> shadowState = shadowEffect;
            // Goes from the default state to the gone one. The offset becomes a move in whole
            // pixels (-7.6 lifts the card by 8), and only scale and opacity go on to the effects.
            connect(out, &QHAnimator::valueChanged, leaving, [leaving, effect, shadowState, start, gone](double p) {
                QHTransitionState now = QHTransitionState::interpolate(QHTransitionState{}, gone, p);
                leaving->move(start + QPoint(0, int(std::round(now.offsetY))));
                now.offsetY = 0;
                effect->setState(now);
                if (shadowState)
                    shadowState->setState(now);
            });
            connect(out, &QHAnimator::finished, leaving, &QObject::deleteLater);
            out->animate(1, QHToastTransition::removal(), QHReducedMotion::Fade);
            // An animation that is over at once leaves nothing to wait for, so the deletion is
            // scheduled here; a second deleteLater does no harm.
            if (!out->isRunning())
                leaving->deleteLater();
        }
    }
    // Set before the early return, so the shortcut is also turned off when a toast goes and none
    // follows.
    m_undoShortcut->setEnabled(current && current->undo && current->undo->takesCommandZ);
    if (!current)
        return;
    m_view = new ToastView(*current, [center = m_center] {
        if (center)
            center->undo();
    }, m_content);
    // Under static rendering the value starts at its end, 1, so place() adds no rise.
    m_arrival = new QHAnimator(m_view, staticRendering ? 1 : 0, m_clock);
    const QHTransitionState from = reducedMotionTransition(QHToastTransition().state(QHTransitionPhase::AboutToAppear),
                                                           QHTransitionPhase::AboutToAppear, reduceMotion);
    // Grows from 90 % (fades in under reduce motion); the rise is the card's position (place()).
    auto *effect = new QHTransitionEffect(m_view);
    QHTransitionState start = from;
    start.offsetY = 0;
    effect->setState(staticRendering ? QHTransitionState{} : start);
    m_view->setGraphicsEffect(effect);
    // The card's shadow, drawn in the card's own (swapped) look, grows and fades with it.
    m_shadow = new QHShadowBackdrop(m_view, QHShadow::lg,
                                    [](const QRectF &r) { return QHShapeTokens::roundedRect(r, cornerRadius); });
    m_shadow->setAppearance(swapped(QHDrawContext::of(m_content.data()).appearance));
    auto *shadowEffect = new QHTransitionEffect(m_shadow);
    shadowEffect->setState(effect->state());
    m_shadow->setGraphicsEffect(shadowEffect);
    QPointer<ToastView> view = m_view;
    // One animator drives card, shadow and position, which keeps the three in step.
    connect(m_arrival, &QHAnimator::valueChanged, m_view, [this, view, effect, shadowEffect, start](double p) {
        if (!view)
            return;
        effect->setState(QHTransitionState::interpolate(start, QHTransitionState{}, p));
        shadowEffect->setState(effect->state());
        place();
    });
    m_arrival->animateTo(1, QHToastTransition::insertion(), QHReducedMotion::Fade);
    m_view->show();
    m_view->raise();
    place();
}

// Runs on each arrival step and on a content resize, so a resize in mid-arrival keeps the rise. In
// content of 1000 by 700, a card 52 high has x = 1000 - 16 - 300 = 684, and y goes from 648 at p =
// 0 to 632 at p = 1.
void ToastHost::place()
{
    if (!m_view || !m_content)
        return;
    const QSize size = m_view->sizeHint();
    const bool reduceMotion = env::value(m_content.data(), qhReduceMotion);
    const double p = m_arrival ? m_arrival->value() : 1;
    // Rising into place: 16 points below it at the start (no movement under reduce motion).
    const double offset = reduceMotion ? 0 : 16 * (1 - p);
    m_view->setGeometry(int(m_content->width() - hostPadding - size.width()),
                        int(std::round(m_content->height() - hostPadding - size.height() + offset)), size.width(),
                        size.height());
}

bool ToastHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        place();
    // The window changed its look: the card repaints in the other scheme, and so must its shadow.
    if (watched == m_content && event->type() == EnvironmentChangeEvent::eventType() && m_shadow)
        m_shadow->setAppearance(swapped(QHDrawContext::of(m_content.data()).appearance));
    // A widget added later stacks above the card, so the card is raised again. That waits for the
    // event loop, because the child may not be fully constructed when ChildAdded arrives; the
    // timer lapses if the card goes first.
    if (watched == m_content && event->type() == QEvent::ChildAdded && m_view)
        QTimer::singleShot(0, m_view.data(), [view = m_view] {
            if (view)
                view->raise();
        });
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_ToastCenter.cpp"
