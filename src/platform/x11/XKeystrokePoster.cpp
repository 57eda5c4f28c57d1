#include "platform/x11/XKeystrokePoster.h"

#include "core/Clock.h"
#include "input/OwnKeystrokeLedger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Errors.h"
#include "platform/x11/X11PasteKey.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace qh {

namespace {

struct DisplayCloser {
    void operator()(Display *d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The keystroke queue's own connection, opened on its one thread and used only there: Xlib
// calls on the shared connection belong to the main thread.
DisplayPtr &queueDisplaySlot()
{
    thread_local DisplayPtr display;
    return display;
}

Display *queueDisplay()
{
    DisplayPtr &slot = queueDisplaySlot();
    if (!slot)
        slot.reset(x11::openDisplay({}));
    return slot.get();
}

bool post(const std::vector<std::pair<KeySym, bool>> &events, const std::vector<int> &pausesMs, KeyCode mainKey)
{
    Display *dpy = queueDisplay();
    if (!dpy)
        return false;
    std::vector<OwnKeystrokeLedger::KeyEvent> codes;
    for (const auto &[sym, down] : events) {
        const KeyCode code = sym == NoSymbol ? mainKey : XKeysymToKeycode(dpy, sym);
        if (code == 0)
            return false;
        codes.push_back({int(code), down});
    }
    // Announced before the first event leaves, so the hotkeys never see one of ours unannounced.
    auto &ledger = OwnKeystrokeLedger::shared();
    const quint64 ticket = ledger.announce(codes);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        XTestFakeKeyEvent(dpy, unsigned(codes[i].keycode), codes[i].down ? True : False, CurrentTime);
        XFlush(dpy);
        if (i < pausesMs.size() && pausesMs[i] > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pausesMs[i]));
    }
    XSync(dpy, False);
    ledger.finished(ticket);
    return true;
}

} // namespace

struct XKeystrokePoster::Private {
    Clock &clock;
    std::shared_ptr<x11::X11Connection> connection;
    QThreadPool queue;
    Private(std::shared_ptr<x11::X11Connection> x11, Clock &c) : clock(c), connection(std::move(x11))
    {
        queue.setMaxThreadCount(1);
        queue.setExpiryTimeout(-1); // keep the thread, and its connection, for the poster's life
    }
};

XKeystrokePoster::XKeystrokePoster(std::shared_ptr<x11::X11Connection> connection, Clock &clock)
    : d(std::make_unique<Private>(std::move(connection), clock))
{
}

XKeystrokePoster::~XKeystrokePoster()
{
    // The queue's connection is closed by a last job on its thread. Left to the thread's exit, that
    // close could still run while this thread closes the shared connection, and Xlib's
    // per-display extension records are not safe to free from two threads at once.
    d->queue.start([] { queueDisplaySlot().reset(); });
    d->queue.waitForDone();
}

bool XKeystrokePoster::isAvailable() const
{
    if (!d->connection)
        return false;
    Display *dpy = d->connection->display();
    int event, error, major = 2, minor = 2;
    return XTestQueryExtension(dpy, &event, &error, &major, &minor)
        && XkbQueryExtension(dpy, nullptr, &event, &error, &major, &minor);
}

quint32 XKeystrokePoster::currentModifiers() const
{
    if (!d->connection)
        return 0;
    XkbStateRec state{};
    if (XkbGetState(d->connection->display(), XkbUseCoreKbd, &state) != Success)
        return 0;
    return state.base_mods;
}

QCoro::Task<ModifierWait> XKeystrokePoster::waitForModifierRelease()
{
    std::function<quint32()> reader = [this] { return currentModifiers(); };
    auto wait = qh::waitForModifierRelease(d->clock, std::move(reader));
    co_return co_await wait;
}

QCoro::Task<bool> XKeystrokePoster::postPaste(quint16 keyCode, PasteChord chord)
{
    std::vector<std::pair<KeySym, bool>> events;
    std::vector<int> pauses;
    for (const ChordKey &k : PasteChords::sequence(chord)) {
        KeySym sym = NoSymbol; // the paste key, by its key code
        switch (k.key) {
        case ChordKey::Key::Control: sym = XK_Control_L; break;
        case ChordKey::Key::Shift: sym = XK_Shift_L; break;
        case ChordKey::Key::Insert: sym = XK_Insert; break;
        case ChordKey::Key::Paste: break;
        }
        events.push_back({sym, k.down});
        pauses.push_back(k.pauseAfterMs);
    }
    const KeyCode key = KeyCode(keyCode);
    auto future = QtConcurrent::run(&d->queue, [events, pauses, key] { return post(events, pauses, key); });
    co_return co_await future;
}

QCoro::Task<bool> XKeystrokePoster::postReturn()
{
    const std::vector<std::pair<KeySym, bool>> events{{XK_Return, true}, {XK_Return, false}};
    auto future = QtConcurrent::run(&d->queue, [events] { return post(events, {8}, 0); });
    co_return co_await future;
}

std::optional<PasteKeyResolution> XKeystrokePoster::resolvePasteKey()
{
    if (!d->connection)
        return std::nullopt;
    const std::optional<x11::PasteKey> key = x11::resolvePasteKey(d->connection->display());
    if (!key)
        return std::nullopt;
    return PasteKeyResolution{key->keyCode, QStringLiteral("group:%1").arg(key->group), key->otherGroup};
}

} // namespace qh
