#include "platform/x11/X11Connection.h"

#include "platform/x11/X11Errors.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <map>
#include <vector>

namespace qh::x11 {

struct X11Connection::Private {
    Display *display = nullptr;
    QSocketNotifier *notifier = nullptr;
    struct Subscriber {
        EventHandler handler;
        std::function<void()> burstEnded;
    };
    std::map<quint64, std::shared_ptr<Subscriber>> subscribers; // in subscription order
    quint64 nextHandler = 0;
    bool dispatching = false;
    // By window, the live selections (by handle) whose union the server was asked for.
    std::map<unsigned long, std::map<quint64, long>> selections;
    quint64 nextSelection = 0;

    void applySelections(unsigned long window)
    {
        long mask = NoEventMask;
        if (const auto it = selections.find(window); it != selections.end())
            for (const auto &[id, selected] : it->second)
                mask |= selected;
        XSelectInput(display, Window(window), mask);
        XFlush(display);
    }
};

std::shared_ptr<X11Connection> X11Connection::open(const QString &displayName)
{
    Display *display = openDisplay(displayName);
    if (!display)
        return nullptr;
    return std::shared_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display *display) : d(std::make_unique<Private>())
{
    d->display = display;
    d->notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11Connection::dispatchPending);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (XEventsQueued(d->display, QueuedAlready) > 0)
                dispatchPending();
        });
}

X11Connection::~X11Connection()
{
    delete d->notifier;
    XCloseDisplay(d->display);
}

Display *X11Connection::display() const
{
    return d->display;
}

std::shared_ptr<void> X11Connection::subscribe(EventHandler handler, std::function<void()> burstEnded)
{
    const quint64 id = d->nextHandler++;
    d->subscribers.emplace(id, std::make_shared<Private::Subscriber>(Private::Subscriber{std::move(handler), std::move(burstEnded)}));
    // The handle may outlive the connection (a component's members go in any order).
    return std::shared_ptr<void>(nullptr, [self = QPointer<X11Connection>(this), id](void *) {
        if (self)
            self->d->subscribers.erase(id);
    });
}

void X11Connection::dispatchPending()
{
    if (d->dispatching) // a handler's request made Xlib read more: the outer loop takes them
        return;
    d->dispatching = true;
    // Copies of the list: a handler may subscribe or unsubscribe (itself or another) while it
    // runs, and one unsubscribed meanwhile is not called again.
    auto current = [this] {
        std::vector<std::weak_ptr<Private::Subscriber>> subscribers;
        subscribers.reserve(d->subscribers.size());
        for (const auto &[id, subscriber] : d->subscribers)
            subscribers.push_back(subscriber);
        return subscribers;
    };
    bool read = false;
    while (XPending(d->display)) {
        XEvent event;
        XNextEvent(d->display, &event);
        read = true;
        // A destroyed window's id may be given to another window, which starts with no mask.
        if (event.type == DestroyNotify)
            d->selections.erase(event.xdestroywindow.window);
        for (const auto &weak : current())
            if (const auto subscriber = weak.lock())
                subscriber->handler(event);
    }
    d->dispatching = false;
    // A connection that lost its server stays readable at its end: nothing more will come.
    if (connectionFailed(d->display))
        d->notifier->setEnabled(false);
    if (!read)
        return;
    for (const auto &weak : current())
        if (const auto subscriber = weak.lock(); subscriber && subscriber->burstEnded)
            subscriber->burstEnded();
}

std::shared_ptr<void> X11Connection::selectInput(unsigned long window, long mask)
{
    const quint64 id = d->nextSelection++;
    d->selections[window][id] = mask;
    d->applySelections(window);
    return std::shared_ptr<void>(nullptr, [self = QPointer<X11Connection>(this), window, id](void *) {
        if (!self)
            return;
        const auto it = self->d->selections.find(window);
        // Gone with its window: the id may already name another window.
        if (it == self->d->selections.end() || !it->second.erase(id))
            return;
        if (it->second.empty())
            self->d->selections.erase(it);
        self->d->applySelections(window);
    });
}

} // namespace qh::x11

#include "moc_X11Connection.cpp"
