#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QWidget;
struct _XDisplay;

namespace qh {

namespace x11 { class X11Connection; }

// Keyboard focus for the scratchpad's panels on X11. The panels hold an editor, so unlike the
// floating widget they take the focus: presenting asks the window manager to activate the panel,
// and hiding asks it to activate again the window that was active before. Requests go through
// _NET_ACTIVE_WINDOW with the source of a pager, which focus-stealing prevention lets through, and
// the time of the user's last input (the shortcut's key event reaches us on another connection,
// so Qt holds no fresh timestamp of it).
// Panels are put on every desktop. The active window is read on the shared connection; absent
// without one. Main thread.
class X11ScratchpadFocus {
public:
    static std::unique_ptr<X11ScratchpadFocus> create(std::shared_ptr<x11::X11Connection> connection);
    ~X11ScratchpadFocus();
    X11ScratchpadFocus(const X11ScratchpadFocus &) = delete;
    X11ScratchpadFocus &operator=(const X11ScratchpadFocus &) = delete;

    // On every desktop, kept out of the taskbar and pager; a note panel also above other windows.
    // Typed a normal window: it stays on screen while another application is active. The room
    // its contents margins leave around its outline (where it draws its shadow) is told to the
    // window manager as the frame extents and takes no press; where no compositor runs the
    // window is cut to its rounded outline.
    static void configurePanel(QWidget *panel, bool note);
    // Out of the taskbar and pager; pinned: above other windows and on every desktop, else on the
    // current desktop only. Works before the first map and on a mapped window alike.
    // `normalWindow`: typed a normal window from its next map on (see x11::KeptStates).
    static void setPinned(QWidget *panel, bool pinned, bool normalWindow = false);

    // Records the active window and its process, for handBack().
    void remember();
    std::optional<quint64> rememberedWindow() const;
    std::optional<qint32> rememberedProcess() const;

    // Shows the panel and asks for it to be the active window.
    void present(QWidget *panel);
    // Asks for the remembered window to be active again; false when there is none or it is gone.
    bool handBack();
    // Asks for that window to be active; false when it is gone or there is no display.
    bool activate(quint64 windowId);
    bool exists(quint64 windowId) const;
    // The managed windows front to back (_NET_CLIENT_LIST_STACKING); frames of our own panels
    // are their client windows, as winId() gives them. Empty without a window manager.
    QList<quint64> stackingFrontToBack() const;

    struct Private;

private:
    explicit X11ScratchpadFocus(std::unique_ptr<Private> d);
    _XDisplay *ownDisplay() const;
    std::unique_ptr<Private> d;
};

} // namespace qh
