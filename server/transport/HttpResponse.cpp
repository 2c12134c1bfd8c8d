/*
 * Builds responses in one place and writes a connection's last one. ErrorResponse wraps its JSON
 * through MakeResponse, so both share the same headers and the request's HTTP version and
 * keep-alive wish; WriteLast then overrides that wish.
 */
#include "server/transport/HttpResponse.h"

#include <nlohmann/json.hpp>

namespace capsa::server {

Response MakeResponse(const Request& req, http::status status, std::string body, const char* contentType) {
    Response res{status, req.version()};
    res.set(http::field::server, "capsa-server");
    res.set(http::field::content_type, contentType);
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    // Sets Content-Length from the body, so it has to come after the body is in place.
    res.prepare_payload();
    return res;
}

Response ErrorResponse(const Request& req, EioError code) {
    // Indexed by the numeric value of EioError: the order must match the enum, e.g. BadRequest = 3
    // picks "Bad request".
    static const char* messages[] = {"Transport unknown", "Session ID unknown", "Bad handshake method",
                                     "Bad request", "Forbidden", "Unsupported protocol version"};
    int c = static_cast<int>(code);
    nlohmann::json body{{"code", c}, {"message", messages[c]}};
    return MakeResponse(req, code == EioError::Forbidden ? http::status::forbidden : http::status::bad_request,
                        body.dump(), "application/json");
}

// `res` is taken by value, so it lives in the coroutine frame until the write ends. A failed or
// late write is swallowed in `ec`.
net::awaitable<void> WriteLast(beast::tcp_stream& stream, std::chrono::milliseconds timeout, Response res) {
    res.keep_alive(false);
    stream.expires_after(timeout);
    beast::error_code ec;
    co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
}

net::awaitable<void> WriteLast(TlsStream& stream, std::chrono::milliseconds timeout, Response res) {
    res.keep_alive(false);
    // The deadline belongs to the TCP stream beneath the TLS layer.
    beast::get_lowest_layer(stream).expires_after(timeout);
    beast::error_code ec;
    co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
}

} // namespace capsa::server
