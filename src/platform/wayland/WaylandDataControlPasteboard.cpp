#include "platform/wayland/WaylandDataControlPasteboard.h"

#include "insertion/paste/ClipboardLease.h"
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

constexpr int readTimeoutMs = 1000;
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
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
    zwlr_data_control_device_v1 *device = nullptr;
    QSocketNotifier *notifier = nullptr;

    // Offers announced but not yet made the selection, with their types.
    QHash<zwlr_data_control_offer_v1 *, QStringList> offers;
    zwlr_data_control_offer_v1 *selection = nullptr;
    QStringList selectionTypes;
    qint64 changeCount = 0;

    // Our own entry while it is the selection: its types and how each is answered.
    zwlr_data_control_source_v1 *source = nullptr;
    QStringList sourceTypes;
    std::function<QByteArray(const QString &)> answer;
    // Our write's own selection event is no change of owner.
    int ownSelectionsPending = 0;

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<Private *>(data);
        if (!self->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            self->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
            self->manager = static_cast<zwlr_data_control_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, std::min(version, 1u)));
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    static void offerType(void *data, zwlr_data_control_offer_v1 *offer, const char *type)
    {
        static_cast<Private *>(data)->offers[offer].append(QString::fromUtf8(type));
    }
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
        if (self->selection)
            zwlr_data_control_offer_v1_destroy(self->selection);
        self->selection = offer;
        self->selectionTypes = offer ? self->offers.take(offer) : QStringList();
        if (self->ownSelectionsPending > 0)
            --self->ownSelectionsPending;
        else
            ++self->changeCount;
    }
    static void finished(void *data, zwlr_data_control_device_v1 *)
    {
        auto *self = static_cast<Private *>(data);
        zwlr_data_control_device_v1_destroy(self->device);
        self->device = nullptr;
    }
    static void primarySelected(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        if (offer)
            zwlr_data_control_offer_v1_destroy(offer);
    }

    static void send(void *data, zwlr_data_control_source_v1 *source, const char *type, int32_t fd)
    {
        auto *self = static_cast<Private *>(data);
        if (source == self->source && self->answer)
            writeAll(fd, self->answer(QString::fromUtf8(type)));
        ::close(fd);
    }
    static void cancelled(void *data, zwlr_data_control_source_v1 *source)
    {
        auto *self = static_cast<Private *>(data);
        if (source == self->source) {
            self->source = nullptr;
            self->answer = {};
            self->sourceTypes.clear();
        }
        zwlr_data_control_source_v1_destroy(source);
    }

    bool connect()
    {
        static const wl_registry_listener registryListener{&Private::global, &Private::globalRemove};
        if (!connectToGlobals(display, registry, &registryListener, this) || !seat || !manager)
            return false;
        static const zwlr_data_control_device_v1_listener deviceListener{&Private::dataOffer, &Private::selected,
                                                                         &Private::finished, &Private::primarySelected};
        device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
        zwlr_data_control_device_v1_add_listener(device, &deviceListener, this);
        // The current selection arrives now; it is where the count starts.
        if (wl_display_roundtrip(display) < 0)
            return false;
        changeCount = 0;
        return device != nullptr;
    }

    void dispatchPending() { wayland::dispatchPending(display); }

    bool setSource(const QStringList &types, std::function<QByteArray(const QString &)> answerer)
    {
        if (!device)
            return false;
        static const zwlr_data_control_source_v1_listener sourceListener{&Private::send, &Private::cancelled};
        auto *made = zwlr_data_control_manager_v1_create_data_source(manager);
        zwlr_data_control_source_v1_add_listener(made, &sourceListener, this);
        for (const QString &type : types)
            zwlr_data_control_source_v1_offer(made, type.toUtf8().constData());
        // The previous entry of ours is cancelled by the compositor when this one replaces it.
        source = made;
        sourceTypes = types;
        answer = std::move(answerer);
        ++ownSelectionsPending;
        ++changeCount;
        zwlr_data_control_device_v1_set_selection(device, made);
        return wl_display_roundtrip(display) >= 0;
    }
};

WaylandDataControlPasteboard::WaylandDataControlPasteboard(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    if (!d->connect()) {
        qCInfo(lcWayland).noquote() << QStringLiteral("data_control_unavailable");
        return;
    }
    d->notifier = new QSocketNotifier(wl_display_get_fd(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->dispatchPending(); });
}

WaylandDataControlPasteboard::~WaylandDataControlPasteboard()
{
    delete d->notifier;
    if (d->source)
        zwlr_data_control_source_v1_destroy(d->source);
    for (auto it = d->offers.cbegin(); it != d->offers.cend(); ++it)
        zwlr_data_control_offer_v1_destroy(it.key());
    if (d->selection)
        zwlr_data_control_offer_v1_destroy(d->selection);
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

qint64 WaylandDataControlPasteboard::changeCount() const
{
    d->dispatchPending();
    return d->changeCount;
}

int WaylandDataControlPasteboard::itemCount() const
{
    d->dispatchPending();
    return d->selection ? 1 : 0;
}

QStringList WaylandDataControlPasteboard::types(int item) const
{
    d->dispatchPending();
    return item == 0 && d->selection ? d->selectionTypes : QStringList();
}

std::optional<QByteArray> WaylandDataControlPasteboard::data(int item, const QString &type) const
{
    d->dispatchPending();
    if (item != 0 || !d->selection || !d->selectionTypes.contains(type))
        return std::nullopt;
    // Our own entry is answered here: asking the compositor would wait on ourselves.
    if (d->source && d->ownSelectionsPending == 0 && d->sourceTypes == d->selectionTypes && d->answer)
        return d->answer(type);
    // So would a copy our windows made on XWayland's CLIPBOARD, which the compositor offers to
    // Wayland clients: XWayland would ask this thread, blocked here, for it.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()); gui && QGuiApplication::clipboard()->ownsClipboard()) {
        const QMimeData *own = QGuiApplication::clipboard()->mimeData();
        if (!own)
            return std::nullopt;
        if (own->hasFormat(type))
            return own->data(type);
        if (type.startsWith(u"text/plain") || textTypes.contains(type))
            return own->text().toUtf8();
        return std::nullopt;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    zwlr_data_control_offer_v1_receive(d->selection, type.toUtf8().constData(), fds[1]);
    ::close(fds[1]);
    wl_display_flush(d->display);
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs);
    bool complete = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 50};
        const int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            wl_display_flush(d->display);
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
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

void WaylandDataControlPasteboard::clear()
{
    if (!d->device)
        return;
    ++d->ownSelectionsPending;
    ++d->changeCount;
    d->source = nullptr;
    d->answer = {};
    zwlr_data_control_device_v1_set_selection(d->device, nullptr);
    wl_display_roundtrip(d->display);
}

bool WaylandDataControlPasteboard::writeItems(const QList<QList<PasteboardRepresentation>> &items)
{
    if (items.isEmpty()) {
        clear();
        return true;
    }
    // One item on Wayland: the first, every type of it byte for byte.
    QStringList types;
    QHash<QString, QByteArray> bytes;
    for (const PasteboardRepresentation &r : items.first()) {
        if (!bytes.contains(r.type))
            types.append(r.type);
        bytes.insert(r.type, r.data);
    }
    return d->setSource(types, [bytes](const QString &type) { return bytes.value(type); });
}

bool WaylandDataControlPasteboard::writePromise(std::shared_ptr<TranscriptPromise> promise,
                                                const QList<PasteboardRepresentation> &markers)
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
    return d->setSource(types, [promise, fixed](const QString &type) {
        if (fixed.contains(type))
            return fixed.value(type);
        return promise->provide(type);
    });
}

bool WaylandDataControlPasteboard::writeText(const QString &text, const std::optional<QString> &html)
{
    QStringList types = textTypes;
    if (html)
        types.append(QStringLiteral("text/html"));
    const QByteArray utf8 = text.toUtf8();
    const QByteArray htmlBytes = html ? html->toUtf8() : QByteArray();
    return d->setSource(types, [utf8, htmlBytes](const QString &type) {
        return type == u"text/html" ? htmlBytes : utf8;
    });
}

} // namespace qh::wayland

#include "moc_WaylandDataControlPasteboard.cpp"
