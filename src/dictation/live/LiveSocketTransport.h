#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace qh {

struct LiveSocketMessage {
    enum class Kind { Text, Data };
    Kind kind = Kind::Text;
    QString text;
    QByteArray data;
    static LiveSocketMessage ofText(QString text) { return {Kind::Text, std::move(text), {}}; }
    static LiveSocketMessage ofData(QByteArray data) { return {Kind::Data, {}, std::move(data)}; }
    bool operator==(const LiveSocketMessage &) const = default;
};

using LiveHeaders = QList<QPair<QByteArray, QByteArray>>;

struct LiveUpgradeInfo {
    bool tokenRefreshRequested = false;
    std::optional<QString> workerVersion;
    bool operator==(const LiveUpgradeInfo &) const = default;
    // "X-Quill-Token" exactly "refresh"; "X-Quill-Worker-Version" when present.
    static LiveUpgradeInfo fromResponseHeaders(const LiveHeaders &headers);
};

struct LiveTransportError {
    enum class Kind { UpgradeRefused, Closed };
    Kind kind = Kind::Closed;
    qint64 status = 0; // UpgradeRefused
    bool operator==(const LiveTransportError &) const = default;
    static LiveTransportError closed() { return {}; }
    static LiveTransportError refused(qint64 status) { return {Kind::UpgradeRefused, status}; }
};

struct LiveConnectionRequest {
    QUrl url;
    std::chrono::milliseconds timeout{4000};
    LiveHeaders headers; // "Sec-WebSocket-Protocol" and, with a token, "Authorization"
};

// The live URL of an AI service base URL: "ws" for "http", "wss" otherwise, path "/v1/live", no
// query. Absent for an empty or unusable URL, and for plain "http" to anything but a loopback
// host, so that audio and the access token never leave the machine unencrypted.
std::optional<QUrl> liveEndpoint(const QUrl &baseUrl);
bool isLoopbackHost(const QString &host);

// One WebSocket connection of one instant dictation. open() once; then send() one at a time
// and a receive loop until receive() fails; close() at any time, any number of times (a pending
// open() then fails with Closed). Main thread.
class LiveSocketTransport {
public:
    virtual ~LiveSocketTransport() = default;
    virtual QCoro::Task<Result<LiveUpgradeInfo, LiveTransportError>> open(LiveConnectionRequest request) = 0;
    virtual QCoro::Task<bool> send(LiveSocketMessage message) = 0;
    virtual QCoro::Task<Result<LiveSocketMessage, LiveTransportError>> receive() = 0;
    virtual void close() = 0;
};

} // namespace qh
