#include "ui/scratchpad/views/ScratchpadWindowView.h"

#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "ui/scratchpad/views/ScratchpadContentCard.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadRail.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QSignalBlocker>

namespace qh {

namespace {

// Takes the click that would reach the editor under an open drawer; draws nothing.
// Not a kit control: it draws nothing and only takes a click.
class Scrim final : public QAbstractButton {
public:
    explicit Scrim(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override {}
};

// The window for assistive technologies: the scrim is never there, and the note under an open
// drawer is not either, so a screen reader stays in the drawer the user sees.
class WindowViewAccessible final : public QAccessibleWidget {
public:
    explicit WindowViewAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Grouping) {}

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = children();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override { return int(children().indexOf(child)); }

private:
    QList<QAccessibleInterface *> children() const
    {
        const auto *view = static_cast<const ScratchpadWindowView *>(widget());
        QList<QAccessibleInterface *> out;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (!c)
                continue;
            const QObject *o = c->object();
            if (o == view->scrim() || (o && o == view->card() && view->drawerShown()))
                continue;
            out.append(c);
        }
        return out;
    }
};

} // namespace

ScratchpadSidebarToggle &ScratchpadSidebarToggle::instance()
{
    static ScratchpadSidebarToggle toggle;
    return toggle;
}

ScratchpadWindowView::ScratchpadWindowView(ScratchpadWindowModel *model, QObject *panel, const ScratchpadViewServices &services, Clock &clock,
                                           std::function<void()> onToggleSize, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_panel(panel)
    , m_services(services)
    , m_clock(clock)
    , m_topBar(nullptr)
    , m_rail(nullptr)
    , m_railMotion(new QHAnimator(this, 0, clock))
    , m_scrim(new Scrim(this))
    , m_host(nullptr)
{
    registerControlAccessible("qh::ScratchpadWindowView",
                              [](QObject *o) -> QAccessibleInterface * { return new WindowViewAccessible(static_cast<QWidget *>(o)); });
    // The window's views move on the window's clock.
    if (!m_services.motionClock)
        m_services.motionClock = &clock;
    m_topBar = new ScratchpadTopBar(model, m_services, std::move(onToggleSize), std::move(onClose), this);
    m_rail = new ScratchpadRail(model, m_services, clock, this);
    m_scrim->hide();
    connect(m_scrim, &QAbstractButton::clicked, this, [this] { setRailOpen(false); });
    m_rail->onOpenChange = [this](bool open, bool animated) { setRailOpen(open, animated); };
    connect(m_railMotion, &QHAnimator::valueChanged, this, &ScratchpadWindowView::relayout);
    connect(model, &ScratchpadWindowModel::changed, this, &ScratchpadWindowView::syncCard);
    if (m_services.preferences)
        connect(m_services.preferences, &ScratchpadPreferences::changed, this, &ScratchpadWindowView::relayout);
    connect(&ScratchpadSidebarToggle::instance(), &ScratchpadSidebarToggle::toggleRequested, this, [this](QObject *sender) {
        if (sender && sender == m_panel)
            toggleRail();
    });
    // Each tab's editor view waits here between its cards, so showing a tab again does not lay
    // its note out anew; views of tabs that left the window let their text views go.
    m_services.takeEditorView = [this](ScratchpadSession *session) -> ScratchpadEditorView * {
        const QPointer<ScratchpadEditorView> kept = m_editorViews.take(session->id());
        return kept.data();
    };
    m_services.keepEditorView = [this](ScratchpadSession *session, ScratchpadEditorView *view) {
        if (m_closing) {
            // The window goes with its card (also as a child of a window being deleted, whose
            // focus chain is half gone): the session keeps its text view, the editor view goes.
            if (auto *text = view->findChild<ScratchpadTextView *>())
                text->setParent(nullptr);
            delete view;
            return;
        }
        view->setParent(this);
        view->hide();
        m_editorViews.insert(session->id(), view);
    };
    m_host = new QHOverlayHost(this, clock);
    if (m_services.defaults)
        new QHPointerPreference(*m_services.defaults, this, this);
    syncCard();
}

ScratchpadWindowView::~ScratchpadWindowView()
{
    // The card and the kept editor views go before the sessions' text views would go with them.
    // The view goes as one: hidden first, so the keyboard does not walk through the card's parts
    // as each of them goes.
    m_closing = true;
    hide();
    delete m_card;
    m_card = nullptr;
    for (const QPointer<ScratchpadEditorView> &view : std::as_const(m_editorViews)) {
        if (!view)
            continue;
        if (auto *text = view->findChild<ScratchpadTextView *>())
            text->setParent(nullptr);
        delete view.data();
    }
}

double ScratchpadWindowView::openRailWidth(double width)
{
    return ScratchpadWindowMetrics::openRailWidth(width);
}

bool ScratchpadWindowView::overlayMode(double width)
{
    return ScratchpadWindowMetrics::railOverlaysEditor(width);
}

bool ScratchpadWindowView::savedOpen() const
{
    return m_services.preferences ? m_services.preferences->isSidebarOpen() : m_savedOpen;
}

bool ScratchpadWindowView::isRailOpen() const
{
    if (overlayMode(width()))
        return m_drawerOpen.value_or(savedOpen());
    return savedOpen();
}

void ScratchpadWindowView::setRailOpen(bool open, bool animated)
{
    // A drawer's state is this window's own; a rail beside the note is the saved preference.
    if (overlayMode(width()))
        m_drawerOpen = open;
    else if (m_services.preferences)
        m_services.preferences->setSidebarOpen(open);
    else
        m_savedOpen = open;
    if (animated)
        m_railMotion->animate(isRailOpen() ? 1 : 0, QHMotion::scratchpadRail(), QHReducedMotion::Fade);
    relayout();
}

void ScratchpadWindowView::toggleRail()
{
    setRailOpen(!isRailOpen(), true);
}

double ScratchpadWindowView::railOpening() const
{
    return m_railMotion->value();
}

bool ScratchpadWindowView::isRailSliding() const
{
    return m_railMotion->isRunning();
}

bool ScratchpadWindowView::drawerShown() const
{
    return overlayMode(width()) && isRailOpen();
}

double ScratchpadWindowView::leadingInset() const
{
    const double w = width();
    if (!savedOpen() || overlayMode(w))
        return ScratchpadWindowMetrics::closedRailWidth;
    return openRailWidth(w);
}

void ScratchpadWindowView::syncCard()
{
    // Views kept for tabs this window no longer has.
    for (auto it = m_editorViews.begin(); it != m_editorViews.end();) {
        ScratchpadSession *session = m_model ? m_model->session(it.key()) : nullptr;
        if (session && it.value()) {
            ++it;
            continue;
        }
        if (it.value()) {
            // The session may live on in another window: its text view is not ours to delete.
            const auto *text = it.value()->findChild<ScratchpadTextView *>();
            if (text)
                const_cast<ScratchpadTextView *>(text)->setParent(nullptr);
            delete it.value().data();
        }
        it = m_editorViews.erase(it);
    }
    ScratchpadSession *active = m_model ? m_model->activeSession() : nullptr;
    if (m_card && m_card->session() == active)
        return;
    // Each tab gets a fresh card. The card that leaves goes once its successor stands, and the
    // keyboard it held moves to the successor's note first, never through its buttons as it goes.
    ScratchpadContentCard *leaving = m_card;
    m_card = active ? new ScratchpadContentCard(active, m_model, m_services, this) : nullptr;
    relayout();
    // Shown at its size: a long note is laid out once, not first at a placeholder width.
    if (m_card)
        m_card->show();
    if (leaving) {
        const QWidget *focused = QApplication::focusWidget();
        if (m_card && focused && leaving->isAncestorOf(focused))
            focusScratchpadEditor(active);
        delete leaving;
    }
}

void ScratchpadWindowView::showEvent(QShowEvent *)
{
    // The window takes the user's appearance once it is on screen: the panel that hosts this
    // view (or the view itself, shown alone), unless that window already has its look.
    QWidget *top = window();
    if (!m_appearanceMade && top && !top->findChild<AppAppearanceAnchor *>(QString(), Qt::FindDirectChildrenOnly)) {
        m_appearanceMade = true;
        auto *anchor = new AppAppearanceAnchor(top);
        if (m_services.defaults)
            anchor->followSetting(*m_services.defaults);
    }
    relayout();
}

void ScratchpadWindowView::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ScratchpadWindowView::relayout()
{
    const double w = width();
    const double h = height();
    const bool overlay = overlayMode(w);
    if (m_lastOverlay && *m_lastOverlay != overlay)
        m_drawerOpen.reset(); // crossing between the modes forgets the drawer
    m_lastOverlay = overlay;
    const bool open = isRailOpen();
    // A change made without motion (a click on the scrim, a note chosen in a drawer, crossing
    // between the modes, the saved setting changed elsewhere) shows at once.
    if (m_railMotion->target() != (open ? 1.0 : 0.0)) {
        const QSignalBlocker quiet(m_railMotion); // this pass lays out the new value
        m_railMotion->setValue(open ? 1 : 0);
    }
    const double opening = m_railMotion->value();
    const double closedWidth = ScratchpadWindowMetrics::closedRailWidth;
    const double shownRailWidth = closedWidth + (ScratchpadWindowMetrics::railWidth(w, true) - closedWidth) * opening;
    const double bodyTop = 44;
    const double bodyHeight = std::max(0.0, h - bodyTop);
    m_topBar->setWindowWidth(w);
    m_topBar->setGeometry(0, 0, int(w), int(bodyTop));
    // Beside the note the note moves with the rail; a drawer slides over it.
    const double inset = overlay ? closedWidth : shownRailWidth;
    if (m_card) {
        m_card->setGeometry(QRectF(inset, bodyTop, std::max(0.0, w - inset), bodyHeight).toRect());
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    const bool drawer = overlay && open;
    if (drawer != m_drawerWasShown) {
        m_drawerWasShown = drawer;
        // The note leaves or rejoins what assistive technologies see of the window.
        if (QAccessible::isActive()) {
            QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&reorder);
        }
    }
    m_scrim->setVisible(drawer);
    m_scrim->setGeometry(QRectF(0, bodyTop, w, bodyHeight).toRect());
    m_rail->setWindowWidth(w);
    m_rail->setOverlaysEditor(overlay);
    m_rail->setOpen(open);
    m_rail->setGeometry(QRectF(0, bodyTop, shownRailWidth, bodyHeight).toRect());
    if (m_card)
        m_card->setVisible(true);
    m_scrim->raise();
    m_rail->raise();
    if (m_host && m_host->popoverLayer()) {
        // The overlays stay above the window's own views.
        if (QWidget *dialogs = m_host->dialogLayer())
            dialogs->raise();
        m_host->popoverLayer()->raise();
    }
    update();
}

void ScratchpadWindowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), ScratchpadWindowMetrics::windowCornerRadius),
                     QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_ScratchpadWindowView.cpp"
