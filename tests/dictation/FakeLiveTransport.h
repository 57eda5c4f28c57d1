#pragma once

#include "dictation/live/LiveSocketTransport.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <deque>
#include <memory>

namespace qh::test {

// A scripted WebSocket for session tests: the test decides when the upgrade is answered and
// which messages arrive; everything sent is recorded.
class FakeLiveTransport final : public LiveSocketTransport {
public:
    struct Opened {
        bool ok = false;
        LiveUpgradeInfo info;
        LiveTransportError error;
    };
    struct Received {
        bool ok = false;
        LiveSocketMessage message;
    };

    QList<LiveSocketMessage> sent;
    int closeCount = 0;
    int sendsAfterClose = 0; // a closed socket records nothing, so these are counted apart
    bool failSends = false;
    bool openCalled = false;

    QCoro::Task<Result<LiveUpgradeInfo, LiveTransportError>> open(LiveConnectionRequest) override
    {
        openCalled = true;
        m_open = std::make_shared<QPromise<Opened>>();
        m_open->start();
        QFuture<Opened> future = m_open->future();
        const Opened opened = co_await future;
        if (opened.ok)
            co_return Result<LiveUpgradeInfo, LiveTransportError>(opened.info);
        co_return Result<LiveUpgradeInfo, LiveTransportError>(opened.error);
    }
    QCoro::Task<bool> send(LiveSocketMessage message) override
    {
        if (closeCount > 0)
            ++sendsAfterClose;
        if (failSends || closeCount > 0)
            co_return false;
        sent << message;
        co_return true;
    }
    QCoro::Task<Result<LiveSocketMessage, LiveTransportError>> receive() override
    {
        if (!m_incoming.empty()) {
            auto message = m_incoming.front();
            m_incoming.pop_front();
            co_return Result<LiveSocketMessage, LiveTransportError>(message);
        }
        if (closeCount > 0)
            co_return Result<LiveSocketMessage, LiveTransportError>(LiveTransportError::closed());
        m_receive = std::make_shared<QPromise<Received>>();
        m_receive->start();
        QFuture<Received> future = m_receive->future();
        const Received received = co_await future;
        if (received.ok)
            co_return Result<LiveSocketMessage, LiveTransportError>(received.message);
        co_return Result<LiveSocketMessage, LiveTransportError>(LiveTransportError::closed());
    }
    void close() override
    {
        ++closeCount;
        answerOpen({false, {}, LiveTransportError::closed()});
        answerReceive({false, {}});
    }

    void accept(LiveUpgradeInfo info = {}) { answerOpen({true, info, {}}); }
    void refuse(qint64 status) { answerOpen({false, {}, LiveTransportError::refused(status)}); }
    void serverSends(const QString &text) { serverSends(LiveSocketMessage::ofText(text)); }
    void serverSends(const LiveSocketMessage &message)
    {
        if (m_receive)
            answerReceive({true, message});
        else
            m_incoming.push_back(message);
    }
    bool isOpenPending() const { return bool(m_open); }
    // The session has handled every message handed to it and waits for the next one.
    bool isReceivePending() const { return bool(m_receive) && m_incoming.empty(); }

    QList<LiveSocketMessage> texts() const
    {
        QList<LiveSocketMessage> list;
        for (const auto &m : sent)
            if (m.kind == LiveSocketMessage::Kind::Text)
                list << m;
        return list;
    }

private:
    void answerOpen(Opened opened)
    {
        if (!m_open)
            return;
        auto promise = std::move(m_open);
        promise->addResult(opened);
        promise->finish();
    }
    void answerReceive(Received received)
    {
        if (!m_receive)
            return;
        auto promise = std::move(m_receive);
        promise->addResult(received);
        promise->finish();
    }

    std::shared_ptr<QPromise<Opened>> m_open;
    std::shared_ptr<QPromise<Received>> m_receive;
    std::deque<LiveSocketMessage> m_incoming;
};

} // namespace qh::test
