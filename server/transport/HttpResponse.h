// The answers the transport builds: plain responses and the standard Engine.IO errors.
#pragma once

#include "server/transport/Asio.h"

#include <chrono>
#include <string>

namespace capsa::server {

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response MakeResponse(const Request& req, http::status status, std::string body, const char* contentType);

// The standard Engine.IO error answers.
enum class EioError { UnknownTransport = 0, UnknownSid = 1, BadHandshakeMethod = 2, BadRequest = 3, Forbidden = 4,
                      UnsupportedProtocol = 5 };

Response ErrorResponse(const Request& req, EioError code);

// Writes `res` as the connection's last answer, within `timeout`. In a translation unit
// of its own: GCC 12 reports a false new/delete mismatch where an Asio coroutine is
// inlined into its caller.
net::awaitable<void> WriteLast(beast::tcp_stream& stream, std::chrono::milliseconds timeout, Response res);
net::awaitable<void> WriteLast(TlsStream& stream, std::chrono::milliseconds timeout, Response res);

} // namespace capsa::server
