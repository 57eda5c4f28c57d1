#include "dictation/live/BeastLiveSocketTransport.h"

#include "core/Logging.h"
#include "dictation/live/BeastLogging.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <deque>
#include <thread>
#include <utility>
#include <variant>

namespace qh {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct OpenOutcome {
    bool ok = false;
    LiveUpgradeInfo info;
    LiveTransportError error;
};

struct ReceiveOutcome {
    bool ok = false;
    LiveSocketMessage message;
};

constexpr std::size_t maximumMessageBytes = 1048576;
constexpr auto resourceTimeout = std::chrono::seconds(420);
// How long the transport's end waits for a close frame held back by a message still being
// written (the write, then the peer's answer to the close): its owner, often the interface's
// thread, waits too.
constexpr auto releaseGrace = std::chrono::seconds(1);

template<typename T>
void fulfil(std::shared_ptr<QPromise<T>> &promise, T value)
{
    if (!promise)
        return;
    promise->addResult(std::move(value));
    promise->finish();
    promise.reset();
}

} // namespace

struct BeastLiveSocketTransport::Private : std::enable_shared_from_this<BeastLiveSocketTransport::Private> {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    ssl::context tls{ssl::context::tls_client};
    tcp::resolver resolver{io};
    asio::steady_timer lifetime{io};
    asio::steady_timer openLimit{io};
    asio::steady_timer releaseLimit{io};

    // Everything below is touched on the transport's thread only.
    std::unique_ptr<PlainStream> plain;
    std::unique_ptr<TlsStream> secure;
    beast::flat_buffer readBuffer;
    websocket::response_type upgradeResponse;
    bool opening = false;
    bool isOpen = false;
    bool closed = false;
    bool writing = false;
    // A graceful close asked for while a message was being written: the close frame follows it.
    bool closeWhenWritten = false;
    bool releasing = false; // the transport is going: the thread ends once the close is done
    std::shared_ptr<QPromise<OpenOutcome>> openPromise;
    std::shared_ptr<QPromise<ReceiveOutcome>> receivePromise;
    std::deque<LiveSocketMessage> incoming;
    std::deque<std::pair<LiveSocketMessage, std::shared_ptr<QPromise<bool>>>> writes;

    Private()
    {
        tls.set_default_verify_paths();
        tls.set_verify_mode(ssl::verify_peer);
        thread = std::thread([this] {
            try {
                io.run();
            } catch (const std::exception &e) {
                qCCritical(lcBeast).noquote() << LogEvent(QStringLiteral("io_failed")).add(QStringLiteral("reason"), QString::fromUtf8(e.what()));
            }
        });
    }

    template<typename Fn>
    void withStream(Fn &&fn)
    {
        if (secure)
            fn(*secure);
        else if (plain)
            fn(*plain);
    }

    void failOpen(LiveTransportError error)
    {
        opening = false;
        openLimit.cancel();
        fulfil(openPromise, OpenOutcome{false, {}, error});
    }

    // Ends everything at once: pending open, receive and writes learn that the socket is gone.
    void shutDown(bool graceful)
    {
        const bool wasOpen = isOpen;
        closed = true;
        isOpen = false;
        lifetime.cancel();
        resolver.cancel();
        failOpen(LiveTransportError::closed());
        fulfil(receivePromise, ReceiveOutcome{});
        for (auto &write : writes)
            fulfil(write.second, false);
        writes.clear();
        withStream([&](auto &ws) {
            if (graceful && wasOpen && writing) {
                // Beast writes one frame at a time: the close frame goes once this one is out.
                closeWhenWritten = true;
            } else if (graceful && wasOpen) {
                closeGracefully(ws);
            } else {
                closeWhenWritten = false;
                drop(ws);
            }
        });
    }

    template<typename Stream>
    void closeGracefully(Stream &ws)
    {
        auto self = shared_from_this();
        ws.async_close(websocket::close_code::normal, [self, &ws](beast::error_code) {
            self->drop(ws);
            self->finishRelease();
        });
    }

    // The last reference went. A close frame that waits for a message still being written still
    // follows it (the session lets its transport go right after closing it), within
    // releaseGrace. Anything else ends now: a close frame already asked for went out then.
    void release()
    {
        releasing = true;
        if (!closeWhenWritten) {
            shutDown(false);
            io.stop();
            return;
        }
        auto self = shared_from_this();
        releaseLimit.expires_after(releaseGrace);
        releaseLimit.async_wait([self](beast::error_code ec) {
            if (ec)
                return;
            self->shutDown(false);
            self->io.stop();
        });
    }

    void finishRelease()
    {
        if (!releasing)
            return;
        releaseLimit.cancel();
        io.stop();
    }

    template<typename Stream>
    void drop(Stream &ws)
    {
        beast::get_lowest_layer(ws).cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    template<typename Stream>
    void handshake(Stream &ws, const std::string &host, const std::string &target, const LiveConnectionRequest &request)
    {
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = request.timeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        ws.read_message_max(maximumMessageBytes);
        auto headers = request.headers;
        ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type &req) {
            req.set(beast::http::field::user_agent, "Quillhaven");
            for (const auto &[name, value] : headers)
                req.set(beast::string_view(name.constData(), size_t(name.size())),
                        beast::string_view(value.constData(), size_t(value.size())));
        }));
        auto self = shared_from_this();
        ws.async_handshake(upgradeResponse, host, target, [self, &ws](beast::error_code ec) {
            if (self->closed || !self->opening)
                return;
            if (ec) {
                const unsigned status = self->upgradeResponse.result_int();
                self->failOpen(status >= 400 ? LiveTransportError::refused(status) : LiveTransportError::closed());
                return;
            }
            LiveHeaders headers;
            for (const auto &field : self->upgradeResponse)
                headers.append({QByteArray(field.name_string().data(), qsizetype(field.name_string().size())),
                                QByteArray(field.value().data(), qsizetype(field.value().size()))});
            self->opening = false;
            self->openLimit.cancel();
            self->isOpen = true;
            fulfil(self->openPromise, OpenOutcome{true, LiveUpgradeInfo::fromResponseHeaders(headers), {}});
            self->readNext(ws);
        });
    }

    template<typename Stream>
    void readNext(Stream &ws)
    {
        auto self = shared_from_this();
        ws.async_read(readBuffer, [self, &ws](beast::error_code ec, std::size_t) {
            if (ec || self->closed) {
                self->isOpen = false;
                fulfil(self->receivePromise, ReceiveOutcome{});
                return;
            }
            const auto bytes = beast::buffers_to_string(self->readBuffer.data());
            self->readBuffer.consume(self->readBuffer.size());
            const QByteArray data(bytes.data(), qsizetype(bytes.size()));
            LiveSocketMessage message = ws.got_text() ? LiveSocketMessage::ofText(QString::fromUtf8(data))
                                                      : LiveSocketMessage::ofData(data);
            if (self->receivePromise)
                fulfil(self->receivePromise, ReceiveOutcome{true, std::move(message)});
            else
                self->incoming.push_back(std::move(message));
            self->readNext(ws);
        });
    }

    template<typename Stream>
    void writeNext(Stream &ws)
    {
        if (writing || writes.empty() || !isOpen)
            return;
        writing = true;
        auto &front = writes.front();
        ws.text(front.first.kind == LiveSocketMessage::Kind::Text);
        auto payload = std::make_shared<std::string>(front.first.kind == LiveSocketMessage::Kind::Text
                                                         ? front.first.text.toStdString()
                                                         : front.first.data.toStdString());
        auto self = shared_from_this();
        ws.async_write(asio::buffer(*payload), [self, payload, &ws](beast::error_code ec, std::size_t) {
            self->writing = false;
            if (std::exchange(self->closeWhenWritten, false)) {
                if (!ec) {
                    self->closeGracefully(ws);
                    return;
                }
                self->drop(ws);
                self->finishRelease();
                return;
            }
            if (self->writes.empty())
                return;
            auto promise = std::move(self->writes.front().second);
            self->writes.pop_front();
            fulfil(promise, !ec);
            if (ec) {
                for (auto &write : self->writes)
                    fulfil(write.second, false);
                self->writes.clear();
                return;
            }
            self->writeNext(ws);
        });
    }

    void start(const LiveConnectionRequest &request)
    {
        const QUrl &url = request.url;
        const bool tlsWanted = url.scheme() == QLatin1String("wss");
        if ((!tlsWanted && url.scheme() != QLatin1String("ws")) || url.host().isEmpty()
            || (!tlsWanted && !isLoopbackHost(url.host()))) {
            qCWarning(lcBeast).noquote() << LogEvent(QStringLiteral("refused_endpoint")).add(QStringLiteral("scheme"), url.scheme());
            failOpen(LiveTransportError::closed());
            return;
        }
        const std::string host = url.host().toStdString();
        const std::string port = std::to_string(url.port(tlsWanted ? 443 : 80));
        std::string target = url.path(QUrl::FullyEncoded).toStdString();
        if (target.empty())
            target = "/";
        const std::string hostHeader = host + ":" + port;
        if (tlsWanted)
            secure = std::make_unique<TlsStream>(io, tls);
        else
            plain = std::make_unique<PlainStream>(io);
        opening = true;
        lifetime.expires_after(resourceTimeout);
        auto self = shared_from_this();
        lifetime.async_wait([self](beast::error_code ec) {
            if (!ec && !self->closed)
                self->shutDown(false);
        });
        // The request's timeout bounds the whole opening, the name lookup too: a name server that
        // never answers holds the lookup until the system resolver gives up, tens of seconds on.
        openLimit.expires_after(request.timeout);
        openLimit.async_wait([self](beast::error_code ec) {
            if (ec || self->closed || !self->opening)
                return;
            self->resolver.cancel();
            self->withStream([&](auto &ws) { self->drop(ws); });
            self->failOpen(LiveTransportError::closed());
        });
        resolver.async_resolve(host, port, [self, host, hostHeader, target, request](beast::error_code ec,
                                                                                    tcp::resolver::results_type results) {
            if (self->closed || !self->opening)
                return;
            if (ec) {
                self->failOpen(LiveTransportError::closed());
                return;
            }
            self->withStream([&](auto &ws) {
                auto &tcpStream = beast::get_lowest_layer(ws);
                tcpStream.expires_after(request.timeout);
                tcpStream.async_connect(results, [self, host, hostHeader, target, request, &ws](
                                                     beast::error_code ec, const tcp::endpoint &) {
                    if (self->closed || !self->opening)
                        return;
                    if (ec) {
                        self->failOpen(LiveTransportError::closed());
                        return;
                    }
                    self->afterConnect(ws, host, hostHeader, target, request);
                });
            });
        });
    }

    void afterConnect(PlainStream &ws, const std::string &, const std::string &hostHeader, const std::string &target,
                      const LiveConnectionRequest &request)
    {
        handshake(ws, hostHeader, target, request);
    }

    void afterConnect(TlsStream &ws, const std::string &host, const std::string &hostHeader,
                      const std::string &target, const LiveConnectionRequest &request)
    {
        if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), host.c_str())) {
            failOpen(LiveTransportError::closed());
            return;
        }
        ws.next_layer().set_verify_callback(ssl::host_name_verification(host));
        auto self = shared_from_this();
        ws.next_layer().async_handshake(ssl::stream_base::client, [self, &ws, hostHeader, target,
                                                                   request](beast::error_code ec) {
            if (self->closed || !self->opening)
                return;
            if (ec) {
                qCWarning(lcBeast).noquote()
                    << LogEvent(QStringLiteral("tls_failed")).add(QStringLiteral("reason"), QString::fromStdString(ec.message()));
                self->failOpen(LiveTransportError::closed());
                return;
            }
            self->handshake(ws, hostHeader, target, request);
        });
    }
};

BeastLiveSocketTransport::BeastLiveSocketTransport()
    : d(std::make_shared<Private>())
{
}

BeastLiveSocketTransport::~BeastLiveSocketTransport()
{
    auto state = d;
    // Stopped rather than run dry: Beast's own handshake timer may still be waiting.
    asio::post(state->io, [state] { state->release(); });
    state->work.reset();
    if (state->thread.joinable())
        state->thread.join();
    // The operations aborted by the shut-down hold the state until their handlers have run;
    // run them here, on a thread that no longer races with anything, and all of them.
    state->releasing = false;
    state->io.restart();
    state->io.poll();
}

QCoro::Task<Result<LiveUpgradeInfo, LiveTransportError>> BeastLiveSocketTransport::open(LiveConnectionRequest request)
{
    auto state = d;
    auto promise = std::make_shared<QPromise<OpenOutcome>>();
    promise->start();
    QFuture<OpenOutcome> future = promise->future();
    std::function<void()> job = [state, promise, request]() mutable {
        if (state->closed || state->opening || state->isOpen) {
            fulfil(promise, OpenOutcome{false, {}, LiveTransportError::closed()});
            return;
        }
        state->openPromise = promise;
        state->start(request);
    };
    asio::post(state->io, std::move(job));
    const OpenOutcome outcome = co_await future;
    if (outcome.ok)
        co_return Result<LiveUpgradeInfo, LiveTransportError>(outcome.info);
    co_return Result<LiveUpgradeInfo, LiveTransportError>(outcome.error);
}

QCoro::Task<bool> BeastLiveSocketTransport::send(LiveSocketMessage message)
{
    auto state = d;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    std::function<void()> job = [state, promise, message]() mutable {
        if (!state->isOpen || state->closed) {
            fulfil(promise, false);
            return;
        }
        state->writes.emplace_back(std::move(message), promise);
        state->withStream([&](auto &ws) { state->writeNext(ws); });
    };
    asio::post(state->io, std::move(job));
    const bool sent = co_await future;
    co_return sent;
}

QCoro::Task<Result<LiveSocketMessage, LiveTransportError>> BeastLiveSocketTransport::receive()
{
    auto state = d;
    auto promise = std::make_shared<QPromise<ReceiveOutcome>>();
    promise->start();
    QFuture<ReceiveOutcome> future = promise->future();
    std::function<void()> job = [state, promise]() mutable {
        if (!state->incoming.empty()) {
            LiveSocketMessage message = std::move(state->incoming.front());
            state->incoming.pop_front();
            fulfil(promise, ReceiveOutcome{true, std::move(message)});
            return;
        }
        if (!state->isOpen || state->closed || state->receivePromise) {
            fulfil(promise, ReceiveOutcome{});
            return;
        }
        state->receivePromise = promise;
    };
    asio::post(state->io, std::move(job));
    const ReceiveOutcome outcome = co_await future;
    if (outcome.ok)
        co_return Result<LiveSocketMessage, LiveTransportError>(outcome.message);
    co_return Result<LiveSocketMessage, LiveTransportError>(LiveTransportError::closed());
}

void BeastLiveSocketTransport::close()
{
    auto state = d;
    asio::post(state->io, [state] {
        if (!state->closed)
            state->shutDown(true);
    });
}

} // namespace qh
