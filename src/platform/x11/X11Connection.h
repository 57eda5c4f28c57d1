#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct _XDisplay; // Xlib's Display
union _XEvent;    // Xlib's XEvent

namespace qh::x11 {

// One Xlib connection to the X server for the components of the main thread, shared as
// PulseConnection is: made once where the services are composed and handed to each of them.
// Its socket notifier reads every event that arrives and hands it to each subscriber; events
// Xlib queued while it waited for a reply are read before the event loop next waits, so an
// event never sits unread because another component's request took it off the socket.
//
// Main thread only. A component with a thread of its own, or one whose traffic must not wait
// behind the others', opens a connection of its own (x11::openDisplay) and says why.
class X11Connection : public QObject {
    Q_OBJECT
public:
    // Connects to `displayName` (empty: $DISPLAY) after the non-fatal error handler is in
    // place; null when the display cannot be opened.
    static std::shared_ptr<X11Connection> open(const QString &displayName = {});
    ~X11Connection() override;
    Q_DISABLE_COPY_MOVE(X11Connection)

    _XDisplay *display() const;

    using EventHandler = std::function<void(const _XEvent &)>;
    // `handler` sees every event read from now on, on the main thread, and `burstEnded` (when
    // given) runs once after each burst of events read together, for one pass over many. The
    // returned handle unsubscribes them when destroyed; a handler may drop its own handle while
    // it runs.
    std::shared_ptr<void> subscribe(EventHandler handler, std::function<void()> burstEnded = {});

    // Reads and hands out the events waiting on the connection now.
    void dispatchPending();

    // Selects `mask` on `window` for as long as the returned handle lives. The server keeps one
    // mask per client and window, so a plain XSelectInput by one component would drop (or, with
    // NoEventMask, end) the events another selected there: every component on this connection
    // selects through here, and the connection asks for the union of the live selections.
    std::shared_ptr<void> selectInput(unsigned long window, long mask);

private:
    explicit X11Connection(_XDisplay *display);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh::x11
