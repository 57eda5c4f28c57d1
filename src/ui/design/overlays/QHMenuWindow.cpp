#include "ui/design/overlays/QHMenuWindow.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHPopoverPlacement.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <cmath>

namespace qh {

QHMenuWindowPopup::QHMenuWindowPopup(QHMenuWindow *owner, QHMenuPanel *panel)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_owner(owner)
    , m_panel(panel)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("qhMenuWindowPopup"));
    setMouseTracking(true);
    panel->setParent(this);
    setFocusProxy(panel);
}

QHMenuPanel *QHMenuWindowPopup::panelAt(const QPointF &global) const
{
    if (!m_owner)
        return nullptr;
    for (QHMenuWindowPopup *p : m_owner->popups()) {
        const QRect menu(p->panel()->mapToGlobal(QPoint(0, 0)), p->panel()->size());
        if (p != this && p->isVisible() && menu.contains(global.toPoint()))
            return p->panel();
    }
    return nullptr;
}

void QHMenuWindowPopup::forward(QHMenuPanel *target, QMouseEvent *event)
{
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), local, local, event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers());
    QCoreApplication::sendEvent(target, &copy);
}

void QHMenuWindowPopup::setHoverTarget(QHMenuPanel *target)
{
    if (m_hoverTarget == target)
        return;
    if (m_hoverTarget) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_hoverTarget, &leave);
    }
    m_hoverTarget = target;
}

void QHMenuWindowPopup::mousePressEvent(QMouseEvent *event)
{
    // Presses on the panel go to the panel; those that reach the popup are outside it (on its
    // shadow, or anywhere else through the grab).
    event->accept();
    if (m_panel->geometry().contains(event->position().toPoint()))
        return;
    if (QHMenuPanel *other = panelAt(event->globalPosition())) {
        m_pressTarget = other;
        forward(other, event);
        return;
    }
    // Outside every level, with any button: the whole menu goes.
    if (m_owner)
        m_owner->close();
}

void QHMenuWindowPopup::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (QHMenuPanel *target = m_pressTarget.data()) {
        m_pressTarget = nullptr;
        forward(target, event);
    }
}

void QHMenuWindowPopup::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // The grab sends every move to the newest level; the others still follow the pointer.
    QHMenuPanel *other = m_panel->geometry().contains(event->position().toPoint()) ? nullptr : panelAt(event->globalPosition());
    setHoverTarget(other);
    if (other)
        forward(other, event);
}

void QHMenuWindowPopup::placePanel(const QRect &rect)
{
    m_panelRect = rect;
    m_panel->setGeometry(m_panelRect.isNull() ? this->rect() : m_panelRect);
}

void QHMenuWindowPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_panel->setGeometry(m_panelRect.isNull() ? rect() : m_panelRect);
}

void QHMenuWindowPopup::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Closed by the system (the grab lost, another application taking over): the menu goes.
    if (m_owner)
        QMetaObject::invokeMethod(m_owner, [owner = m_owner] {
            if (owner)
                owner->popupClosedElsewhere();
        }, Qt::QueuedConnection);
}

QHMenuWindow::QHMenuWindow(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_popovers(new QHPopoverCenter(clock, this))
{
    connect(m_popovers, &QHPopoverCenter::currentChanged, this, &QHMenuWindow::sync);
    connect(m_popovers, &QHPopoverCenter::submenusChanged, this, &QHMenuWindow::sync);
    // Left open, its popups would stand where no screen is (a monitor unplugged under the
    // floating widget's menu), holding the pointer's grab out of sight. Under a plain core
    // application (the design environment is built there too) there are no screens to watch, and
    // qGuiApp would name an object that is no QGuiApplication.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::screenRemoved, this, [this](QScreen *screen) {
            if (m_open && screen == m_screen)
                close();
        });
    }
}

QHMenuWindow::~QHMenuWindow()
{
    m_onClose = nullptr;
    close();
}

QScreen *QHMenuWindow::screenAt(const QPoint &globalPoint)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(globalPoint))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

void QHMenuWindow::show(const QList<QHMenuItem> &items, const QPoint &globalPoint, std::function<void()> onClose)
{
    close();
    if (items.isEmpty())
        return;
    QScreen *screen = screenAt(globalPoint);
    if (!screen)
        return;
    m_area = screen->availableGeometry();
    m_open = true;
    m_screen = screen;
    m_screenMoved = connect(screen, &QScreen::geometryChanged, this, &QHMenuWindow::close);
    m_onClose = std::move(onClose);
    QHPopoverPresentation p;
    p.id = QUuid::createUuid();
    p.anchor = QRectF(QPointF(globalPoint - m_area.topLeft()), QSizeF(0, 0));
    p.placement = QHPopoverPlacementMode::point();
    p.menu = QHPopoverPresentation::Menu{items, 0, false, std::nullopt};
    p.onDismiss = [self = QPointer<QHMenuWindow>(this)] {
        if (self)
            self->close();
    };
    m_popovers->present(std::move(p));
}

void QHMenuWindow::close()
{
    if (!m_open)
        return;
    m_open = false;
    disconnect(m_screenMoved);
    m_screen = nullptr;
    m_popovers->dismiss();
    sync();
    if (std::function<void()> onClose = std::exchange(m_onClose, nullptr))
        onClose();
}

void QHMenuWindow::popupClosedElsewhere()
{
    if (!m_open)
        return;
    for (const QPointer<QHMenuWindowPopup> &p : std::as_const(m_popups)) {
        if (p && !p->isVisible()) {
            close();
            return;
        }
    }
}

QHMenuWindowPopup *QHMenuWindow::popup(int level) const
{
    return level >= 0 && level < m_order.size() ? m_popups.value(m_order.at(level)).data() : nullptr;
}

QList<QHMenuWindowPopup *> QHMenuWindow::popups() const
{
    QList<QHMenuWindowPopup *> list;
    for (const QUuid &id : m_order) {
        if (QHMenuWindowPopup *p = m_popups.value(id))
            list << p;
    }
    return list;
}

void QHMenuWindow::sync()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QList<QHPopoverPresentation> shown;
    if (m_open && m_popovers->current()) {
        shown << *m_popovers->current();
        shown << m_popovers->submenus();
    }
    QList<QUuid> order;
    for (const QHPopoverPresentation &p : shown)
        order << p.id;
    // Deeper levels go first, so that each popup closes on top of its parent.
    for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
        if (order.contains(*it))
            continue;
        if (QPointer<QHMenuWindowPopup> popup = m_popups.take(*it)) {
            popup->hide();
            popup->deleteLater();
        }
    }
    m_order = order;
    // The user's appearance choice, read once per menu level as it opens.
    const AppAppearance choice = AppAppearances::panelChoice();
    bool first = true; // the root level
    for (const QHPopoverPresentation &p : shown) {
        const bool isRoot = std::exchange(first, false);
        QPointer<QHMenuWindowPopup> popup = m_popups.value(p.id);
        if (popup)
            continue;
        auto *panel = new QHMenuPanel(m_popovers, p.menu ? p.menu->items : QList<QHMenuItem>(),
                                      p.menu ? p.menu->level : 0, p.menu && p.menu->highlightsFirst);
        popup = new QHMenuWindowPopup(this, panel);
        (new AppAppearanceAnchor(popup))->setChoice(choice);
        // The shadow needs a desktop that composites: elsewhere a translucent window's clear
        // pixels would show black.
        const bool shadowed = m_composites && m_composites();
        if (shadowed) {
            // Clear around the menu: only the menu and its shadow draw (the look's anchor fills
            // a window with its background).
            popup->setAttribute(Qt::WA_TranslucentBackground);
            popup->setAutoFillBackground(false);
            auto *shadow = new QHShadowBackdrop(panel, QHShadow::lg, [](const QRectF &r) {
                return QHShapeTokens::roundedRect(r, QHMenuPanel::cornerRadius);
            });
            shadow->setAppearance(QHDrawContext::of(popup).appearance);
            // Drawn only: a reader meets the menu, not an unnamed pane beside it.
            qhLeaveOutOfAccessibleTree(shadow);
        }
        const QPoint origin = m_area.topLeft();
        panel->setOverlayMapping([panel, origin](const QPointF &local) {
            return QPointF(panel->mapToGlobal(local.toPoint()) - origin) + (local - QPointF(local.toPoint()));
        });
        const QSize ideal = panel->sizeHint();
        const QRectF frame = QHPopoverPlacement::place(
            QSizeF(m_area.size()), p.anchor, p.placement, p.width, ideal.width(),
            [panel](double w) { return double(panel->heightForWidth(int(std::ceil(w)))); });
        m_popovers->registerFrame(frame, p.id);
        const QRect menu(origin + frame.topLeft().toPoint(), QSize(int(std::ceil(frame.width())), int(std::ceil(frame.height()))));
        if (shadowed) {
            // Whole pixels of the shadow's reach, cut at the available area as the screen's
            // visible frame cuts it.
            const QMarginsF reach = QHShadows::extent(QHShadow::lg, isDark(QHDrawContext::of(popup).appearance));
            const QMargins room(int(std::ceil(reach.left())), int(std::ceil(reach.top())), int(std::ceil(reach.right())),
                                int(std::ceil(reach.bottom())));
            const bool coversScreen = isRoot && m_coversScreen && m_coversScreen();
            const QRect outer = coversScreen ? m_area.united(menu) : menu.marginsAdded(room).intersected(m_area).united(menu);
            popup->setGeometry(outer);
            popup->placePanel(menu.translated(-outer.topLeft()));
        } else {
            popup->setGeometry(menu);
        }
        m_popups.insert(p.id, popup);
        popup->show();
        panel->setFocus(Qt::PopupFocusReason);
    }
    m_syncing = false;
}

} // namespace qh

#include "moc_QHMenuWindow.cpp"
