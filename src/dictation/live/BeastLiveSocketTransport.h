#pragma once

#include "dictation/live/LiveSocketTransport.h"

#include <memory>

namespace qh {

// The instant-dictation WebSocket over Boost.Beast, which exposes the upgrade response's status
// and headers. Network work runs on the transport's own thread; results come back to the
// awaiting coroutine on its thread. "wss" is verified against the system's trust store and the
// host name; plain "ws" is refused unless the host is a loopback address. Messages above 1 MiB
// are refused; the whole connection ends after 420 seconds.
class BeastLiveSocketTransport final : public LiveSocketTransport {
public:
    BeastLiveSocketTransport();
    ~BeastLiveSocketTransport() override;
    BeastLiveSocketTransport(const BeastLiveSocketTransport &) = delete;
    BeastLiveSocketTransport &operator=(const BeastLiveSocketTransport &) = delete;

    QCoro::Task<Result<LiveUpgradeInfo, LiveTransportError>> open(LiveConnectionRequest request) override;
    QCoro::Task<bool> send(LiveSocketMessage message) override;
    QCoro::Task<Result<LiveSocketMessage, LiveTransportError>> receive() override;
    void close() override;

    struct Private;

private:
    std::shared_ptr<Private> d;
};

} // namespace qh
