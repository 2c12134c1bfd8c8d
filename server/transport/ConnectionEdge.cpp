// A connection's edge, before HTTP: a trusted balancer's PROXY header, then TLS when it is on.
// Apart from the HTTP loop, which GCC 12 would otherwise inline here and report a false
// new/delete mismatch for.
#include "server/transport/EngineCore.h"
#include "server/transport/ProxyHeader.h"

#include <spdlog/spdlog.h>

namespace capsa::server {

net::awaitable<void> EngineCore::HttpConnection(tcp::socket socket, std::string remote) {
    auto self = shared_from_this();
    ConnectionCount count{*this, remote, true};
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    if (!opt.Proxies.Empty() && !co_await ReadProxyHeader(stream, buffer, remote, opt.HandshakeTimeout)) co_return;
    if (!tls) {
        co_await ServeHttp(stream, buffer, remote);
        co_return;
    }
    TlsStream secure(std::move(stream), *tls);
    if (!co_await TlsHandshake(secure, buffer, remote, opt.HandshakeTimeout)) co_return;
    co_await ServeHttp(secure, buffer, remote);
}

net::awaitable<bool> EngineCore::TlsHandshake(TlsStream& stream, beast::flat_buffer& buffer, const std::string& remote,
                                              std::chrono::milliseconds timeout) {
    beast::get_lowest_layer(stream).expires_after(timeout);
    beast::error_code ec;
    const size_t used = co_await stream.async_handshake(ssl::stream_base::server, buffer.data(),
                                                        net::redirect_error(net::use_awaitable, ec));
    // What was read ahead belongs to the handshake: the client waits for our answer to it.
    if (ec || used != buffer.size()) {
        if (ec) spdlog::debug("TLS handshake with {}: {}", remote, ec.message());
        co_return false;
    }
    buffer.consume(used);
    co_return true;
}

net::awaitable<bool> EngineCore::ReadProxyHeader(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                 std::string& remote, std::chrono::milliseconds timeout) {
    const bool trusted = opt.Proxies.Trusts(remote);
    stream.expires_after(timeout);
    for (;;) {
        auto bytes = buffer.data();
        auto header = ProxyHeader::Parse(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()));
        if (header.Outcome == ProxyHeader::Result::NotProxy) co_return true;
        if (!trusted && bytes.size() >= ProxyHeader::SignatureSize) {
            // Anyone could write one: only the balancers named by --trusted-proxy may.
            spdlog::warn("PROXY header from {}, not a trusted proxy: closed", remote);
            co_return false;
        }
        if (header.Outcome == ProxyHeader::Result::Bad) {
            spdlog::warn("bad PROXY header from {}: {}", remote, header.Error);
            co_return false;
        }
        if (header.Outcome == ProxyHeader::Result::Ok) {
            buffer.consume(header.Length);
            if (!header.Source.empty()) remote = header.Source;
            co_return true;
        }
        beast::error_code ec;
        // What follows the header in the same read stays in `buffer` for HTTP or the handshake.
        const size_t n = co_await stream.async_read_some(buffer.prepare(ProxyHeader::MaxLength),
                                                         net::redirect_error(net::use_awaitable, ec));
        if (ec) co_return false;
        buffer.commit(n);
    }
}

} // namespace capsa::server
