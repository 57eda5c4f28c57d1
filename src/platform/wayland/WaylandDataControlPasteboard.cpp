/*
 * Reads and serves the clipboard and the PRIMARY selection over data-control, with one Slot for
 * each that holds the compositor's offer, our own source and a change count. Events come in
 * through the static listeners: an offer is announced, its types gather in `offers`, and a
 * selection event hands it to a slot. Writes go through setSource or clearEntry, which count the
 * change at once and mark its echo as expected; the bytes leave later, in `send`, when a reader
 * asks. Reads dispatch waiting events first, then answer from memory where this process owns the
 * entry and through a pipe otherwise. Both slots share one display, and nothing is locked.
 */
#include "platform/wayland/WaylandDataControlPasteboard.h"

#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/ClipboardTakeover.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandLogging.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace qh::wayland {

namespace {

// Covers a whole transfer, however many pieces it comes in.
constexpr int readTimeoutMs = 1000;
// In order of preference: selectionText takes the first one on offer, and keptChangeCount tries
// just the first two.
const QStringList textTypes{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain"),
                            QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT")};

// Writes everything, giving up when the reader goes away.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

struct WaylandDataControlPasteboard::Private {
    // The clipboard or the PRIMARY selection: the entry the compositor offers, and ours while it
    // is that entry.
    struct Slot {
        explicit Slot(const Clock &clock) : takeover(clock) {}

        zwlr_data_control_offer_v1 *offer = nullptr;
        QStringList offerTypes;
        // Goes up by one for each change, ours or another client's. From 4, a write of ours makes
        // 5 and its own selection event leaves it at 5; another client's copy then makes 6.
        qint64 changeCount = 0;
        zwlr_data_control_source_v1 *source = nullptr;
        QStringList sourceTypes;
        std::function<QByteArray(const QString &)> answer;
        // Our write's own selection event is no change of owner.
        int ownSelectionsPending = 0;
        ClipboardTakeover takeover;

        // Called for each selection event, with null when the entry became empty. Taking the offer
        // out of `offers` gives it a single owner, so it is destroyed once: here when the next one
        // replaces it, or in the destructor.
        void take(zwlr_data_control_offer_v1 *made, QHash<zwlr_data_control_offer_v1 *, QStringList> &offers)
        {
            if (offer)
                zwlr_data_control_offer_v1_destroy(offer);
            offer = made;
            offerTypes = made ? offers.take(made) : QStringList();
            if (ownSelectionsPending > 0)
                --ownSelectionsPending;
            else
                takeover.foreignChange(++changeCount);
        }
        // Leaves the source proxy itself alone: `cancelled` destroys it, once the compositor
        // reports that it is no longer the entry.
        void forgetSource()
        {
            source = nullptr;
            answer = {};
            sourceTypes.clear();
        }
        // Our own entry, answered from memory: asking the compositor would wait on ourselves.
        bool isOurs() const { return source && ownSelectionsPending == 0 && sourceTypes == offerTypes && answer; }
    };

    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
    uint32_t managerVersion = 0;
    zwlr_data_control_device_v1 *device = nullptr;
    QSocketNotifier *notifier = nullptr;

    // Offers announced but not yet made the clipboard or the selection, with their types.
    QHash<zwlr_data_control_offer_v1 *, QStringList> offers;
    Slot clipboard;
    Slot primary; // from version 2 of the protocol

    explicit Private(const Clock &clock) : clipboard(clock), primary(clock) {}

    // Runs inside connectToGlobals for each global announced. Where there are several seats the
    // first is kept. A client may not bind a higher version than the one announced, hence the
    // minimum for the manager: 1 stays 1, 3 becomes 2.
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<Private *>(data);
        if (!self->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            self->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            // Version 2 adds the PRIMARY selection, which xterm's Shift+Insert pastes.
            self->managerVersion = std::min(version, 2u);
            self->manager = static_cast<zwlr_data_control_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, self->managerVersion));
        }
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    static void offerType(void *data, zwlr_data_control_offer_v1 *offer, const char *type)
    {
        static_cast<Private *>(data)->offers[offer].append(QString::fromUtf8(type));
    }
    // The listener has to be in place before this returns: the offer's types follow as events of
    // its own, ahead of the selection event that names it.
    static void dataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        static const zwlr_data_control_offer_v1_listener listener{&Private::offerType};
        auto *self = static_cast<Private *>(data);
        self->offers.insert(offer, {});
        zwlr_data_control_offer_v1_add_listener(offer, &listener, self);
    }
    static void selected(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        auto *self = static_cast<Private *>(data);
        self->clipboard.take(offer, self->offers);
    }
    // With `device` null, isAvailable and hasPrimary turn false, and setSource and clearEntry
    // return without sending anything.
    static void finished(void *data, zwlr_data_control_device_v1 *)
    {
        auto *self = static_cast<Private *>(data);
        zwlr_data_control_device_v1_destroy(self->device);
        self->device = nullptr;
    }
    static void primarySelected(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        auto *self = static_cast<Private *>(data);
        self->primary.take(offer, self->offers);
    }

    // None for a source already replaced: setSource has put the new one in the slot by the time
    // the old one's cancellation arrives, so that late event cannot wipe the new entry.
    Slot *slotOf(zwlr_data_control_source_v1 *source)
    {
        if (source && source == clipboard.source)
            return &clipboard;
        if (source && source == primary.source)
            return &primary;
        return nullptr;
    }
    // Runs when a client reads our entry, from whichever call is dispatching events. The
    // descriptor is closed even when there is no answer, since the reader waits for the end of
    // file.
    static void send(void *data, zwlr_data_control_source_v1 *source, const char *type, int32_t fd)
    {
        auto *self = static_cast<Private *>(data);
        if (Slot *slot = self->slotOf(source); slot && slot->answer)
            writeAll(fd, slot->answer(QString::fromUtf8(type)));
        ::close(fd);
    }
    // Destroys the source whether or not a slot still holds it. After a write or clear of ours no
    // slot does; when another client took the entry, the slot still names this source and is
    // emptied.
    static void cancelled(void *data, zwlr_data_control_source_v1 *source)
    {
        auto *self = static_cast<Private *>(data);
        if (Slot *slot = self->slotOf(source))
            slot->forgetSource();
        zwlr_data_control_source_v1_destroy(source);
    }

    // On failure, whatever was made so far stays in the fields for the destructor to release.
    bool connect()
    {
        static const wl_registry_listener registryListener{&Private::global, &Private::globalRemove};
        if (!connectToGlobals(display, registry, &registryListener, this) || !seat || !manager)
            return false;
        static const zwlr_data_control_device_v1_listener deviceListener{&Private::dataOffer, &Private::selected,
                                                                         &Private::finished, &Private::primarySelected};
        device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
        zwlr_data_control_device_v1_add_listener(device, &deviceListener, this);
        // The current entries arrive now; they are where the counts start.
        if (wl_display_roundtrip(display) < 0)
            return false;
        clipboard.changeCount = 0;
        primary.changeCount = 0;
        return device != nullptr;
    }

    // The PRIMARY requests exist from version 2 on. Sending one to an older device would be a
    // protocol error, which ends the whole connection, so the public PRIMARY writes check this
    // first.
    bool hasPrimary() const { return device && managerVersion >= 2; }

    void dispatchPending() { wayland::dispatchPending(display); }

    // A null source empties the entry.
    void setEntry(Slot &slot, zwlr_data_control_source_v1 *made)
    {
        if (&slot == &primary)
            zwlr_data_control_device_v1_set_primary_selection(device, made);
        else
            zwlr_data_control_device_v1_set_selection(device, made);
    }

    // `text` is the plain text the entry offers when it is a text of ours.
    bool setSource(Slot &slot, const QStringList &types, std::function<QByteArray(const QString &)> answerer,
                   std::optional<QString> text = std::nullopt)
    {
        if (!device)
            return false;
        static const zwlr_data_control_source_v1_listener sourceListener{&Private::send, &Private::cancelled};
        auto *made = zwlr_data_control_manager_v1_create_data_source(manager);
        zwlr_data_control_source_v1_add_listener(made, &sourceListener, this);
        for (const QString &type : types)
            zwlr_data_control_source_v1_offer(made, type.toUtf8().constData());
        // The previous entry of ours is cancelled by the compositor when this one replaces it.
        slot.source = made;
        slot.sourceTypes = types;
        slot.answer = std::move(answerer);
        // Has to come before the roundtrip below, which delivers this write's own selection event:
        // `take` would otherwise count it as another client's copy. The source and its answer are
        // set earlier for a like reason, as a reader may ask during that same roundtrip.
        ++slot.ownSelectionsPending;
        slot.takeover.ownWrite(++slot.changeCount, std::move(text));
        setEntry(slot, made);
        return wl_display_roundtrip(display) >= 0;
    }

    // Counts as a change of ours, as a write does, and expects one selection event in return. The
    // answer is dropped before the request goes out, so a reader that asks in between gets an
    // empty reply.
    void clearEntry(Slot &slot)
    {
        if (!device)
            return;
        ++slot.ownSelectionsPending;
        slot.takeover.ownWrite(++slot.changeCount, std::nullopt);
        slot.forgetSource();
        setEntry(slot, nullptr);
        wl_display_roundtrip(display);
    }

    // None at once for a type not on offer. The order of the checks matters: the pipe comes last
    // because for an entry of this process it would wait for bytes that this very thread has to
    // write.
    std::optional<QByteArray> read(const Slot &slot, QClipboard::Mode mode, const QString &type)
    {
        dispatchPending();
        if (!slot.offer || !slot.offerTypes.contains(type))
            return std::nullopt;
        if (slot.isOurs())
            return slot.answer(type);
        // So would a copy our windows made on XWayland, which the compositor offers to Wayland
        // clients: XWayland would ask this thread, blocked here, for it.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QClipboard *qt = QGuiApplication::clipboard();
            // Qt tracks the two entries apart, so owning the clipboard says nothing about the
            // selection.
            if (mode == QClipboard::Clipboard ? qt->ownsClipboard() : qt->ownsSelection()) {
                const QMimeData *own = qt->mimeData(mode);
                if (!own)
                    return std::nullopt;
                if (own->hasFormat(type))
                    return own->data(type);
                // Qt's data may hold the text under one name while the compositor lists others,
                // such as UTF8_STRING; the same text answers them all.
                if (type.startsWith(u"text/plain") || textTypes.contains(type))
                    return own->text().toUtf8();
                return std::nullopt;
            }
        }
        return receive(slot.offer, type);
    }

    // Asks the entry's owner to write `type` into a pipe and reads to the end. A timeout or a read
    // error gives none and drops the part already read. An owner that closes the pipe without
    // writing gives an empty array, which is not the same as none.
    std::optional<QByteArray> receive(zwlr_data_control_offer_v1 *offer, const QString &type)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return std::nullopt;
        // libwayland keeps a duplicate of the descriptor for sending, so ours can be closed right
        // after. It must be: while a write end stays open here, the loop below would never see the
        // end of file.
        zwlr_data_control_offer_v1_receive(offer, type.toUtf8().constData(), fds[1]);
        ::close(fds[1]);
        // The owner learns of the request only once it has left our buffer.
        wl_display_flush(display);
        QByteArray bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs);
        bool complete = false;
        while (std::chrono::steady_clock::now() < deadline) {
            // Short waits let the loop check the deadline and flush again if the socket was full.
            // An owner that sends nothing is given up after about 20 waits of 50 ms.
            pollfd p{fds[0], POLLIN, 50};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0) {
                wl_display_flush(display);
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // The end of file is the one sign that the data is whole; an error leaves `complete`
            // false.
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            bytes.append(buffer, n);
        }
        ::close(fds[0]);
        if (!complete)
            return std::nullopt;
        return bytes;
    }

    // Every text type gets the same UTF-8 bytes. The answerer holds its own copies, since a reader
    // may ask long after this returns.
    bool writeText(Slot &slot, const QString &text, const std::optional<QString> &html)
    {
        QStringList types = textTypes;
        if (html)
            types.append(QStringLiteral("text/html"));
        const QByteArray utf8 = text.toUtf8();
        const QByteArray htmlBytes = html ? html->toUtf8() : QByteArray();
        return setSource(
            slot, types, [utf8, htmlBytes](const QString &type) { return type == u"text/html" ? htmlBytes : utf8; }, text);
    }

    // The answerer shares ownership of the promise, which therefore lives at least until the entry
    // is replaced, cleared or cancelled. Markers are answered from `fixed` before the promise is
    // consulted; `provide` runs when a reader asks for some other type, not at the time of the
    // write.
    bool writePromise(Slot &slot, std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers)
    {
        QStringList types = textTypes;
        if (promise->html())
            types.append(QStringLiteral("text/html"));
        QHash<QString, QByteArray> fixed;
        for (const PasteboardRepresentation &m : markers) {
            types.append(m.type);
            fixed.insert(m.type, m.data);
        }
        // A transcript borrowing the clipboard is no entry for a clipboard manager's history.
        if (!fixed.contains(ClipboardLeaseManager::ConcealedType)) {
            types.append(ClipboardLeaseManager::ConcealedType);
            fixed.insert(ClipboardLeaseManager::ConcealedType, QByteArrayLiteral("secret"));
        }
        // Its text, for a clipboard manager's takeover of the entry (see keptChangeCount).
        const QString text = promise->text();
        return setSource(
            slot, types,
            [promise, fixed](const QString &type) {
                if (fixed.contains(type))
                    return fixed.value(type);
                return promise->provide(type);
            },
            text);
    }
};

// Without a compositor, a seat or the manager the object can still be called: the counts stay 0,
// there is no item, and writing a text returns false.
WaylandDataControlPasteboard::WaylandDataControlPasteboard(const Clock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(clock))
{
    if (!d->connect()) {
        qCInfo(lcWayland).noquote() << QStringLiteral("data_control_unavailable");
        return;
    }
    qCInfo(lcWayland).noquote() << QStringLiteral("data_control version=%1 primary=%2")
                                       .arg(d->managerVersion)
                                       .arg(d->hasPrimary() ? QStringLiteral("yes") : QStringLiteral("no"));
    // Serves readers of our entry while the application sits in its event loop. Without it they
    // would wait until some method here happened to dispatch.
    d->notifier = new QSocketNotifier(wl_display_get_fd(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->dispatchPending(); });
}

// The notifier goes before the connection whose descriptor it watches, and the display goes last
// because the proxies belong to it. `offers` holds just the offers no slot has taken, so the two
// loops never meet the same one.
WaylandDataControlPasteboard::~WaylandDataControlPasteboard()
{
    delete d->notifier;
    for (Private::Slot *slot : {&d->clipboard, &d->primary}) {
        if (slot->source)
            zwlr_data_control_source_v1_destroy(slot->source);
        if (slot->offer)
            zwlr_data_control_offer_v1_destroy(slot->offer);
    }
    for (auto it = d->offers.cbegin(); it != d->offers.cend(); ++it)
        zwlr_data_control_offer_v1_destroy(it.key());
    if (d->device)
        zwlr_data_control_device_v1_destroy(d->device);
    if (d->manager)
        zwlr_data_control_manager_v1_destroy(d->manager);
    if (d->seat)
        wl_seat_destroy(d->seat);
    if (d->registry)
        wl_registry_destroy(d->registry);
    if (d->display)
        wl_display_disconnect(d->display);
}

bool WaylandDataControlPasteboard::isAvailable() const
{
    return d->device != nullptr;
}

// Dispatching first counts a copy whose event has arrived but which the notifier has not yet
// handled.
qint64 WaylandDataControlPasteboard::changeCount() const
{
    d->dispatchPending();
    return d->clipboard.changeCount;
}

qint64 WaylandDataControlPasteboard::keptChangeCount() const
{
    d->dispatchPending();
    return d->clipboard.takeover.keptCount(d->clipboard.changeCount, [this]() -> std::optional<QString> {
        // The two text/plain types. The second is tried when the first is not on offer or could
        // not be read, so an owner that never answers can cost the timeout twice.
        for (const QString &type : textTypes.mid(0, 2))
            if (const auto bytes = data(0, type))
                return QString::fromUtf8(*bytes);
        return std::nullopt;
    });
}

int WaylandDataControlPasteboard::itemCount() const
{
    d->dispatchPending();
    return d->clipboard.offer ? 1 : 0;
}

QStringList WaylandDataControlPasteboard::types(int item) const
{
    d->dispatchPending();
    return item == 0 && d->clipboard.offer ? d->clipboard.offerTypes : QStringList();
}

// There is one item at most, with index 0. May block for up to the read timeout when another
// client owns the entry.
std::optional<QByteArray> WaylandDataControlPasteboard::data(int item, const QString &type) const
{
    if (item != 0)
        return std::nullopt;
    return d->read(d->clipboard, QClipboard::Clipboard, type);
}

void WaylandDataControlPasteboard::clear()
{
    d->clearEntry(d->clipboard);
}

bool WaylandDataControlPasteboard::writeItems(const QList<QList<PasteboardRepresentation>> &items)
{
    // An empty list is a request to clear, reported as done without looking at the connection.
    if (items.isEmpty()) {
        clear();
        return true;
    }
    // One item on Wayland: the first, every type of it byte for byte.
    QStringList types;
    QHash<QString, QByteArray> bytes;
    for (const PasteboardRepresentation &r : items.first()) {
        // A type given twice is offered once, with the later bytes: "a" and then "b" under
        // text/plain serves "b".
        if (!bytes.contains(r.type))
            types.append(r.type);
        bytes.insert(r.type, r.data);
    }
    return d->setSource(d->clipboard, types, [bytes](const QString &type) { return bytes.value(type); });
}

bool WaylandDataControlPasteboard::writePromise(std::shared_ptr<TranscriptPromise> promise,
                                                const QList<PasteboardRepresentation> &markers)
{
    // The null check comes first because the promise is dereferenced while its types are listed.
    return promise && d->writePromise(d->clipboard, std::move(promise), markers);
}

bool WaylandDataControlPasteboard::writeText(const QString &text, const std::optional<QString> &html)
{
    return d->writeText(d->clipboard, text, html);
}

bool WaylandDataControlPasteboard::supportsSelection() const
{
    return d->hasPrimary();
}

qint64 WaylandDataControlPasteboard::selectionChangeCount() const
{
    d->dispatchPending();
    return d->primary.changeCount;
}

// Reads the first of our text types that the selection offers and stops there: if that read fails
// the result is none, even where another text type is on offer.
std::optional<QString> WaylandDataControlPasteboard::selectionText() const
{
    if (!d->hasPrimary())
        return std::nullopt;
    d->dispatchPending();
    for (const QString &type : textTypes) {
        if (d->primary.offerTypes.contains(type)) {
            const std::optional<QByteArray> bytes = d->read(d->primary, QClipboard::Selection, type);
            return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool WaylandDataControlPasteboard::writeSelectionPromise(std::shared_ptr<TranscriptPromise> promise,
                                                         const QList<PasteboardRepresentation> &markers)
{
    return promise && d->hasPrimary() && d->writePromise(d->primary, std::move(promise), markers);
}

// None empties the selection, while an empty text is still written, as an entry whose text has no
// bytes.
void WaylandDataControlPasteboard::writeSelectionText(const std::optional<QString> &text)
{
    if (!d->hasPrimary())
        return;
    if (text)
        d->writeText(d->primary, *text, std::nullopt);
    else
        d->clearEntry(d->primary);
}

} // namespace qh::wayland

#include "moc_WaylandDataControlPasteboard.cpp"
