/*
 * Shows popover panels, dialogs and effects above one window's content and keeps them placed,
 * stacked and closed in step with it. An anchor builds a presentation and hands it to the popover
 * centre; the centre's signals bring the layer to sync(), which makes, places, reveals or retires
 * one panel frame per presentation id. Closing runs back the same way: a click outside or Escape
 * goes to the centre, whose dismiss callback resets the anchor. Anchors, registered panel frames
 * and layers share the content's coordinates. Within a pass a panel is measured first, its frame
 * registered next, and its side read last.
 */
#include "ui/design/overlays/QHOverlayHost.h"

#include "ui/design/controls/QHShortcut.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHPopoverPlacement.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace qh {

namespace {

constexpr double revealOffset = 4;

// Resolved for the light appearance whatever the window uses, so the list handed to the effects
// layer at construction does not depend on the current appearance.
QList<QColor> confettiPalette()
{
    return {QHColor::confettiEmber.resolve(QHAppearance::light), QHColor::confettiGlow.resolve(QHAppearance::light),
            QHColor::dawn500.resolve(QHAppearance::light), QHColor::lumen.resolve(QHAppearance::light)};
}

double contentIdealWidth(QWidget *content)
{
    return content->sizeHint().width();
}

// Asks for the height at the width rounded up, since heightForWidth() takes whole pixels and
// applyReveal() rounds the frame up too: a width of 180.5 is measured at 181, the width the
// content gets. Content without height-for-width gives its size hint whatever the width.
double contentHeight(QWidget *content, double width)
{
    if (content->hasHeightForWidth())
        return content->heightForWidth(int(std::ceil(width)));
    return content->sizeHint().height();
}

} // namespace

QHPopoverPanelFrame::QHPopoverPanelFrame(QWidget *parent)
    : QWidget(parent)
    , m_reveal(new QHAnimator(this, 0))
{
    // Starts at zero opacity, so a panel shown before setSide() has a side to give it paints
    // nothing.
    auto *opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(0);
    setGraphicsEffect(opacity);
    connect(m_reveal, &QHAnimator::valueChanged, this, [this] { applyReveal(); });
}

// Expects the frame to be a direct child of the popover layer, which then filters the content's
// events and lays out again when its size hint changes. The old shadow goes first, also for null
// content, because shadowMargins() is taken from whether a shadow exists. For the same reason the
// new one is made before the content's geometry is set.
void QHPopoverPanelFrame::setContent(QWidget *content)
{
    m_content = content;
    delete m_shadow.data();
    if (!content)
        return;
    content->setParent(this);
    const QVariant cardRadius = content->property(cardRadiusProperty);
    // A menu panel gets a shadow even without the property; a valid property wins over the menu's
    // own corner radius. Other content without the property draws no shadow and so has zero
    // margins.
    if (qobject_cast<QHMenuPanel *>(content) || cardRadius.isValid()) {
        const double radius = cardRadius.isValid() ? cardRadius.toDouble() : QHMenuPanel::cornerRadius;
        m_shadow = new QHShadowBackdrop(content, QHShadow::lg, [radius](const QRectF &r) { return QHShapeTokens::roundedRect(r, radius); });
        m_shadow->setAppearance(QHDrawContext::of(this).appearance);
    }
    content->setGeometry(rect().marginsRemoved(shadowMargins().toMargins()));
    content->show();
    if (auto *layer = qobject_cast<QHPopoverLayer *>(parentWidget()))
        content->installEventFilter(layer);
    applyReveal();
}

// applyReveal() adds these margins around the frame and resizeEvent() takes them off again for the
// content, so both must use the same values. With a reach of 11.2 on the left and right, each
// margin is 12: a 200 wide frame makes a 224 wide widget with 200 wide content.
QMarginsF QHPopoverPanelFrame::shadowMargins() const
{
    if (!m_shadow)
        return {};
    // Whole points, so the content keeps the frame's exact size.
    const QMarginsF reach = QHShadows::extent(QHShadow::lg, isDark(QHDrawContext::of(this).appearance));
    return QMarginsF(std::ceil(reach.left()), std::ceil(reach.top()), std::ceil(reach.right()),
                     std::ceil(reach.bottom()));
}

bool QHPopoverPanelFrame::event(QEvent *event)
{
    // The shadow's reach depends on light or dark, so a change of appearance can change the
    // margins; applyReveal() then sets the outer geometry anew around the same frame.
    if (event->type() == EnvironmentChangeEvent::eventType() && m_shadow) {
        m_shadow->setAppearance(QHDrawContext::of(this).appearance);
        applyReveal();
    }
    return QWidget::event(event);
}

void QHPopoverPanelFrame::setFrame(const QRectF &frame)
{
    m_frame = frame;
    applyReveal();
}

void QHPopoverPanelFrame::setSide(std::optional<QHPopoverSide> side)
{
    m_side = side;
    // The reveal starts once, at the first known side. A later change of side, or a pass that
    // gives none, moves the panel without fading it in again.
    if (side && !m_revealed) {
        m_revealed = true;
        // Invisible for its first layout, then in with the side known.
        m_reveal->animateTo(1, QHMotion::easeOut80(), QHReducedMotion::Fade);
    }
    applyReveal();
}

// The caller drops the panel from its table before or right after this call, as the frame deletes
// itself. `done` may run before leave() returns: when the panel was never revealed, under static
// rendering, or when the animation ends at once.
void QHPopoverPanelFrame::leave(std::function<void()> done)
{
    m_leaving = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto finish = [this, done = std::move(done)] {
        // Hidden before `done` runs, because deleteLater() leaves the panel among the layer's
        // children for now and hideWhenEmpty() tells closing panels by their visibility.
        hide();
        deleteLater();
        if (done)
            done();
    };
    if (!m_revealed || env::value(this, qhStaticRendering)) {
        finish();
        return;
    }
    connect(m_reveal, &QHAnimator::finished, this, finish);
    m_reveal->animate(0, QHMotion::easeOut80(), QHReducedMotion::Fade);
    if (!m_reveal->isRunning())
        finish();
}

double QHPopoverPanelFrame::revealProgress() const
{
    // Static rendering skips the animator's value, so the panel is drawn opaque and in its final
    // place from its first layout.
    if (env::value(this, qhStaticRendering))
        return 1;
    return m_reveal->value();
}

// The one place that sets the widget's geometry and opacity, from the frame, side, shadow and
// progress; whatever changes one of these calls it afterwards.
void QHPopoverPanelFrame::applyReveal()
{
    const double p = revealProgress();
    // Positive is down. A panel below its anchor starts higher and slides down: at progress 0.25
    // it stands 4 × 0.75 = 3 points above its frame. One above its anchor starts lower and slides
    // up. An unknown side counts as below.
    const double toward = m_side.value_or(QHPopoverSide::Below) == QHPopoverSide::Above ? revealOffset : -revealOffset;
    // Under reduce motion a closing panel only fades, in place.
    const bool slides = !(m_leaving && env::value(this, qhReduceMotion));
    const QRectF shown = m_frame.translated(0, slides ? toward * (1 - p) : 0);
    const QMargins shadow = shadowMargins().toMargins();
    // The position is rounded and the size rounded up, so fractions never cut the content: a frame
    // at x 10.4, 200.2 wide, becomes x 10, 201 wide, before the shadow margins go on.
    setGeometry(QRect(QPoint(int(std::round(shown.x())), int(std::round(shown.y()))),
                      QSize(int(std::ceil(m_frame.width())), int(std::ceil(m_frame.height()))))
                    .marginsAdded(shadow));
    if (auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect())) {
        opacity->setOpacity(p);
        // A fully opaque panel draws straight, without the effect's offscreen pass.
        opacity->setEnabled(p < 1);
    }
}

void QHPopoverPanelFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect().marginsRemoved(shadowMargins().toMargins()));
}

// While a popover that takes every click outside it shows, it lies over the page as a card does
// and the page's own shortcuts are off: Escape pressed with the keyboard still in the page (a
// panel that took no focus, such as a text shown for reading) closes the popover too. Keys inside
// the panels stay theirs (a menu closes its own submenu first).
class QHPopoverLayer::PageEscape final : public QObject {
public:
    explicit PageEscape(QHPopoverLayer *layer)
        : QObject(layer)
        , m_layer(layer)
    {
    }
    // Takes the filter off the application if it is still installed; the test of qApp in
    // setActive() covers a layer that outlives the application object.
    ~PageEscape() override { setActive(false); }

    // Repeated calls with the same value do nothing, so sync() can call it on each pass and
    // install and remove stay paired.
    void setActive(bool active)
    {
        if (active == m_active || !qApp)
            return;
        m_active = active;
        if (active)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored, but Escape with Shift, Ctrl or another modifier goes on to
        // the page.
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // An application-wide filter also sees objects that are not widgets, such as the native
        // window's; those pass. So do the layer and its panels, which reach keyPressEvent()
        // instead, and widgets of other windows.
        auto *view = qobject_cast<QWidget *>(watched);
        if (!view || view == m_layer || m_layer->isAncestorOf(view) || view->window() != m_layer->window())
            return false;
        m_layer->dismissRootLater();
        // Consumes the key, so the page widget that has the focus does not act on the same Escape.
        return true;
    }

private:
    QHPopoverLayer *m_layer;
    bool m_active = false;
};

QHPopoverLayer::QHPopoverLayer(QHPopoverCenter *center, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
    , m_pageEscape(new PageEscape(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (center) {
        connect(center, &QHPopoverCenter::currentChanged, this, &QHPopoverLayer::sync);
        connect(center, &QHPopoverCenter::submenusChanged, this, &QHPopoverLayer::sync);
        // The open panel takes the new rows in place: its highlight and the pointer's row stay.
        connect(center, &QHPopoverCenter::menuRowsChanged, this, [this](const QUuid &id) {
            QHPopoverPanelFrame *frame = m_panels.value(id);
            auto *menu = frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
            // Rows are replaced for the root menu alone, and only if its panel is already built;
            // an id that is no longer current is ignored.
            if (!menu || !m_center || !m_center->current() || m_center->current()->id != id || !m_center->current()->menu)
                return;
            menu->setItems(m_center->current()->menu->items);
            relayout();
        });
    }
    // Takes up a popover the centre already shows. With none, this hides the layer explicitly, so
    // that showing the content does not show it too.
    sync();
}

QHPopoverLayer::~QHPopoverLayer() = default;

// One panel per id: while an id stays shown, later passes reuse its panel and do not build the
// content again. An id that was closed and comes back gets a new panel, even if the old one is
// still fading. Menu rows win over a content builder; with neither, the panel stays empty.
QHPopoverPanelFrame *QHPopoverLayer::ensurePanel(const QHPopoverPresentation &p)
{
    if (QHPopoverPanelFrame *existing = m_panels.value(p.id))
        return existing;
    auto *panel = new QHPopoverPanelFrame(this);
    // The environment first, so that the content is built seeing the presenter's values.
    env::apply(panel, p.environment);
    QWidget *content = nullptr;
    if (p.menu)
        content = new QHMenuPanel(m_center, p.menu->items, p.menu->level, p.menu->highlightsFirst, p.menu->maxHeight,
                                  panel);
    else if (p.content)
        content = p.content(panel);
    if (content)
        panel->setContent(content);
    m_panels.insert(p.id, panel);
    return panel;
}

// Height is passed as a function because it depends on the width the placement settles on. A panel
// without content measures as zero by zero.
void QHPopoverLayer::place(QHPopoverPanelFrame *panel, const QHPopoverPresentation &p)
{
    QWidget *content = panel->content();
    const double ideal = content ? contentIdealWidth(content) : 0;
    const QRectF frame = QHPopoverPlacement::place(
        QSizeF(width(), height()), p.anchor, p.placement, p.width, ideal,
        [content](double w) { return content ? contentHeight(content, w) : 0.0; });
    panel->setFrame(frame);
}

// Returns copies, the root first and its submenus after it. sync() relies on that order: the first
// entry decides about outside interaction, and later ones are raised over earlier ones. Without a
// root the list is empty.
QList<QHPopoverPresentation> QHPopoverLayer::shownPresentations() const
{
    QList<QHPopoverPresentation> shown;
    if (m_center && m_center->current()) {
        shown << *m_center->current();
        shown << m_center->submenus();
    }
    return shown;
}

void QHPopoverLayer::sync()
{
    // Calls that arrive during a pass return at once, since the pass itself calls the centre and
    // may run panel code while it walks m_panels.
    if (m_syncing || !m_center)
        return;
    m_syncing = true;
    const QList<QHPopoverPresentation> shown = shownPresentations();
    QSet<QUuid> keep;
    for (const QHPopoverPresentation &p : shown)
        keep.insert(p.id);
    for (auto it = m_panels.begin(); it != m_panels.end();) {
        if (!keep.contains(it.key())) {
            // A panel's own code may be on the stack (a row that was chosen): it goes later.
            QPointer<QHPopoverLayer> layer(this);
            // If this runs `done` at once, m_rootId still names the old root and hideWhenEmpty()
            // returns early; the end of the pass decides about the layer.
            it.value()->leave([layer] {
                if (layer)
                    layer->hideWhenEmpty();
            });
            it = m_panels.erase(it);
        } else {
            ++it;
        }
    }
    // A menu that catches every click outside it lies over the page as a card does: the page's
    // own key shortcuts are off under it (Escape and the menu's keys are its own).
    keycover::setCovering(this, !shown.isEmpty() && !shown.first().allowsOutsideInteraction);
    m_pageEscape->setActive(!shown.isEmpty() && !shown.first().allowsOutsideInteraction);
    if (!shown.isEmpty()) {
        m_rootId = shown.first().id;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (!isVisible()) {
            raise();
            show();
        }
        for (const QHPopoverPresentation &p : shown)
            ensurePanel(p)->raise();
        // Placed before shown, so that the pointer meets each panel where it stands.
        layoutPanels();
        for (const QHPopoverPresentation &p : shown)
            m_panels.value(p.id)->show();
    } else {
        m_rootId = QUuid();
        // Clicks reach the window at once; the layer stays until closing panels are gone.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hideWhenEmpty();
    }
    m_syncing = false;
}

// Called at the end of a pass and again as each closing panel goes. A root presented in the
// meantime sets m_rootId, so the end of an older panel's fade leaves the layer up. Closing panels
// are no longer in m_panels, hence the search through the children.
void QHPopoverLayer::hideWhenEmpty()
{
    if (!m_rootId.isNull())
        return;
    for (const QHPopoverPanelFrame *panel : findChildren<QHPopoverPanelFrame *>(Qt::FindDirectChildrenOnly)) {
        if (panel->isVisible())
            return;
    }
    hide();
}

void QHPopoverLayer::layoutPanels()
{
    const QList<QHPopoverPresentation> shown = shownPresentations();
    for (const QHPopoverPresentation &p : shown) {
        if (QHPopoverPanelFrame *panel = m_panels.value(p.id)) {
            place(panel, p);
            // Records the frame for outside-click tests and settles the panel's side.
            m_center->registerFrame(panel->frame(), p.id);
        }
    }
    QRegion panels;
    // Read again rather than taken from `shown`: those copies date from before registerFrame() and
    // would lack the sides it settled.
    for (const QHPopoverPresentation &p : shownPresentations()) {
        if (QHPopoverPanelFrame *panel = m_panels.value(p.id)) {
            panel->setSide(p.side);
            // The shadow is included because a widget's mask clips painting as well as the mouse.
            panels += panel->paintedFrame().toAlignedRect();
        }
    }
    // With outside interaction only the panels take the mouse; clicks elsewhere reach the window.
    const bool catches = !shown.isEmpty() && !shown.first().allowsOutsideInteraction;
    if (catches)
        clearMask();
    else
        setMask(panels.isEmpty() ? QRegion(0, 0, 1, 1).subtracted(QRegion(0, 0, 1, 1)) : panels);
}

void QHPopoverLayer::relayout()
{
    if (m_syncing || !m_center)
        return;
    m_syncing = true;
    layoutPanels();
    m_syncing = false;
}

void QHPopoverLayer::mousePressEvent(QMouseEvent *event)
{
    // Clicks a panel's content left alone bubble up here; only those outside every panel dismiss.
    event->accept();
    // The position is in the layer's coordinates, the same as the frames layoutPanels()
    // registered, so no mapping is needed.
    if (m_center && !m_center->contains(event->position()))
        m_center->dismiss();
}

void QHPopoverLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || !m_center || !m_center->current()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    dismissRootLater();
}

// Shared by the layer's own Escape and PageEscape. The id is taken now, so the delayed call names
// the popover that was open when the key was pressed, not one presented since. With the centre as
// context, the timer is dropped if the centre goes first.
void QHPopoverLayer::dismissRootLater()
{
    if (!m_center)
        return;
    const QUuid root = m_rootId;
    QTimer::singleShot(0, m_center, [center = m_center, root] {
        if (center)
            center->dismiss(root);
    });
}

void QHPopoverLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool QHPopoverLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &QHPopoverLayer::relayout);
    return QWidget::eventFilter(watched, event);
}

QHOverlayHost::QHOverlayHost(QWidget *content, Clock &clock)
    : QObject(content)
    , m_content(content)
    , m_popovers(new QHPopoverCenter(clock, this))
    , m_dialogs(new QHDialogCenter(this))
    , m_effects(new QHEffectsCenter(SystemClock::boot(), this))
    , m_contextMenus(new QHContextMenuRegistry(this))
    , m_effectsLayer(new QHEffectsLayer(m_effects, confettiPalette(), content))
    , m_popoverLayer(new QHPopoverLayer(m_popovers, content))
{
    // of() finds the host by this name, so the two strings must match.
    setObjectName(QStringLiteral("qhOverlayHost"));
    m_contextMenus->setPopovers(m_popovers);
    env::set(content, qhContextMenus, m_contextMenus);
    m_effectsLayer->show();
    new QHContextMenuHook(content, m_contextMenus, m_popovers, m_dialogs);
    m_dialogLayer = new QHDialogLayer(m_dialogs, content);
    connect(m_dialogs, &QHDialogCenter::currentChanged, this, &QHOverlayHost::followFormDialog);
    // Installed after the layers exist, so adding them does not trigger restacking;
    // followContent() then gives them their first geometry and order.
    content->installEventFilter(this);
    followContent();
}

QHOverlayHost::~QHOverlayHost() = default;

// Looks at direct children on each step up, so a host nested deeper wins for the widgets inside
// it. The walk goes on past window borders: a child window without a host finds its parent's.
QHOverlayHost *QHOverlayHost::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = w->findChild<QHOverlayHost *>(QStringLiteral("qhOverlayHost"), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

QHPopoverCenter *QHOverlayHost::popoversOf(const QWidget *widget)
{
    QHOverlayHost *host = of(widget);
    return host ? host->popovers() : nullptr;
}

void QHOverlayHost::setDialogLayer(QWidget *layer)
{
    m_dialogLayer = layer;
    if (layer)
        layer->setParent(m_content);
    followContent();
}

QRectF QHOverlayHost::overlayRect(const QWidget *widget) const
{
    if (!widget || !m_content)
        return {};
    // mapTo() needs the content to be an ancestor of the widget, or the content itself. The layers
    // fill the content from its origin, so content coordinates are overlay coordinates.
    const QPoint topLeft = widget->mapTo(m_content, QPoint(0, 0));
    return QRectF(topLeft, widget->size());
}

void QHOverlayHost::followFormDialog()
{
    if (!m_content)
        return;
    const bool form = m_dialogs->current() && m_dialogs->current()->isForm();
    if (form) {
        // Only the content goes disabled, never the overlays; views disabled already stay theirs.
        for (QWidget *child : m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == m_effectsLayer || child == m_dialogLayer || child == m_popoverLayer || child->isWindow())
                continue;
            // Remembers just what it disabled itself: of three children with one already disabled,
            // two are listed and two come back. A further form dialog adds children that arrived
            // since, without listing one twice.
            if (child->isEnabled() && !m_disabledForForm.contains(child)) {
                child->setEnabled(false);
                m_disabledForForm << child;
            }
        }
    } else {
        for (const QPointer<QWidget> &child : std::as_const(m_disabledForForm)) {
            if (child)
                child->setEnabled(true);
        }
        m_disabledForForm.clear();
    }
}

// Each raise goes over the one before, so the order of calls is the stacking order. QHModalFocus
// reads the same order from the parent's children to tell which overlays may keep the focus.
void QHOverlayHost::stackLayers()
{
    // Effects under dialogs under popovers, all above the content's own children.
    m_effectsLayer->raise();
    if (m_dialogLayer)
        m_dialogLayer->raise();
    m_popoverLayer->raise();
}

void QHOverlayHost::followContent()
{
    if (!m_content)
        return;
    const QRect area = m_content->rect();
    m_effectsLayer->setGeometry(area);
    if (m_dialogLayer)
        m_dialogLayer->setGeometry(area);
    m_popoverLayer->setGeometry(area);
    if (QWidget *window = m_content->window())
        m_contextMenus->setHostFrame(QRectF(m_content->mapTo(window, QPoint(0, 0)), m_content->size()));
    stackLayers();
}

bool QHOverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
            followContent();
            break;
        case QEvent::ChildAdded: {
            auto *child = static_cast<QChildEvent *>(event)->child();
            // Put off by one turn because the event comes while the child may still be under
            // construction. A new child lands on top of its siblings, and the layers then go back
            // over it.
            if (child->isWidgetType() && child != m_effectsLayer && child != m_popoverLayer && child != m_dialogLayer)
                QTimer::singleShot(0, this, &QHOverlayHost::stackLayers);
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QHPopoverAnchor::QHPopoverAnchor(QWidget *view, QHPopoverAlignment alignment, std::optional<double> width,
                                 QHPopoverPresentation::ContentBuilder content)
    : QHPopoverToggle(view)
    , m_view(view)
    , m_alignment(alignment)
    , m_width(width)
    , m_content(std::move(content))
{
    view->installEventFilter(this);
}

QHPopoverAnchor::~QHPopoverAnchor()
{
    if (m_presented && m_center)
        m_center->dismiss(m_id);
}

QRectF QHPopoverAnchor::frame() const
{
    QHOverlayHost *host = QHOverlayHost::of(m_view);
    if (!host)
        return {};
    const QRectF own = host->overlayRect(m_view);
    return m_adjust ? m_adjust(own) : own;
}

void QHPopoverAnchor::setPresented(bool presented)
{
    // Also ends the round trip on closing: the flag changes before the centre is told, so a
    // dismiss callback that comes back here finds nothing to do.
    if (presented == m_presented)
        return;
    m_presented = presented;
    if (presented) {
        m_center = QHOverlayHost::popoversOf(m_view);
        if (!m_center) {
            // Beneath no host nothing can show.
            m_presented = false;
            // Sent although no true came before it, so a control that already shows itself as open
            // can return to closed.
            Q_EMIT presentedChanged(false);
            return;
        }
        QHPopoverPresentation p;
        p.id = m_id;
        p.anchor = frame();
        p.placement = QHPopoverPlacementMode::anchored(m_alignment);
        p.width = m_width;
        p.content = m_content;
        if (m_menu)
            p.menu = m_menu();
        // The panel is a child of the layer, not of the view, so it would not inherit the view's
        // values; ensurePanel() applies this copy before building the content.
        p.environment = env::snapshot(m_view);
        p.onDismiss = [self = QPointer<QHPopoverAnchor>(this)] {
            if (self)
                self->setPresented(false);
        };
        p.allowsOutsideInteraction = m_allowsOutsideInteraction;
        followAncestors(true);
        Q_EMIT presentedChanged(true);
        m_center->present(std::move(p));
    } else {
        followAncestors(false);
        Q_EMIT presentedChanged(false);
        if (m_center)
            m_center->dismiss(m_id);
    }
}

// Runs the menu function again but uses its rows alone; level, highlight and maximum height stay
// as they were when the menu opened.
void QHPopoverAnchor::updateMenu()
{
    if (m_presented && m_center && m_menu)
        m_center->updateMenu(m_menu().items, m_id);
}

// Drops the old filters first, so calling it with true again rebuilds the chain after a change of
// parent without duplicates. The host's content is left out: the layers move with it, so its own
// moves do not change the anchor's frame.
void QHPopoverAnchor::followAncestors(bool follow)
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    if (!follow || !m_view)
        return;
    QHOverlayHost *host = QHOverlayHost::of(m_view);
    const QWidget *top = host ? host->content() : nullptr;
    for (QWidget *ancestor = m_view->parentWidget(); ancestor && ancestor != top; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.append(ancestor);
    }
}

void QHPopoverAnchor::setAllowsOutsideInteraction(bool allows)
{
    if (allows == m_allowsOutsideInteraction)
        return;
    m_allowsOutsideInteraction = allows;
    // Before the first presentation there is no centre; the stored flag then goes out with the
    // next one.
    if (m_center)
        m_center->setAllowsOutsideInteraction(allows, m_id);
}

bool QHPopoverAnchor::eventFilter(QObject *watched, QEvent *event)
{
    // These are the view's ancestors, watched while presented. A move or resize of one shifts the
    // anchor, and a new parent for one changes the chain above it.
    if (watched != m_view && m_presented) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_center)
                m_center->updateAnchor(frame(), m_id);
            break;
        case QEvent::ParentChange:
            followAncestors(true);
            break;
        default:
            break;
        }
    }
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_presented && m_center)
                m_center->updateAnchor(frame(), m_id);
            break;
        case QEvent::Hide:
            // Its window minimised hides the view only for a while (a spontaneous hide): the
            // popover comes back with it, as the user left it.
            if (!event->spontaneous())
                setPresented(false);
            break;
        case QEvent::ParentChange:
            if (m_presented)
                followAncestors(true);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_QHOverlayHost.cpp"
