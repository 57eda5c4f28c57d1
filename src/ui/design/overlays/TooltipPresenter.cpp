/*
 * A request travels from show() through the scheduler's plan to present(), directly or by a clock
 * callback, and present() puts a fresh bubble into one reused top-level window. Leaving a control,
 * losing it, or pressing, typing or scrolling ends in hidePanel(), which drops or fades that
 * window. The current anchor, the dismissed anchor and the two pending handles are shared by these
 * paths, so a delayed show checks the anchors again when it fires. The application-wide event
 * filter is installed with the request, not with the window, so input during the wait cancels the
 * tooltip too.
 */
#include "ui/design/overlays/TooltipPresenter.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

// The tooltip window. To assistive technology it is a tool tip named by its text, as other
// toolkits' tooltip windows are: a plain top level would be a nameless "filler".
class TooltipWindow final : public QWidget {
    Q_OBJECT
public:
    TooltipWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        // The function-local static runs the registration once per process, however many windows
        // are built.
        static const bool registered = [] {
            registerControlAccessible(staticMetaObject.className(), [](QObject *object) -> QAccessibleInterface * {
                return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ToolTip);
            });
            return true;
        }();
        Q_UNUSED(registered);
    }
};

namespace {

const QHTextStyle &textStyle(TooltipStyle style)
{
    return style == TooltipStyle::header ? QHTextStyle::caption : QHTextStyle::captionSemibold;
}
double paddingX(TooltipStyle style)
{
    return style == TooltipStyle::header ? 8 : 12;
}
double paddingY(TooltipStyle style)
{
    return style == TooltipStyle::header ? 6 : 12;
}
constexpr double keycapGap = 6;

// Without a shortcut this is a default QSizeF, whose sides are -1, not 0. Callers therefore test
// the shortcut before adding the width, while the height simply loses the std::max against the
// text's.
QSizeF keycapSize(const std::optional<QString> &shortcut)
{
    if (!shortcut)
        return {};
    // The 10 is 5 on each side of the label and the 2 is 1 above and 1 below; paintEvent() places
    // the label by the same amounts.
    const QFontMetricsF metrics(QHTextStyle::tooltipLabel.font());
    return QSizeF(metrics.horizontalAdvance(*shortcut) + 10, metrics.height() + 2);
}

const QHAnimation &tooltipFade()
{
    static const QHAnimation fade = QHAnimation::timingCurve(QHTimingCurve{0.15, 0.85, 0.35, 1.0}, 0.15);
    return fade;
}

} // namespace

// The cases are tried in order, so warmth beats the requested delay. With lastHidden at 10.0 s, a
// standard request at 10.2 s is instant, while one at 10.3 s fails the strict comparison and
// waits. An immediate request outside the warm window has no wait but is not instant, which makes
// present() fade it in.
TooltipScheduler::Plan TooltipScheduler::plan(TooltipDelay delay, Duration now, bool switching) const
{
    if (switching)
        return {Duration{}, true};
    if (lastHidden && now - *lastHidden < warmWindow)
        return {Duration{}, true};
    if (delay == TooltipDelay::immediate)
        return {Duration{}, false};
    return {standardWait, false};
}

TooltipBubble::TooltipBubble(TooltipContent content, TooltipStyle style, QWidget *parent, bool scalesIn,
                             const Clock &clock)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_style(style)
    , m_scalesIn(scalesIn)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_scalesIn) {
        m_scale = new QHAnimator(this, initialScale, clock);
        connect(m_scale, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

double TooltipBubble::scale() const
{
    return m_scale ? m_scale->value() : 1.0;
}

QPointF TooltipBubble::scaleAnchor() const
{
    return QPointF(width() / 2.0, m_style == TooltipStyle::header ? 0.0 : double(height()));
}

void TooltipBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_scale || m_appeared)
        return;
    m_appeared = true;
    // Full size at once under reduce motion and when drawn for a still picture.
    m_scale->animateTo(1, QHMotion::spring150(), QHReducedMotion::Instant);
}

// Measures what paintEvent() later lays out, so both must use the same padding and gap. With 12 of
// padding and a keycap 30 wide, chrome is 24 + 36 = 60; a text of 320 would need 380, so it wraps
// at 290.
QSizeF TooltipBubble::fittingSize(const TooltipContent &content, TooltipStyle style)
{
    const QHTextLayout text(content.text, textStyle(style));
    const QSizeF keycap = keycapSize(content.shortcut);
    const double keycapPart = content.shortcut ? keycapGap + keycap.width() : 0;
    const double chrome = 2 * paddingX(style) + keycapPart;
    double textWidth = text.idealWidth();
    if (textWidth + chrome > maximumWidth)
        textWidth = maximumWidth - chrome; // the text wraps; the keycap never does
    const QSizeF textSize = text.size(textWidth);
    // Wrapped lines can be narrower than the room offered, and the bubble then shrinks to them;
    // the min also stops a wider reported line from passing maximumWidth. Rounding up here leaves
    // whole numbers, so the later toSize() cannot cut the text short.
    const double width = std::ceil(std::min(textSize.width(), textWidth) + chrome);
    const double height = std::ceil(std::max(textSize.height(), keycap.height()) + 2 * paddingY(style));
    return QSizeF(width, height);
}

QSize TooltipBubble::sizeHint() const
{
    return fittingSize(m_content, m_style).toSize();
}

void TooltipBubble::paintEvent(QPaintEvent *)
{
    const QHAppearance look = m_appearance.value_or(QHDrawContext::of(this).appearance);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving the anchor to the origin, scaling and moving back keeps that point still. For a 100
    // by 40 bubble about (50, 40) at 0.9, the top edge is drawn at 4 and the bottom stays at 40.
    if (const double s = scale(); s != 1.0) {
        const QPointF about = scaleAnchor();
        painter.translate(about);
        painter.scale(s, s);
        painter.translate(-about);
    }
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::neutral800.resolve(look));
    const QColor ink = QHColor::neutral200.resolve(look);
    const QSizeF keycap = keycapSize(m_content.shortcut);
    const double keycapPart = m_content.shortcut ? keycapGap + keycap.width() : 0;
    const QPointF origin(paddingX(m_style), paddingY(m_style));
    // Undoes the sum in fittingSize(). As the width was rounded up, the text gets at least the
    // room it was measured with and breaks in the same places.
    const double textWidth = width() - 2 * paddingX(m_style) - keycapPart;
    QHTextLayout(m_content.text, textStyle(m_style)).draw(painter, origin, textWidth, ink);
    if (m_content.shortcut) {
        const QHTextStyle &style = textStyle(m_style);
        // On the first line's baseline.
        const double baseline = origin.y() + style.textShift() + QFontMetricsF(style.font()).ascent();
        const QFontMetricsF capMetrics(QHTextStyle::tooltipLabel.font());
        // Built upwards from the text's baseline: with a baseline of 24 and a cap ascent of 9 the
        // top is 14, so both texts share a line although their fonts differ.
        const QRectF cap(origin.x() + textWidth + keycapGap, baseline - capMetrics.ascent() - 1, keycap.width(),
                         keycap.height());
        QColor fill = ink;
        // Scales the ink's own alpha instead of replacing it, so an ink at 0.5 would give a fill
        // at 0.11.
        fill.setAlphaF(fill.alphaF() * 0.22f);
        painter.fillPath(QHShapeTokens::roundedRect(cap, 4), fill);
        painter.setFont(QHTextStyle::tooltipLabel.font());
        painter.setPen(ink);
        painter.drawText(QPointF(cap.left() + 5, baseline), *m_content.shortcut);
    }
}

TooltipPresenter::TooltipPresenter(Clock &clock, QObject *parent)
    : TooltipPort(parent)
    , m_clock(clock)
{
}

TooltipPresenter::~TooltipPresenter()
{
    removeMonitors();
    // Gone with the application object (the design environment is its child), the window is
    // left to the process's end: a widget deleted once the application's windowing has been torn
    // down crashes in its destructor.
    if (!QCoreApplication::closingDown())
        delete m_panel.data();
}

double TooltipPresenter::panelOpacity() const
{
    return m_panel ? m_panel->windowOpacity() : 0;
}

// Each request first gives up any earlier timed show or hide. Asking again for the control already
// shown thus cancels its pending hide and leaves the panel as it is; a different control while the
// panel is up counts as switching.
void TooltipPresenter::show(QWidget *anchor, const TooltipContent &content, TooltipDelay delay, TooltipStyle style)
{
    m_pendingShow.reset();
    m_pendingHide.reset();
    bool switching = false;
    if (m_isShowing) {
        if (m_currentAnchor == anchor)
            return;
        switching = true;
    }
    m_currentAnchor = anchor;
    installMonitors();
    const TooltipScheduler::Plan plan = m_scheduler.plan(delay, m_clock.now(), switching);
    QPointer<QWidget> target = anchor;
    // The null test comes first for a reason: once the control is destroyed, target and
    // m_currentAnchor are both null and would compare equal. The last test holds the tooltip back
    // after a dismissal until the control's hide() or hideImmediately() clears the mark.
    auto allowed = [this, target] { return target && m_currentAnchor == target && m_dismissedAnchor != target; };
    if (plan.instant) {
        if (allowed())
            present(content, anchor, style, true);
    } else if (plan.wait > Duration{}) {
        // The callback clears its own handle because anchorViewDetached() reads a set handle as a
        // show still waiting.
        m_pendingShow = m_clock.callAfter(plan.wait, this, [this, allowed, content, target, style] {
            m_pendingShow.reset();
            if (allowed())
                present(content, target, style, false);
        });
    } else if (allowed()) {
        present(content, anchor, style, false);
    }
}

void TooltipPresenter::hide(QWidget *anchor, TooltipDelay delay)
{
    // Comes before the early return below, since leaving a control ends its dismissal even when
    // another one has become current.
    if (m_dismissedAnchor == anchor)
        m_dismissedAnchor = nullptr;
    // A late leave from an earlier control must not take down its successor's tooltip.
    if (m_currentAnchor != anchor)
        return;
    m_pendingShow.reset();
    m_pendingHide.reset();
    if (delay == TooltipDelay::immediate || !m_isShowing) {
        m_currentAnchor = nullptr;
        hidePanel();
        return;
    }
    // During the grace period the panel and m_currentAnchor stay, so leaving one control and
    // entering its neighbour 150 ms later finds m_isShowing set and switches at once. If the
    // control dies meanwhile, both pointers are null, compare equal, and the panel still hides.
    QPointer<QWidget> target = anchor;
    m_pendingHide = m_clock.callAfter(hideGrace, this, [this, target] {
        m_pendingHide.reset();
        if (m_currentAnchor == target) {
            m_currentAnchor = nullptr;
            hidePanel();
        }
    });
}

// Skips only the grace period: a panel that faded in still fades out in hidePanel().
void TooltipPresenter::hideImmediately(QWidget *anchor)
{
    if (m_dismissedAnchor == anchor)
        m_dismissedAnchor = nullptr;
    if (m_currentAnchor == anchor) {
        m_currentAnchor = nullptr;
        hidePanel();
    }
}

// The control may already be destroyed here, which leaves m_currentAnchor null. A null anchor with
// a panel up or a show waiting is therefore taken to be the detached one.
void TooltipPresenter::anchorViewDetached(QWidget *view)
{
    if (m_currentAnchor.isNull() && !m_isShowing && !m_pendingShow)
        return;
    if (m_currentAnchor.isNull() || m_currentAnchor == view) {
        m_currentAnchor = nullptr;
        hidePanel();
    }
}

void TooltipPresenter::hidePanel()
{
    m_pendingShow.reset();
    m_pendingHide.reset();
    removeMonitors();
    // A waiting request has been cancelled by now even if nothing was on screen. Returning before
    // lastHidden is stamped means a tooltip that never appeared opens no warm window.
    if (!m_panel || !m_isShowing)
        return;
    // Cleared before the fade, because the valueChanged handler hides the window at zero only
    // while this is false. The warm window therefore counts from the start of the fade-out, not
    // its end.
    m_isShowing = false;
    m_scheduler.lastHidden = m_clock.now();
    if (m_shownInstantly) {
        m_fade->setValue(0);
        m_panel->hide();
        return;
    }
    fadeTo(0);
}

void TooltipPresenter::fadeTo(double opacity)
{
    m_fade->animate(opacity, tooltipFade(), QHReducedMotion::Keep);
    // When animate() leaves nothing running, no later step will come to hide the window, so it is
    // done here.
    if (!m_fade->isRunning() && opacity == 0)
        m_panel->hide();
}

// QRect::bottom() and right() are the last pixel inside, hence the + 1. For a control at y 30, 24
// high, and a panel 36 high, above gives 30 - 5 - 36 = -11; on a screen starting at 0 that moves
// it below, to 53 + 1 + 5 = 59.
QPoint TooltipPresenter::panelOrigin(const QRect &anchor, const QRect &window, const std::optional<QRect> &screen,
                                     const QSize &panel, TooltipStyle style)
{
    // Above the control; below it for headers and where the top of the screen would cut it.
    int y = anchor.top() - int(gap) - panel.height();
    if (style == TooltipStyle::header || (screen && y < screen->top()))
        y = anchor.bottom() + 1 + int(gap);
    int left = window.left() + int(windowMargin);
    int right = window.right() + 1 - int(windowMargin);
    if (screen) {
        left = std::max(left, screen->left());
        right = std::min(right, screen->right() + 1);
    }
    right -= panel.width();
    int x = left;
    // A panel wider than the room makes left exceed right, where std::clamp is undefined; it then
    // starts at the left limit.
    if (left <= right) {
        const double centre = anchor.left() + anchor.width() / 2.0;
        x = std::clamp(int(std::round(centre - panel.width() / 2.0)), left, right);
    }
    return {x, y};
}

void TooltipPresenter::present(const TooltipContent &content, QWidget *view, TooltipStyle style, bool instant)
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    // Qt reports a minimised window as visible, so both tests are needed.
    QWidget *window = view ? view->window() : nullptr;
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    if (!m_panel) {
        auto *panel = new TooltipWindow;
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setObjectName(QStringLiteral("qhTooltipPanel"));
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        m_panel = panel;
        m_fade = new QHAnimator(panel, 0, m_clock);
        connect(m_fade, &QHAnimator::valueChanged, panel, [this](double v) {
            if (!m_panel)
                return;
            m_panel->setWindowOpacity(v);
            // A fade-out ends with the panel gone unless a new showing took it back.
            if (v <= 0 && !m_isShowing)
                m_panel->hide();
        });
    }
    ++m_showCount;
    // Deleting the old bubble also takes it out of the layout, so one bubble fills the panel. A
    // new one per showing starts with its own scale and look.
    delete m_bubble;
    // The panel lives outside the control's window: it takes the motion wishes seen there.
    env::set(m_panel.data(), qhReduceMotion, env::value(view, qhReduceMotion));
    env::set(m_panel.data(), qhStaticRendering, env::value(view, qhStaticRendering));
    m_bubble = new TooltipBubble(content, style, m_panel, style == TooltipStyle::header && !instant, m_clock);
    m_panel->layout()->addWidget(m_bubble);
    // A change of name is heard where the window stays up from one control to the next.
    m_panel->setAccessibleName(content.text);
    // The bubble's colours follow the control's window, not the desktop.
    m_bubble->setAppearance(AppAppearanceAnchor::appearanceOf(view));
    const QSize size = TooltipBubble::fittingSize(content, style).toSize();
    const QRect anchor(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QRect windowFrame = window->geometry();
    std::optional<QRect> screen;
    if (QScreen *s = window->screen())
        screen = s->geometry();
    m_panel->setGeometry(QRect(panelOrigin(anchor, windowFrame, screen, size, style), size));
    // Read before the next line sets it: a panel already up changes in place instead of dropping
    // to zero opacity. hidePanel() uses the result to leave the way the panel came.
    m_shownInstantly = instant || m_isShowing;
    // Set before the fade value is touched, or the handler would take the 0 below for the end of a
    // fade-out and hide the panel.
    m_isShowing = true;
    if (m_shownInstantly) {
        m_fade->setValue(1);
        // Set directly as well, so the opacity is right before show() whether or not the animator
        // reports a change.
        m_panel->setWindowOpacity(1);
        m_panel->show();
    } else {
        m_fade->setValue(0);
        m_panel->setWindowOpacity(0);
        m_panel->show();
        fadeTo(1);
    }
}

void TooltipPresenter::installMonitors()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    qApp->installEventFilter(this);
}

void TooltipPresenter::removeMonitors()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    // The destructor also comes here, possibly after the application object has cleared its
    // instance pointer.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Unlike the other hiding paths this keeps m_currentAnchor, so a repeated show() for the same
// control finds it equal to the dismissed one and is refused.
void TooltipPresenter::dismissByEvent()
{
    m_dismissedAnchor = m_currentAnchor;
    hidePanel();
}

bool TooltipPresenter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // Each event reaches the filter once per object on its way; the window's copy is enough.
        if (watched->isWindowType())
            dismissByEvent();
        break;
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            dismissByEvent();
        break;
    default:
        break;
    }
    // The filter only watches: the base returns false, so the click that dismisses the tooltip
    // still reaches its target.
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_TooltipPresenter.cpp"
#include "TooltipPresenter.moc"
