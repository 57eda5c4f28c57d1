#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

namespace x11 { class X11Connection; }

// The frontmost application on X11: the window named by _NET_ACTIVE_WINDOW, its process
// (_NET_WM_PID) and its application id (desktop-file id where the toolkit publishes one,
// else the WM_CLASS class, else the executable's name from /proc). clientWindows() describes
// every top-level window the same way. On the shared connection (on()) it is for the main thread
// and its change notices come through the connection's dispatch; with a connection of its own
// (open()) any thread may call it (one call runs at a time).
class ActiveWindow {
public:
    struct Info {
        quint64 windowId = 0;
        std::optional<qint32> pid;
        QString wmClassName;     // WM_CLASS instance
        QString wmClassClass;    // WM_CLASS class
        QString desktopFileId;   // "_GTK_APPLICATION_ID" / "_KDE_NET_WM_DESKTOP_FILE"
        QString applicationId;   // the best id of the three sources above
        QString webAppId;        // the WM_CLASS instance of a Chromium web-app window ("crx_…")
    };

    // A connection of its own; absent when no X display can be opened.
    static std::unique_ptr<ActiveWindow> open(const QString &displayName = {});
    // On the main thread's shared connection; absent without one.
    static std::unique_ptr<ActiveWindow> on(std::shared_ptr<x11::X11Connection> connection);
    ~ActiveWindow();

    ActiveWindow(const ActiveWindow &) = delete;
    ActiveWindow &operator=(const ActiveWindow &) = delete;

    std::optional<Info> query() const;
    // Every top-level client window (_NET_CLIENT_LIST), in the window manager's order.
    QList<Info> clientWindows() const;
    // From now on clientWindows() asks the server again only after the window manager changed
    // its list (a change notice on this connection), else answers the last list without a round
    // trip.
    void watchClientList();
    std::optional<QString> frontmostApplicationId() const;

    // Change notices of the active window: after watchActiveWindow() the root's property changes
    // arrive on the connection; takeActiveWindowChange() reads every event queued so far and
    // tells whether one was a change of _NET_ACTIVE_WINDOW. Replies read by the other calls can
    // queue events without the socket becoming readable: hasQueuedEvents() says so. On a
    // connection of its own, connectionNumber() is the socket to watch; on the shared one the
    // connection's dispatch reads it (-1).
    // On the shared connection `noticed` (when given) runs after each burst of events that
    // brought such a change.
    void watchActiveWindow(std::function<void()> noticed = {});
    int connectionNumber() const;
    bool takeActiveWindowChange();
    bool hasQueuedEvents() const;
    // Whether events wait, queued or on the socket (read without blocking, none taken).
    bool hasPendingEvents() const;

private:
    struct Private;
    explicit ActiveWindow(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace qh
