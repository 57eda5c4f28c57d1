/*
 * Types paste chords and Return by sending key and modifier requests on a private Wayland
 * connection. The constructor connects on a one-thread queue and waits for the outcome; the
 * destructor tears down on that same queue, behind whatever is already waiting there. In between,
 * postPaste() and postReturn() turn a keystroke into a list of steps and hand it to
 * Private::post() on the queue, whose result the coroutine awaits. The protocol objects belong to
 * the queue's thread, so code added here must reach them through the queue too.
 */
#include "platform/wayland/WaylandVirtualKeyboard.h"

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandLogging.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace qh::wayland {

namespace {

// Key codes of the keymap below, as the protocol takes them (XKB key code minus 8).
enum Key : quint32 { LeftControl = 29, LeftShift = 42, V = 47, Insert = 110, Return = 28 };
// Modifier masks of the "complete" types: Shift is index 0, Control index 2.
constexpr quint32 ShiftMask = 1u << 0;
constexpr quint32 ControlMask = 1u << 2;

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days of steady-clock time.
// Only differences between stamps carry meaning.
quint32 nowMs()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Each code here is the matching Key value plus 8: V is 47 there and <AB04> is 55 here, Return 28
// and 36. A new key needs an entry in both places, and a symbol line as well.
QByteArray virtualKeyboardKeymap()
{
    return QByteArrayLiteral(
        "xkb_keymap {\n"
        "xkb_keycodes \"quillhaven\" {\n"
        "  minimum = 8; maximum = 255;\n"
        "  <LCTL> = 37; <LFSH> = 50; <AB04> = 55; <INS> = 118; <RTRN> = 36;\n"
        "};\n"
        "xkb_types \"quillhaven\" { include \"complete\" };\n"
        "xkb_compatibility \"quillhaven\" { include \"complete\" };\n"
        "xkb_symbols \"quillhaven\" {\n"
        "  key <LCTL> { [ Control_L ] };\n"
        "  key <LFSH> { [ Shift_L ] };\n"
        "  key <AB04> { [ v, V ] };\n"
        "  key <INS> { [ Insert ] };\n"
        "  key <RTRN> { [ Return ] };\n"
        "  modifier_map Control { <LCTL> };\n"
        "  modifier_map Shift { <LFSH> };\n"
        "};\n"
        "};\n");
}

struct WaylandVirtualKeyboard::Private {
    Clock &clock;
    QThreadPool queue;
    // Used only on the queue's thread.
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager = nullptr;
    zwp_virtual_keyboard_v1 *keyboard = nullptr;
    // Written once by the constructor, after the connect task has finished and before a post can
    // be queued, so the worker reads it without a lock.
    bool available = false;

    explicit Private(Clock &c) : clock(c)
    {
        // One thread makes the queue run its tasks one after another, which keeps the steps of two
        // chords apart.
        queue.setMaxThreadCount(1);
        // A negative expiry keeps the thread alive between posts instead of letting it end when
        // idle.
        queue.setExpiryTimeout(-1);
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<Private *>(data);
        // The first seat announced wins; a further one fails both tests and is ignored.
        if (!self->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            self->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        (void)version;
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    bool connect()
    {
        static const wl_registry_listener listener{&Private::global, &Private::globalRemove};
        // The globals arrive through the listener during this call, so seat and manager are tested
        // after it. On failure some pointers may already be set; disconnect() copes with that.
        return connectToGlobals(display, registry, &listener, this) && seat && manager;
    }

    // The keyboard itself comes with the first post: the compositor makes a new keyboard the
    // seat's, whose keymap every client then has (XWayland's X11 keymap too) until the user next
    // types, and ours holds only the paste keys.
    bool makeKeyboard()
    {
        if (keyboard)
            return true;
        const QByteArray keymap = virtualKeyboardKeymap();
        const int fd = memfd_create("quillhaven-keymap", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        // The size counts the terminating zero, as for wl_keyboard's keymaps.
        const bool written = ::write(fd, keymap.constData(), size_t(keymap.size()) + 1) == keymap.size() + 1;
        if (written) {
            keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
            // libwayland duplicates the descriptor when it queues the request, so ours can be
            // closed straight after.
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(keymap.size() + 1));
        }
        ::close(fd);
        // A compositor that refuses us (unauthorized) ends the connection with an error here.
        return written && wl_display_roundtrip(display) >= 0 && wl_display_get_error(display) == 0;
    }

    // Handles a connection that got only part of the way, hence the test before each destroy.
    // Proxies go before the display they belong to, and the roundtrip delivers the destroy
    // requests before the socket closes.
    void disconnect()
    {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display) {
            wl_display_roundtrip(display);
            wl_display_disconnect(display);
        }
        keyboard = nullptr;
        manager = nullptr;
        seat = nullptr;
        registry = nullptr;
        display = nullptr;
    }

    // One step of a chord: a key going down or up, then the modifiers it leaves, then a pause.
    struct Step {
        quint32 key;
        bool down;
        // The whole mask held after this step, not the change it makes.
        quint32 modifiers;
        int pauseMs;
    };

    bool post(const std::vector<Step> &steps)
    {
        // The error test precedes makeKeyboard(), which would otherwise return early with a
        // keyboard left from a connection that has since failed.
        if (!available || wl_display_get_error(display) != 0 || !makeKeyboard())
            return false;
        for (const Step &s : steps) {
            zwp_virtual_keyboard_v1_key(keyboard, nowMs(), s.key,
                                        s.down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            zwp_virtual_keyboard_v1_modifiers(keyboard, s.modifiers, 0, 0, 0);
            // Flushed before the pause, or the requests would sit in the client's buffer and the
            // key timing would be lost.
            if (wl_display_flush(display) < 0)
                return false;
            if (s.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(s.pauseMs));
        }
        // Success means the compositor has processed the requests without a protocol error, not
        // that the focused application has acted on them.
        return wl_display_roundtrip(display) >= 0 && wl_display_get_error(display) == 0;
    }
};

WaylandVirtualKeyboard::WaylandVirtualKeyboard(Clock &clock) : d(std::make_unique<Private>(clock))
{
    Private *p = d.get();
    // The caller blocks in result() until connecting ends, so isAvailable() is settled once
    // construction returns.
    QFuture<bool> made = QtConcurrent::run(&d->queue, [p] { return p->connect(); });
    d->available = made.result();
    if (!d->available)
        qCInfo(lcWayland).noquote() << QStringLiteral("virtual_keyboard_unavailable");
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard()
{
    // Waiting for the queue keeps Private alive for the raw pointers its tasks hold.
    Private *p = d.get();
    d->queue.start([p] { p->disconnect(); });
    d->queue.waitForDone();
}

bool WaylandVirtualKeyboard::isAvailable() const
{
    return d->available;
}

QCoro::Task<ModifierWait> WaylandVirtualKeyboard::waitForModifierRelease()
{
    co_return ModifierWait{};
}

QCoro::Task<bool> WaylandVirtualKeyboard::postPaste(quint16, PasteChord chord)
{
    std::vector<Private::Step> steps;
    quint32 held = 0; // the modifiers each step leaves down
    for (const ChordKey &k : PasteChords::sequence(chord)) {
        quint32 key = V;
        quint32 mask = 0;
        switch (k.key) {
        case ChordKey::Key::Control: key = LeftControl; mask = ControlMask; break;
        case ChordKey::Key::Shift: key = LeftShift; mask = ShiftMask; break;
        case ChordKey::Key::Insert: key = Insert; break;
        case ChordKey::Key::Paste: break;
        }
        // With Control down, Paste down, Paste up, Control up, held runs 4, 4, 4, 0. Paste and
        // Insert have mask 0 and leave it unchanged.
        held = k.down ? (held | mask) : (held & ~mask);
        steps.push_back({key, k.down, held, k.pauseAfterMs});
    }
    Private *p = d.get();
    // The steps are copied into the task, so the worker shares no data with the coroutine's frame.
    auto future = QtConcurrent::run(&d->queue, [p, steps] { return p->post(steps); });
    co_return co_await future;
}

QCoro::Task<bool> WaylandVirtualKeyboard::postReturn()
{
    // Return is held for 8 ms with no modifiers, then released without a further pause.
    const std::vector<Private::Step> steps{{Return, true, 0, 8}, {Return, false, 0, 0}};
    Private *p = d.get();
    auto future = QtConcurrent::run(&d->queue, [p, steps] { return p->post(steps); });
    co_return co_await future;
}

std::optional<PasteKeyResolution> WaylandVirtualKeyboard::resolvePasteKey()
{
    if (!d->available)
        return std::nullopt;
    // Reported as an XKB code, 47 + 8 = 55, the <AB04> of our keymap.
    return PasteKeyResolution{quint16(V + 8), QStringLiteral("virtual_keyboard"), false};
}

} // namespace qh::wayland
