#include "scratchpad/views/ScratchpadWindowView.h"

#include "scratchpad/editor/ScratchpadEditorView.h"
#include "scratchpad/editor/ScratchpadTextView.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/views/ScratchpadContentCard.h"
#include "scratchpad/views/ScratchpadRail.h"
#include "scratchpad/views/ScratchpadTopBar.h"
#include "scratchpad/window/ScratchpadWindowMetrics.h"
#include "scratchpad/window/ScratchpadWindowModel.h"
#include "ui/design/AppAppearance.h"
#include "ui/design/Hover.h"
#include "ui/design/OverlayHost.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHShapeTokens.h"

#include <QAbstractButton>
#include <QPainter>

namespace qh {

namespace {

// Takes the click that would reach the editor under an open drawer; draws nothing.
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
    , m_topBar(new ScratchpadTopBar(model, services, std::move(onToggleSize), std::move(onClose), this))
    , m_rail(new ScratchpadRail(model, services, clock, this))
    , m_scrim(new Scrim(this))
    , m_host(nullptr)
{
    m_scrim->hide();
    connect(m_scrim, &QAbstractButton::clicked, this, [this] { setRailOpen(false); });
    m_rail->onOpenChange = [this](bool open) { setRailOpen(open); };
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

void ScratchpadWindowView::setRailOpen(bool open)
{
    // A drawer's state is this window's own; a rail beside the note is the saved preference.
    if (overlayMode(width()))
        m_drawerOpen = open;
    else if (m_services.preferences)
        m_services.preferences->setSidebarOpen(open);
    else
        m_savedOpen = open;
    relayout();
}

void ScratchpadWindowView::toggleRail()
{
    setRailOpen(!isRailOpen());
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
    // Each tab gets a fresh card.
    delete m_card;
    m_card = nullptr;
    if (active)
        m_card = new ScratchpadContentCard(active, m_model, m_services, this);
    relayout();
    // Shown at its size: a long note is laid out once, not first at a placeholder width.
    if (m_card)
        m_card->show();
}

void ScratchpadWindowView::showEvent(QShowEvent *)
{
    // The window takes the user's appearance once it is on screen.
    if (!m_appearanceMade && window() && !window()->findChild<AppAppearanceAnchor *>(QString(), Qt::FindDirectChildrenOnly) && window() == this) {
        m_appearanceMade = true;
        auto *anchor = new AppAppearanceAnchor(this);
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
    const double bodyTop = 44;
    const double bodyHeight = std::max(0.0, h - bodyTop);
    m_topBar->setWindowWidth(w);
    m_topBar->setGeometry(0, 0, int(w), int(bodyTop));
    const double inset = leadingInset();
    if (m_card) {
        m_card->setGeometry(QRectF(inset, bodyTop, std::max(0.0, w - inset), bodyHeight).toRect());
        m_card->setAccessibleName(QString());
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    const bool drawer = overlay && open;
    m_scrim->setVisible(drawer);
    m_scrim->setGeometry(QRectF(0, bodyTop, w, bodyHeight).toRect());
    m_rail->setWindowWidth(w);
    m_rail->setOverlaysEditor(overlay);
    m_rail->setOpen(open);
    m_rail->setGeometry(QRectF(0, bodyTop, ScratchpadWindowMetrics::railWidth(w, open), bodyHeight).toRect());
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
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh
