// Engine.IO over HTTP long-polling: the handshake, the long GET and the POST.
#include "server/transport/EngineSession.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

using sio::EioPacket;
using sio::EioType;

namespace {

// A pending poll watches its own connection: a client that went away ends its session
// now instead of at the ping timeout. Cancelled (socket.cancel) when the poll ends.
void WatchPollConnection(tcp::socket& socket, std::weak_ptr<EngineSession> weak) {
    socket.async_wait(tcp::socket::wait_read, [&socket, weak](beast::error_code ec) {
        if (ec) return;
        auto s = weak.lock();
        if (!s) return;
        char byte = 0;
        beast::error_code peek;
        socket.non_blocking(true, peek);
        size_t n = socket.receive(net::buffer(&byte, 1), tcp::socket::message_peek, peek);
        if (peek == net::error::would_block || peek == net::error::try_again) return WatchPollConnection(socket, weak);
        if (n > 0) return;   // a request pipelined behind the poll: the client is there
        if (s->OnPolling()) s->Close("transport close", false, true);
    });
}

} // namespace

net::awaitable<Response> EngineCore::EngineRequest(const Request& req, const Target& target,
                                                           tcp::socket& socket, const std::string& remote) {
    const std::string transport = QueryValue(target, "transport");
    if (transport != "polling" && transport != "websocket") co_return ErrorResponse(req, EioError::UnknownTransport);
    if (QueryValue(target, "EIO") != "4") co_return ErrorResponse(req, EioError::UnsupportedProtocol);
    const std::string sid = QueryValue(target, "sid");

    if (sid.empty()) {
        if (req.method() != http::verb::get) co_return ErrorResponse(req, EioError::BadHandshakeMethod);
        if (transport != "polling") co_return ErrorResponse(req, EioError::BadRequest);
        Admission refused = Admission::Ok;
        auto s = CreateSession(false, ThreadOf(co_await net::this_coro::executor), ClientOf(req, remote), refused);
        if (!s) co_return Refusal(req, refused);
        sio::EioHandshake h{s->Sid, {"websocket"}, opt.PingInterval.count(), opt.PingTimeout.count(),
                            static_cast<int64_t>(opt.MaxPayload)};
        co_return MakeResponse(req, http::status::ok, sio::EncodePollingPayload({{EioType::Open, EncodeHandshake(h)}}),
                               "text/plain; charset=UTF-8");
    }

    auto s = FindSession(sid);
    if (!s) co_return ErrorResponse(req, EioError::UnknownSid);
    if (transport != "polling") co_return ErrorResponse(req, EioError::BadRequest);
    bool onWebSocket = false;
    {
        std::lock_guard lk(s->m);
        onWebSocket = s->isWebSocket;
    }
    if (onWebSocket) co_return ErrorResponse(req, EioError::BadRequest);

    if (req.method() == http::verb::get) {
        bool overlap = false;
        {
            std::lock_guard lk(s->m);
            overlap = s->pollPending;
            s->pollPending = true;
        }
        if (overlap) {
            s->Invalid("overlapping polls");
            co_return ErrorResponse(req, EioError::BadRequest);
        }
        WatchPollConnection(socket, s);
        std::vector<EioPacket> batch;
        bool waitedForTurn = false;
        for (;;) {
            // A turn still queueing for this client (its rival's POST body, on whichever
            // thread) ends with a wake: the answer then carries all it queued. Once only,
            // so that a steady stream from other threads cannot hold the answer back.
            if (!waitedForTurn && s->wakeDue.load()) {
                waitedForTurn = true;
                // A wake kept from before this poll is not that turn's end; the turn clears
                // wakeDue before it wakes, so checking again after the clear loses nothing.
                s->outSignal.Clear();
                if (s->wakeDue.load())
                    co_await s->outSignal.Wait(&ThreadOf(co_await net::this_coro::executor), net::use_awaitable);
                continue;
            }
            batch = s->TakeAll();
            bool closedNow = false, upgraded = false, byClient = false;
            {
                std::lock_guard lk(s->m);
                closedNow = s->closed;
                byClient = s->clientClosed;
                upgraded = s->isWebSocket || s->probed;
            }
            if (closedNow) {
                // The client closed (its POST): its poll ends with a noop, no close of ours.
                batch.push_back({byClient ? EioType::Noop : EioType::Close, ""});
                break;
            }
            if (!batch.empty()) break;
            if (upgraded) {
                batch.push_back({EioType::Noop, ""});
                break;
            }
            co_await s->outSignal.Wait(&ThreadOf(co_await net::this_coro::executor), net::use_awaitable);
        }
        beast::error_code ignored;
        socket.cancel(ignored);
        {
            std::lock_guard lk(s->m);
            s->pollPending = false;
        }
        co_return MakeResponse(req, http::status::ok, sio::EncodePollingPayload(batch), "text/plain; charset=UTF-8");
    }

    if (req.method() == http::verb::post) {
        bool overlap = false;
        {
            std::lock_guard lk(s->m);
            overlap = s->postPending;
            s->postPending = true;
        }
        if (overlap) {
            s->Invalid("overlapping posts");
            co_return ErrorResponse(req, EioError::BadRequest);
        }
        auto packets = sio::DecodePollingPayload(req.body());
        if (!packets) {
            s->Invalid("invalid polling payload");
            co_return ErrorResponse(req, EioError::BadRequest);
        }
        for (const auto& p : *packets) s->OnPacket(p);
        {
            std::lock_guard lk(s->m);
            s->postPending = false;
        }
        co_return MakeResponse(req, http::status::ok, "ok", "text/html");
    }
    co_return ErrorResponse(req, EioError::BadRequest);
}

} // namespace capsa::server
