#include "platform/wayland/CompositorDesktop.h"

#include "platform/wayland/DisplaySession.h"
#include "platform/wayland/SwayWindows.h"
#include "platform/wayland/WaylandLogging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qh::wayland {

namespace {

constexpr char kIpcMagic[] = "i3-ipc";
constexpr qsizetype kIpcMagicSize = 6;
constexpr qsizetype kIpcHeaderSize = kIpcMagicSize + 8;
constexpr quint32 kSubscribe = 2;
constexpr quint32 kGetOutputs = 3;
constexpr quint32 kWorkspaceEvent = 0x80000000u;
constexpr quint32 kWindowEvent = 0x80000003u;
// Larger is no message of sway's.
constexpr quint32 kIpcLargestMessage = 32u << 20;

} // namespace

std::unique_ptr<CompositorDesktopWatch> CompositorDesktopWatch::forSession(const QProcessEnvironment &environment)
{
    if (detectSessionType(environment) != SessionType::Wayland)
        return nullptr;
    switch (detectDesktop(environment)) {
    case Desktop::Sway:
        if (const std::optional<QString> socket = SwayWindows::socketPath(environment))
            return std::make_unique<SwayDesktopWatch>(*socket);
        return nullptr;
    case Desktop::Kde:
        return std::make_unique<KWinDesktopWatch>();
    default:
        return nullptr;
    }
}

struct SwayDesktopWatch::Private {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray received;
    QString pendingReason; // told once the outputs asked for it are in
    int outputsAsked = 0;
};

SwayDesktopWatch::SwayDesktopWatch(const QString &socketPath, QObject *parent)
    : CompositorDesktopWatch(parent)
    , d(std::make_unique<Private>())
{
    const QByteArray address = socketPath.toLocal8Bit();
    sockaddr_un un{};
    if (address.isEmpty() || size_t(address.size()) >= sizeof(un.sun_path))
        return;
    un.sun_family = AF_UNIX;
    std::memcpy(un.sun_path, address.constData(), size_t(address.size()));
    d->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A local socket connects at once or not at all.
    if (d->fd < 0 || ::connect(d->fd, reinterpret_cast<const sockaddr *>(&un), sizeof(un)) != 0) {
        qCWarning(lcWayland) << "sway's IPC socket cannot be reached:" << std::strerror(errno);
        if (d->fd >= 0)
            ::close(d->fd);
        d->fd = -1;
        return;
    }
    d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] { readable(); });
    send(kSubscribe, QByteArrayLiteral(R"(["window","workspace","output"])"));
    send(kGetOutputs);
}

SwayDesktopWatch::~SwayDesktopWatch()
{
    d->notifier.reset();
    if (d->fd >= 0)
        ::close(d->fd);
}

void SwayDesktopWatch::send(quint32 type, const QByteArray &payload)
{
    if (d->fd < 0)
        return;
    QByteArray message(kIpcMagic, kIpcMagicSize);
    const quint32 header[2] = {quint32(payload.size()), type}; // the protocol's integers are in host order
    message.append(reinterpret_cast<const char *>(header), sizeof(header));
    message.append(payload);
    // A few dozen bytes into a local socket's buffer, which sway empties as it serves its clients.
    qsizetype done = 0;
    while (done < message.size()) {
        const ssize_t n = ::send(d->fd, message.constData() + done, size_t(message.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
    if (type == kGetOutputs)
        ++d->outputsAsked;
}

void SwayDesktopWatch::readable()
{
    char buffer[16384];
    const ssize_t n = ::recv(d->fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        // sway has gone (the session ends): nothing more will be told.
        d->notifier.reset();
        ::close(d->fd);
        d->fd = -1;
        return;
    }
    if (n > 0)
        d->received.append(buffer, qsizetype(n));
    while (d->received.size() >= kIpcHeaderSize) {
        if (std::memcmp(d->received.constData(), kIpcMagic, kIpcMagicSize) != 0) {
            d->received.clear();
            return;
        }
        quint32 length = 0;
        quint32 type = 0;
        std::memcpy(&length, d->received.constData() + kIpcMagicSize, 4);
        std::memcpy(&type, d->received.constData() + kIpcMagicSize + 4, 4);
        if (length > kIpcLargestMessage) {
            d->received.clear();
            return;
        }
        if (d->received.size() < kIpcHeaderSize + qsizetype(length))
            return;
        const QByteArray payload = d->received.mid(kIpcHeaderSize, qsizetype(length));
        d->received.remove(0, kIpcHeaderSize + qsizetype(length));
        if (type == kGetOutputs) {
            d->outputsAsked = std::max(0, d->outputsAsked - 1);
            if (const std::optional<UserOutput> output = focusedOutputIn(payload))
                setUserOutput(*output);
            // The last outputs asked for carry the reason of the events before them.
            if (d->outputsAsked == 0 && !d->pendingReason.isEmpty())
                Q_EMIT desktopChanged(std::exchange(d->pendingReason, QString()));
        } else if (type & 0x80000000u) {
            if (const std::optional<QString> reason = reasonOf(type, payload))
                d->pendingReason = *reason;
            send(kGetOutputs);
        }
    }
}

std::optional<UserOutput> SwayDesktopWatch::focusedOutputIn(const QByteArray &outputs)
{
    const QJsonDocument document = QJsonDocument::fromJson(outputs);
    for (const QJsonValue &value : document.array()) {
        const QJsonObject output = value.toObject();
        if (!output.value(u"focused").toBool() || !output.value(u"active").toBool(true))
            continue;
        const QJsonObject rect = output.value(u"rect").toObject();
        const QRect geometry(rect.value(u"x").toInt(), rect.value(u"y").toInt(), rect.value(u"width").toInt(),
                             rect.value(u"height").toInt());
        if (geometry.isEmpty())
            return std::nullopt;
        const QString name = output.value(u"name").toString();
        return UserOutput{name.isEmpty() ? std::nullopt : std::optional(name), geometry, geometry.center()};
    }
    return std::nullopt;
}

std::optional<QString> SwayDesktopWatch::reasonOf(quint32 eventType, const QByteArray &payload)
{
    const QString change = QJsonDocument::fromJson(payload).object().value(u"change").toString();
    if (eventType == kWindowEvent && change == u"focus")
        return QStringLiteral("app activation");
    if (eventType == kWindowEvent && change == u"fullscreen_mode")
        return QStringLiteral("presentation options changed");
    if (eventType == kWorkspaceEvent && change == u"focus")
        return QStringLiteral("active space changed");
    return std::nullopt;
}

} // namespace qh::wayland
