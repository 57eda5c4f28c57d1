#include "ui/design/controls/QHCollapsible.h"

#include "ui/design/controls/QHStateChange.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHPageFocus.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>

#include <cmath>

namespace qh {

namespace {

// A collapsed section is absent for assistive technology: no children, so a screen reader
// cannot land on a control that is folded away, and not shown itself, so it does not meet an
// empty group where nothing is drawn.
class QHCollapsibleAccessible : public QAccessibleWidget {
public:
    explicit QHCollapsibleAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Grouping) {}

    bool expanded() const { return static_cast<QHCollapsible *>(widget())->isExpanded(); }
    int childCount() const override { return expanded() ? QAccessibleWidget::childCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return expanded() ? QAccessibleWidget::child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return expanded() ? QAccessibleWidget::indexOfChild(child) : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = expanded();
        s.collapsed = !expanded();
        s.invisible = s.invisible || !expanded();
        return s;
    }
};

} // namespace

QHCollapsible::QHCollapsible(QWidget *content, bool expanded, Style style, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_content(content)
    , m_expanded(expanded)
    , m_style(style)
    , m_motion(motion(style))
    , m_openness(new QHAnimator(this, expanded ? 1 : 0, clock))
    , m_opacity(new QHAnimator(this, expanded ? 1 : 0, clock))
    , m_effect(new QGraphicsOpacityEffect(this))
{
    registerControlAccessible("qh::QHCollapsible", [](QObject *o) -> QAccessibleInterface * {
        return new QHCollapsibleAccessible(static_cast<QWidget *>(o));
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    content->setParent(this);
    content->installEventFilter(this);
    m_effect->setEnabled(false);
    content->setGraphicsEffect(m_effect);
    connect(m_openness, &QHAnimator::valueChanged, this, [this] {
        updateGeometry();
        placeContent();
        applyReachability();
    });
    connect(m_opacity, &QHAnimator::valueChanged, this, &QHCollapsible::applyOpacity);
    // Keyboard focus never rests inside a collapsed section, even mid-animation (Tab would
    // otherwise reach its fields while they fade out): it goes on to what follows the section.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!m_expanded && now && m_content && m_content->isAncestorOf(now)) {
            if (!handFocusToNext(m_content))
                now->clearFocus();
            // The widget that asked for the focus tells the screen reader once this returns; the
            // reader then follows the keyboard to where it went.
            QMetaObject::invokeMethod(this, [] {
                if (QWidget *focus = QApplication::focusWidget()) {
                    QAccessibleEvent event(focus, QAccessible::Focus);
                    QAccessible::updateAccessibility(&event);
                }
            }, Qt::QueuedConnection);
        }
    });
    remeasure();
    applyOpacity();
    applyReachability();
}

QHCollapsible::~QHCollapsible()
{
    disconnect(m_focusWatch);
}

void QHCollapsible::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded && m_content)
        m_content->show();
    remeasure();
    applyReachability();
    // Off screen (not yet shown, or its window hidden) there is nothing to move from: the owner
    // setting its first state right after building the section must not play an opening later.
    const bool onScreen = isVisible();
    m_openness->animateTo(expanded ? 1 : 0, onScreen ? std::optional(m_motion.height) : std::nullopt, m_motion.heightPolicy);
    m_opacity->animateTo(expanded ? 1 : 0, onScreen ? std::optional(m_motion.opacity) : std::nullopt, m_motion.opacityPolicy);
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    QAccessible::State changed;
    changed.invisible = true;
    changed.expanded = true;
    changed.collapsed = true;
    qhTellStatesChanged(this, changed);
    Q_EMIT expandedChanged(expanded);
}

double QHCollapsible::visibleHeight() const
{
    return std::max(0.0, m_openness->value()) * m_naturalHeight;
}

double QHCollapsible::contentOpacity() const
{
    return std::clamp(m_opacity->value(), 0.0, 1.0);
}

QHCollapsible::Motion QHCollapsible::motion(Style style)
{
    return {heightAnimation(style), QHReducedMotion::Instant, opacityAnimation(style), QHReducedMotion::Fade};
}

QHAnimation QHCollapsible::heightAnimation(Style style)
{
    return style == Style::accordion ? QHAnimation::spring(0.18445, 1) : QHMotion::collapsibleGlide();
}

QHAnimation QHCollapsible::opacityAnimation(Style style)
{
    return style == Style::accordion ? QHMotion::collapsible() : QHMotion::collapsibleGlide();
}

std::optional<QHAnimation> QHCollapsible::runningHeightAnimation() const
{
    return m_openness->runningAnimation();
}

std::optional<QHAnimation> QHCollapsible::runningOpacityAnimation() const
{
    return m_opacity->runningAnimation();
}

bool QHCollapsible::hasHeightForWidth() const
{
    return true;
}

int QHCollapsible::heightForWidth(int width) const
{
    return int(std::ceil(std::max(0.0, m_openness->value()) * measure(width)));
}

QSize QHCollapsible::sizeHint() const
{
    const int w = m_content ? m_content->sizeHint().width() : 0;
    return {w, int(std::ceil(visibleHeight()))};
}

QSize QHCollapsible::minimumSizeHint() const
{
    const int w = m_content ? m_content->minimumSizeHint().width() : 0;
    return {std::max(0, w), int(std::ceil(visibleHeight()))};
}

double QHCollapsible::measure(int width) const
{
    if (!m_content)
        return 0;
    if (m_content->hasHeightForWidth()) {
        const int h = m_content->heightForWidth(width);
        if (h >= 0)
            return h;
    }
    return std::max(0, m_content->sizeHint().height());
}

void QHCollapsible::remeasure()
{
    const double natural = measure(width());
    if (natural != m_naturalHeight) {
        // Applied at once: only a change of `expanded` animates.
        m_naturalHeight = natural;
        updateGeometry();
    }
    placeContent();
}

void QHCollapsible::placeContent()
{
    // The content keeps its natural height and is pinned to the top; this widget's own height
    // clips it.
    if (m_content)
        m_content->setGeometry(0, 0, width(), int(std::ceil(m_naturalHeight)));
}

void QHCollapsible::applyOpacity()
{
    const double opacity = contentOpacity();
    m_effect->setOpacity(opacity);
    m_effect->setEnabled(opacity < 1);
}

void QHCollapsible::applyReachability()
{
    if (!m_content)
        return;
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, !m_expanded);
    if (!m_expanded) {
        // The keyboard and the screen reader move on to what follows rather than to nowhere.
        if (QWidget *focus = QApplication::focusWidget(); focus && m_content->isAncestorOf(focus) && !handFocusToNext(m_content))
            focus->clearFocus();
        // Fully closed: out of the tab chain and the accessibility tree, still measured. Under a
        // resting pointer it waits for the pointer to leave (folded to no height, it takes no
        // clicks meanwhile), so the control the user points at keeps its hover until then.
        if (m_openness->value() <= 0 && !m_content->underMouse())
            m_content->hide();
    }
}

bool QHCollapsible::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        remeasure();
    return QWidget::event(event);
}

bool QHCollapsible::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        remeasure();
    if (watched == m_content && event->type() == QEvent::Leave && !m_expanded && m_openness->value() <= 0)
        m_content->hide();
    return QWidget::eventFilter(watched, event);
}

void QHCollapsible::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    remeasure();
}

} // namespace qh

#include "moc_QHCollapsible.cpp"
