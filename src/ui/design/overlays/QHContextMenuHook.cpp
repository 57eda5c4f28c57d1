#include "ui/design/overlays/QHContextMenuHook.h"

#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/controls/QHButton.h"

#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace qh {

namespace {

bool isTextInput(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
            || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

QHContextMenuRegion *regionOf(QObject *view)
{
    return view ? view->findChild<QHContextMenuRegion *>(QStringLiteral("qhContextMenuRegion"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// A region's view as assistive technologies see it: the widget with one more action, "Show
// Menu", that opens the region's menu as the right button would.
class RegionAccessible final : public QAccessibleWidget {
public:
    explicit RegionAccessible(QWidget *view)
        : QAccessibleWidget(view)
    {
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() + QHContextMenuRegion::accessibleActionNames(widget());
    }
    void doAction(const QString &name) override
    {
        if (!QHContextMenuRegion::doAccessibleAction(widget(), name))
            QAccessibleWidget::doAction(name);
    }
};

// Our own view classes built straight on QWidget get the region's interface; one of Qt's
// classes (a button, a frame) or one with an interface of its own keeps that.
void offerShowMenu(QWidget *view)
{
    const QMetaObject *own = view->metaObject();
    for (const QMetaObject *mo = own; mo != &QWidget::staticMetaObject; mo = mo->superClass()) {
        if (!mo)
            return;
        const QByteArray name(mo->className());
        if (name.startsWith('Q') && !name.contains("::"))
            return;
    }
    if (own == &QWidget::staticMetaObject || hasControlAccessible(own->className()))
        return;
    registerControlAccessible(own->className(),
                              [](QObject *o) -> QAccessibleInterface * { return new RegionAccessible(static_cast<QWidget *>(o)); });
}

} // namespace

QHContextMenuRegion *QHContextMenuRegion::attach(QWidget *view, std::function<QList<QHMenuItem>()> items,
                                                 std::function<void(bool)> isPresented)
{
    if (!view)
        return nullptr;
    offerShowMenu(view);
    return new QHContextMenuRegion(view, std::move(items), std::move(isPresented), false);
}

QHContextMenuRegion *QHContextMenuRegion::attachOccluder(QWidget *view)
{
    return view ? new QHContextMenuRegion(view, [] { return QList<QHMenuItem>(); }, {}, true) : nullptr;
}

QHContextMenuRegion::QHContextMenuRegion(QWidget *view, std::function<QList<QHMenuItem>()> items,
                                         std::function<void(bool)> isPresented, bool isOccluder)
    : QObject(view)
    , m_view(view)
    , m_entry(std::make_shared<QHContextMenuRegistry::Entry>())
{
    setObjectName(QStringLiteral("qhContextMenuRegion"));
    m_entry->items = items ? std::move(items) : [] { return QList<QHMenuItem>(); };
    m_entry->isOccluder = isOccluder;
    if (isPresented) {
        m_entry->onPresent = [isPresented] { isPresented(true); };
        m_entry->onDismiss = [isPresented] { isPresented(false); };
    }
    view->installEventFilter(this);
    refresh();
}

QHContextMenuRegion::~QHContextMenuRegion()
{
    unregister();
}

void QHContextMenuRegion::unregister(bool viewStays)
{
    // Still registered while the menu closes: whatever the closing sets off that refreshes this
    // region finds it registered and adds no entry again.
    if (m_registry)
        m_registry->removeEntry(m_id, viewStays);
    m_registry = nullptr;
}

void QHContextMenuRegion::refresh()
{
    if (!m_view)
        return;
    QHContextMenuRegistry *registry = env::value(m_view.data(), qhContextMenus);
    // A view inside a window that hides (closed to the tray) or moves to another hears that its
    // open menu closed. A window's own view is not told: its hide may come from its destructor.
    const bool viewStays = !m_view->isWindow();
    if (registry != m_registry)
        unregister(viewStays);
    if (!registry || !m_view->isVisible()) {
        unregister(viewStays);
        return;
    }
    m_entry->layer = env::value(m_view.data(), qhContextMenuLayer);
    m_entry->environment = env::snapshot(m_view);
    // What scrolling and clipping leave of the view, in window space; empty when none. Only the
    // enclosing views cut it: its own children are part of the region however they paint, so a
    // row drawn by an opaque child (a frame with its own background, a text view's viewport)
    // still owns its clicks.
    QRect visible = m_view->rect();
    QPoint origin; // the view's top-left in the coordinates of the parent reached so far
    for (const QWidget *w = m_view; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        origin += w->pos();
        visible &= w->parentWidget()->rect().translated(-origin);
    }
    QWidget *window = m_view->window();
    m_entry->frame = visible.isEmpty() ? QRectF()
                                       : QRectF(QRectF(visible).translated(QPointF(m_view->mapTo(window, QPoint(0, 0)))));
    if (!m_registry) {
        registry->addEntry(m_id, m_entry);
        m_registry = registry;
    }
}

QString QHContextMenuRegion::showMenuActionName()
{
    return QCoreApplication::translate("QHContextMenuRegion", "Show Menu");
}

QStringList QHContextMenuRegion::accessibleActionNames(const QWidget *view)
{
    const QHContextMenuRegion *region = regionOf(const_cast<QWidget *>(view));
    return region && !region->entry()->isOccluder ? QStringList{showMenuActionName()} : QStringList();
}

bool QHContextMenuRegion::doAccessibleAction(QWidget *view, const QString &name)
{
    if (name != showMenuActionName())
        return false;
    if (QHContextMenuRegion *region = regionOf(view); region && !region->entry()->isOccluder)
        region->showMenu();
    return true;
}

void QHContextMenuRegion::showMenu()
{
    refresh();
    if (m_registry)
        m_registry->showMenuFor(m_id);
}

bool QHContextMenuRegion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            refresh();
            break;
        default:
            if (event->type() == EnvironmentChangeEvent::eventType())
                refresh();
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QHContextMenuHook::QHContextMenuHook(QWidget *content, QHContextMenuRegistry *registry, QHPopoverCenter *popovers,
                                     QHDialogCenter *dialogs)
    : QObject(content)
    , m_content(content)
    , m_registry(registry)
    , m_popovers(popovers)
    , m_dialogs(dialogs)
{
    content->installEventFilter(this);
    attachToWindow();
}

QHContextMenuHook::~QHContextMenuHook()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void QHContextMenuHook::attachToWindow()
{
    if (!m_content)
        return;
    QWidget *top = m_content->window();
    QWindow *window = top ? top->windowHandle() : nullptr;
    if (m_registry)
        m_registry->setHostFrame(QRectF(m_content->mapTo(top, QPoint(0, 0)), m_content->size()));
    if (window == m_window)
        return;
    // One watched window at a time: the old one's clicks are no longer looked at.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool QHContextMenuHook::handle(const QPointF &windowPoint, QWidget *target)
{
    if (!m_registry || !m_content)
        return false;
    if (m_dialogs && m_dialogs->current())
        return false;
    if (isTextInput(target))
        return false;
    attachToWindow();
    if (m_popovers && m_popovers->current()
        && m_popovers->contains(windowPoint - m_registry->hostFrame().topLeft()))
        return true;
    // Frames can move without telling their views (a scrolled viewport): measure them now.
    QWidget *top = m_content->window();
    for (QHContextMenuRegion *region : top->findChildren<QHContextMenuRegion *>(QStringLiteral("qhContextMenuRegion")))
        region->refresh();
    return m_registry->showMenuAt(windowPoint);
}

bool QHContextMenuHook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
            attachToWindow();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != m_window || !m_content)
        return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The right button with any modifiers; Ctrl+left is the lists' toggle, not a menu.
        if (mouse->button() != Qt::RightButton)
            return false;
        QWidget *top = m_content->window();
        if (QApplication::activePopupWidget())
            return false;
        const QPointF at = mouse->position();
        QWidget *target = top->childAt(at.toPoint());
        return handle(at, target);
    }
    if (event->type() == QEvent::ContextMenu) {
        auto *menu = static_cast<QContextMenuEvent *>(event);
        if (menu->reason() != QContextMenuEvent::Keyboard)
            return false;
        QWidget *focus = QApplication::focusWidget();
        QWidget *top = m_content->window();
        if (!focus || focus->window() != top)
            return false;
        // The Menu key opens the menu of the region holding the focused view's centre.
        const QPointF at = focus->mapTo(top, focus->rect().center());
        return handle(at, focus);
    }
    return false;
}

} // namespace qh

#include "moc_QHContextMenuHook.cpp"
