#pragma once

#include "ui/design/overlays/QHContextMenuRegistry.h"

#include <QPointer>
#include <QStringList>
#include <QWindow>
#include <QWidget>

#include <functional>
#include <memory>



namespace qh {

class QHDialogCenter;
class QHPopoverCenter;

// Makes a view a context-menu region of the window's registry (found as qhContextMenus up its
// parent chain): its entry is registered while the view is shown and keeps the visible part of
// the view (what scrolling leaves of it) in window space. An occluder has no menu and keeps the
// regions below it from opening theirs.
class QHContextMenuRegion final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHContextMenuRegion)
public:
    static QHContextMenuRegion *attach(QWidget *view, std::function<QList<QHMenuItem>()> items,
                                       std::function<void(bool shown)> isPresented = {});
    static QHContextMenuRegion *attachOccluder(QWidget *view);
    ~QHContextMenuRegion() override;

    const QUuid &id() const { return m_id; }
    const std::shared_ptr<QHContextMenuRegistry::Entry> &entry() const { return m_entry; }
    // Recomputes the visible frame and the registration.
    void refresh();
    // Opens the menu at the region's bottom-left corner (the "Show Menu" gesture).
    void showMenu();

    // "Show Menu" for assistive technologies. A view whose class has an accessible interface of
    // its own keeps it, so that interface offers the action through these: the names to add to
    // its actions ("Show Menu" when the view is a region with a menu, else none), and carrying
    // one out (true when the name was "Show Menu", which then opened the menu).
    static QString showMenuActionName();
    static QStringList accessibleActionNames(const QWidget *view);
    static bool doAccessibleAction(QWidget *view, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHContextMenuRegion(QWidget *view, std::function<QList<QHMenuItem>()> items,
                        std::function<void(bool)> isPresented, bool isOccluder);
    // `viewStays`: the view lives on and hears that an open menu of it closed.
    void unregister(bool viewStays = false);

    QPointer<QWidget> m_view;
    QUuid m_id = QUuid::createUuid();
    std::shared_ptr<QHContextMenuRegistry::Entry> m_entry;
    QPointer<QHContextMenuRegistry> m_registry;
};

// The window's context-menu gestures: the right button (with any modifiers) and the Menu key
// open the menu of the region under the pointer or the focus. Ctrl+click is left alone (it is
// the lists' toggle here). Text fields keep their own menus, nothing opens while an in-window
// dialog shows, and a right click inside an open menu or popover does nothing. A press that
// opens a menu never reaches the view under it. Keeps the registry's host frame current.
class QHContextMenuHook final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHContextMenuHook)
public:
    QHContextMenuHook(QWidget *content, QHContextMenuRegistry *registry, QHPopoverCenter *popovers,
                      QHDialogCenter *dialogs);
    ~QHContextMenuHook() override;

    QWindow *watchedWindow() const { return m_window; }
    // Handles a press at a window point; true when it was consumed.
    bool handle(const QPointF &windowPoint, QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachToWindow();

    QPointer<QWidget> m_content;
    QPointer<QHContextMenuRegistry> m_registry;
    QPointer<QHPopoverCenter> m_popovers;
    QPointer<QHDialogCenter> m_dialogs;
    QPointer<QWindow> m_window;
};

} // namespace qh
