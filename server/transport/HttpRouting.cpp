// One HTTP connection: requests read in turn and routed to Engine.IO, the WebSocket
// upgrade or the plain route table.
#include "server/transport/EngineSession.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

using sio::EioPacket;
using sio::EioType;

// GCC 12 takes the TLS instance's coroutine frame for a mismatched new/delete pair, as in Asio.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Serves requests one after another until an error, an answer without keep-alive or a WebSocket
// upgrade. `buffer` outlives each parser because a read may already have taken in bytes of the
// next request.
template <class Stream>
net::awaitable<void> EngineCore::ServeHttp(Stream& stream, beast::flat_buffer& buffer, const std::string& remote) {
    bool first = true;
    for (;;) {
        // A parser handles a single message, so each round needs a new one with its limits set
        // again.
        http::request_parser<http::string_body> parser;
        parser.body_limit(opt.MaxPayload);
        parser.header_limit(16 * 1024);
        // The first request is a handshake; a kept-alive connection may idle between polls.
        beast::get_lowest_layer(stream).expires_after(first ? opt.HandshakeTimeout : IdleLimit());
        first = false;
        beast::error_code ec;
        co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
        // The header is already parsed at this point, so the session can be found by its sid and
        // closed as faulty. The rest of the body stays unread on the connection, which therefore
        // can't carry another request and ends after the 413.
        if (ec == http::error::body_limit) {
            auto& req = parser.get();
            auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
            if (auto s = FindSession(QueryValue(target, "sid"))) s->Invalid("polling body over maxPayload");
            auto res = MakeResponse(req, http::status::payload_too_large, "", "text/plain");
            res.keep_alive(false);
            beast::get_lowest_layer(stream).expires_after(opt.HandshakeTimeout);
            co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
            break;
        }
        // Everything else, such as a timeout, a closed connection or a malformed header, ends the
        // connection without an answer.
        if (ec) break;
        Request req = parser.release();
        if (websocket::is_upgrade(req)) {
            // The WebSocket call gets only the stream and the request, so the buffer's memory is
            // given back before what may be a long-lived connection. The co_return skips the
            // shutdown below.
            buffer.clear();
            buffer.shrink_to_fit();
            co_await WebSocket(stream, req, remote);
            co_return;
        }
        auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
        Response res;
        if (target.Path == "/socket.io/" || target.Path == "/socket.io") {
            res = co_await EngineRequest(req, target, beast::get_lowest_layer(stream).socket(), remote);
        } else if (req.method() != http::verb::get && req.method() != http::verb::head &&
                   !(req.method() == http::verb::post && routes.Find(target.Path, true))) {
            // A POST to a path without a POST route ends here with 405, while a GET or HEAD of an
            // unknown path gets its 404 from PlainRoute.
            res = MakeResponse(req, http::status::method_not_allowed, "method not allowed\n", "text/plain");
        } else {
            res = PlainRoute(req, target, ClientOf(req, remote));
        }
        // While the server stops, each connection ends after the answer in hand instead of waiting
        // for another request.
        if (stopping) res.keep_alive(false);
        // Restarts the deadline: the one set before the read has been running since then,
        // including the time spent on the answer.
        beast::get_lowest_layer(stream).expires_after(opt.HandshakeTimeout);
        co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
        if (ec || !res.keep_alive()) break;
    }
    beast::error_code ignored;
    // Closes only the sending side, so the client sees the end of the stream after the last
    // answer.
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// The template's body is visible only in this source file, so both stream types must be
// instantiated here for callers elsewhere to link.
template net::awaitable<void> EngineCore::ServeHttp(beast::tcp_stream&, beast::flat_buffer&, const std::string&);
template net::awaitable<void> EngineCore::ServeHttp(TlsStream&, beast::flat_buffer&, const std::string&);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string EngineCore::ClientOf(const Request& req, const std::string& peer) const {
    // With no proxies configured X-Forwarded-For is ignored, as any client can send it.
    if (opt.Proxies.Empty()) return peer;
    std::string forwarded;
    auto [from, to] = req.equal_range("X-Forwarded-For");
    // Repeated header lines count as one list in order of arrival: "a" and "b, c" become "a,b, c".
    for (auto it = from; it != to; ++it) {
        if (!forwarded.empty()) forwarded += ',';
        forwarded.append(it->value().data(), it->value().size());
    }
    return opt.Proxies.ClientAddress(peer, forwarded);
}

Response EngineCore::PlainRoute(const Request& req, const Target& target, const std::string& remote) {
    const RouteHandler* route = routes.Find(target.Path, req.method() == http::verb::post);
    if (!route) return MakeResponse(req, http::status::not_found, "not found\n", "text/plain");
    std::string_view method(req.method_string().data(), req.method_string().size());
    auto auth = req[http::field::authorization];
    // The handler gets views into `req` and `target`, valid only during this call; it must copy
    // what it wants to keep.
    HttpReply reply = (*route)(HttpRequestInfo{method, target, remote, req.body(), {auth.data(), auth.size()}});
    auto res = MakeResponse(req, static_cast<http::status>(reply.Status), std::move(reply.Body), reply.ContentType.c_str());
    // Runs after MakeResponse so that a route can replace its defaults, e.g. the no-store
    // Cache-Control.
    for (auto& [name, value] : reply.Headers) res.set(name, value);
    return res;
}

} // namespace capsa::server
