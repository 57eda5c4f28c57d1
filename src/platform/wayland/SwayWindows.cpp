#include "platform/wayland/SwayWindows.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qh::wayland {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = 6;
constexpr qsizetype kHeaderSize = kMagicSize + 8;
constexpr uint32_t kRunCommand = 0;
constexpr uint32_t kGetTree = 4;
// A tree of many windows is a few hundred kilobytes; anything far larger is no answer of sway's.
constexpr uint32_t kLargestReply = 32u << 20;

class Socket {
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for `events` on `fd` until the deadline; false when it passed or the socket failed.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    while (true) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready > 0)
            return (p.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

bool readExactly(int fd, char *into, qsizetype size, const QDeadlineTimer &deadline)
{
    qsizetype done = 0;
    while (done < size) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, into + done, size_t(size - done), 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

std::optional<QByteArray> request(const QString &path, uint32_t type, int timeoutMs, const QByteArray &body = {})
{
    const QByteArray address = path.toLocal8Bit();
    sockaddr_un un{};
    if (address.isEmpty() || size_t(address.size()) >= sizeof(un.sun_path))
        return std::nullopt;
    un.sun_family = AF_UNIX;
    std::memcpy(un.sun_path, address.constData(), size_t(address.size()));
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0)
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&un), sizeof(un)) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof(error);
        if (!waitFor(socket.fd(), POLLOUT, deadline)
            || ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    QByteArray message(kMagic, kMagicSize);
    const uint32_t header[2] = {uint32_t(body.size()), type}; // the protocol's integers are in host order
    message.append(reinterpret_cast<const char *>(header), sizeof(header));
    message.append(body);
    if (!writeAll(socket.fd(), message, deadline))
        return std::nullopt;
    char reply[kHeaderSize];
    if (!readExactly(socket.fd(), reply, kHeaderSize, deadline) || std::memcmp(reply, kMagic, kMagicSize) != 0)
        return std::nullopt;
    uint32_t length = 0;
    uint32_t replyType = 0;
    std::memcpy(&length, reply + kMagicSize, 4);
    std::memcpy(&replyType, reply + kMagicSize + 4, 4);
    if (replyType != type || length > kLargestReply)
        return std::nullopt;
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(socket.fd(), payload.data(), payload.size(), deadline))
        return std::nullopt;
    return payload;
}

} // namespace

std::optional<QString> SwayWindows::socketPath(const QProcessEnvironment &environment)
{
    const QString path = environment.value(QStringLiteral("SWAYSOCK"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

SwayWindows::SwayWindows(QString socketPath)
    : m_socketPath(std::move(socketPath))
{}

QList<SwayOutputArea> SwayWindows::outputAreas(int timeoutMs) const
{
    const std::optional<QByteArray> tree = request(m_socketPath, kGetTree, timeoutMs);
    return tree ? outputAreasIn(*tree) : QList<SwayOutputArea>();
}

QList<SwayOutputArea> SwayWindows::outputAreasIn(const QByteArray &tree)
{
    const auto rectOf = [](const QJsonValue &value) -> std::optional<QRect> {
        const QJsonObject r = value.toObject();
        if (!r.contains(QStringLiteral("width")) || !r.contains(QStringLiteral("height")))
            return std::nullopt;
        return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                     r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
    };
    // The highest full-screen mode among the windows under a node (not the node's own: a
    // workspace is no window): 1 covers its output, 2 the whole layout.
    std::function<int(const QJsonObject &)> fullScreenMode = [&fullScreenMode](const QJsonObject &node) {
        int mode = 0;
        for (const auto &key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
            for (const QJsonValue &child : node.value(key).toArray()) {
                const QJsonObject con = child.toObject();
                mode = std::max({mode, con.value(QStringLiteral("fullscreen_mode")).toInt(0), fullScreenMode(con)});
            }
        }
        return mode;
    };
    QList<SwayOutputArea> areas;
    bool acrossLayout = false;
    const QJsonArray outputs = QJsonDocument::fromJson(tree).object().value(QStringLiteral("nodes")).toArray();
    for (const QJsonValue &value : outputs) {
        const QJsonObject output = value.toObject();
        const QString name = output.value(QStringLiteral("name")).toString();
        if (output.value(QStringLiteral("type")).toString() != QLatin1String("output") || name.startsWith(QLatin1String("__i3"))
            || !output.value(QStringLiteral("active")).toBool(true))
            continue;
        const auto rect = rectOf(output.value(QStringLiteral("rect")));
        if (!rect || rect->isEmpty())
            continue;
        SwayOutputArea area{name, *rect, *rect};
        const QString shown = output.value(QStringLiteral("current_workspace")).toString();
        for (const QJsonValue &node : output.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject workspace = node.toObject();
            if (workspace.value(QStringLiteral("type")).toString() != QLatin1String("workspace")
                || workspace.value(QStringLiteral("name")).toString() != shown)
                continue;
            if (const auto usable = rectOf(workspace.value(QStringLiteral("rect"))); usable && !usable->isEmpty())
                area.usable = usable->intersected(*rect);
            const int mode = fullScreenMode(workspace);
            area.fullScreen = mode > 0;
            acrossLayout = acrossLayout || mode >= 2;
            break;
        }
        areas << area;
    }
    if (acrossLayout) {
        for (auto &area : areas)
            area.fullScreen = true;
    }
    return areas;
}

std::optional<SwayFocusedWindow> SwayWindows::focusedWindow(int timeoutMs) const
{
    const std::optional<QByteArray> tree = request(m_socketPath, kGetTree, timeoutMs);
    return tree ? focusedIn(*tree) : std::nullopt;
}

bool SwayWindows::focusProcess(qint32 pid, int timeoutMs) const
{
    if (pid <= 0)
        return false;
    const std::optional<QByteArray> reply =
        request(m_socketPath, kRunCommand, timeoutMs, focusCommand(pid));
    return reply && commandSucceeded(*reply);
}

QByteArray SwayWindows::focusCommand(qint32 pid)
{
    return "[pid=" + QByteArray::number(pid) + "] focus";
}

bool SwayWindows::commandSucceeded(const QByteArray &reply)
{
    // One result per command of the line; a criteria that matched no window is a failure.
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isArray() || document.array().isEmpty())
        return false;
    for (const QJsonValue &result : document.array()) {
        if (!result.toObject().value(u"success").toBool())
            return false;
    }
    return true;
}

QList<SwayFocusedWindow> SwayWindows::windows(int timeoutMs) const
{
    const std::optional<QByteArray> tree = request(m_socketPath, kGetTree, timeoutMs);
    return tree ? windowsIn(*tree) : QList<SwayFocusedWindow>{};
}

namespace {
// A node with a process is a window; its app id, or an X11 window's class.
std::optional<SwayFocusedWindow> windowOf(const QJsonObject &node)
{
    const auto pid = qint32(node.value(u"pid").toInteger());
    if (pid <= 0)
        return std::nullopt;
    SwayFocusedWindow window;
    window.pid = pid;
    QString appId = node.value(u"app_id").toString();
    if (appId.isEmpty())
        appId = node.value(u"window_properties").toObject().value(u"class").toString();
    if (!appId.isEmpty())
        window.appId = appId;
    return window;
}
} // namespace

QList<SwayFocusedWindow> SwayWindows::windowsIn(const QByteArray &tree)
{
    QList<SwayFocusedWindow> windows;
    std::function<void(const QJsonObject &)> visit = [&](const QJsonObject &node) {
        if (const std::optional<SwayFocusedWindow> window = windowOf(node))
            windows << *window;
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                visit(child.toObject());
        }
    };
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    if (document.isObject())
        visit(document.object());
    return windows;
}

std::optional<SwayFocusedWindow> SwayWindows::focusedIn(const QByteArray &tree)
{
    // The one node marked focused; a window is a node with a process (a workspace or an output has none).
    std::function<std::optional<QJsonObject>(const QJsonObject &)> find =
        [&find](const QJsonObject &node) -> std::optional<QJsonObject> {
        if (node.value(u"focused").toBool())
            return node;
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
                if (auto found = find(child.toObject()))
                    return found;
            }
        }
        return std::nullopt;
    };
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    if (!document.isObject())
        return std::nullopt;
    const std::optional<QJsonObject> focused = find(document.object());
    return focused ? windowOf(*focused) : std::nullopt;
}

} // namespace qh::wayland
