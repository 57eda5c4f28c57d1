#include "platform/x11/X11ScratchpadDesktop.h"

#include "input/HotkeyTypes.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11PasteKey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace qh {

namespace {

template<typename F>
struct Handlers {
    std::vector<std::weak_ptr<F>> list;

    std::shared_ptr<void> add(F handler)
    {
        auto held = std::make_shared<F>(std::move(handler));
        list.push_back(held);
        return held;
    }

    template<typename... A>
    void call(const A &...args)
    {
        // A handler may drop its own watch (or another's) while it runs.
        std::vector<std::shared_ptr<F>> live;
        for (const std::weak_ptr<F> &w : list) {
            if (auto h = w.lock())
                live.push_back(std::move(h));
        }
        std::erase_if(list, [](const std::weak_ptr<F> &w) { return w.expired(); });
        for (const std::shared_ptr<F> &h : live)
            (*h)(args...);
    }
};

Qt::KeyboardModifiers qtModifiers(quint32 flags)
{
    Qt::KeyboardModifiers m;
    if (flags & ModifierFlag::Shift)
        m |= Qt::ShiftModifier;
    if (flags & ModifierFlag::Control)
        m |= Qt::ControlModifier;
    if (flags & ModifierFlag::Option)
        m |= Qt::AltModifier;
    if (flags & ModifierFlag::Command)
        m |= Qt::MetaModifier;
    return m;
}

// Whether the press went to a window of ours: one of them is among the windows the server had
// the pointer in. Not by our windows' rectangles: a window of another application over ours, or
// the floating widget's see-through area, sends the click elsewhere.
bool pressWentToOurWindow(const std::vector<quint64> &windowsUnder)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows) {
        if (w->handle() && std::find(windowsUnder.begin(), windowsUnder.end(), quint64(w->winId())) != windowsUnder.end())
            return true;
    }
    return false;
}

} // namespace

struct X11ScratchpadDesktop::Private {
    PasteKey pasteKey;
    Handlers<std::function<void(double)>> mouse;
    Handlers<std::function<void(std::optional<qint32>)>> activations;
    Handlers<std::function<void(const KeyStroke &)>> keys;
    // Last: its change notices stop before the handlers above go.
    std::unique_ptr<ActiveWindow> activeWindow;
};

std::unique_ptr<X11ScratchpadDesktop> X11ScratchpadDesktop::create(X11InputObserver &observer,
                                                                   std::shared_ptr<x11::X11Connection> connection,
                                                                   PasteKey pasteKey)
{
    if (!connection)
        return nullptr;
    auto d = std::make_unique<Private>();
    if (!pasteKey) {
        // The key that types "v" in the group in use at this press, as the paste engine finds
        // it: with two layouts the core keymap's first "v" may sit on another key.
        pasteKey = [connection]() -> std::optional<quint32> {
            const std::optional<x11::PasteKey> key = x11::resolvePasteKey(connection->display());
            return key ? std::optional<quint32>(key->keyCode) : std::nullopt;
        };
    }
    d->pasteKey = std::move(pasteKey);
    d->activeWindow = ActiveWindow::on(std::move(connection));
    return std::unique_ptr<X11ScratchpadDesktop>(new X11ScratchpadDesktop(observer, std::move(d)));
}

X11ScratchpadDesktop::X11ScratchpadDesktop(X11InputObserver &observer, std::unique_ptr<Private> dd)
    : m_observer(observer), d(std::move(dd))
{
    d->activeWindow->watchActiveWindow([this] { readActivations(); });

    QPointer<X11ScratchpadDesktop> self(this);
    // Called on the observer's thread: hand over to ours.
    m_observer.setPressListener([self](const X11InputObserver::Press &press) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, press] {
                if (!self)
                    return;
                if (press.isKey) {
                    if (QGuiApplication::focusWindow())
                        return; // the key went to one of our windows
                    self->d->keys.call(KeyStroke{quint32(press.detail), qtModifiers(press.modifiers), press.own, press.time});
                } else if (press.detail >= 4 && press.detail <= 7) {
                    // A wheel turn (buttons 4 to 7) scrolls what is under the pointer; it does not
                    // click into that application.
                } else if (!pressWentToOurWindow(press.windowsUnder)) {
                    self->d->mouse.call(press.time);
                }
            },
            Qt::QueuedConnection);
    });
}

X11ScratchpadDesktop::~X11ScratchpadDesktop()
{
    m_observer.setPressListener({});
    m_observer.sync();
}

void X11ScratchpadDesktop::readActivations()
{
    if (d->activeWindow->takeActiveWindowChange())
        d->activations.call(frontmostProcess());
}

double X11ScratchpadDesktop::now() const
{
    return X11InputObserver::monotonicSeconds();
}

std::optional<qint32> X11ScratchpadDesktop::frontmostProcess() const
{
    const std::optional<ActiveWindow::Info> info = d->activeWindow->query();
    return info ? info->pid : std::nullopt;
}

qint32 X11ScratchpadDesktop::ownProcess() const
{
    return qint32(QCoreApplication::applicationPid());
}

std::optional<quint32> X11ScratchpadDesktop::pasteKeycode() const
{
    return d->pasteKey();
}

ScratchpadDesktopEvents::Watch X11ScratchpadDesktop::watchMouseDowns(std::function<void(double)> handler)
{
    return d->mouse.add(std::move(handler));
}

ScratchpadDesktopEvents::Watch X11ScratchpadDesktop::watchActivations(std::function<void(std::optional<qint32>)> handler)
{
    return d->activations.add(std::move(handler));
}

ScratchpadDesktopEvents::Watch X11ScratchpadDesktop::watchKeyPresses(std::function<void(const KeyStroke &)> handler)
{
    return d->keys.add(std::move(handler));
}

} // namespace qh

#include "moc_X11ScratchpadDesktop.cpp"
