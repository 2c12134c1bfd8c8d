/*
 * Holds both ends of the operator's requests: the handlers on the server and the command that
 * posts to one of them. Both sides can read the token with ReadOperatorToken, so a trailing
 * newline in a token file makes no difference. Each handler passes RefusedOperatorRequest before
 * it touches the GameHub. The command checks its arguments and token file before it opens a
 * connection, then turns the HTTP status into an exit code.
 */
#include "server/web/OperatorRoute.h"

#include "server/game/PlayerToken.h"
#include "server/game/Validation.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace capsa::server {

namespace {

constexpr std::string_view Bearer = "Bearer ";
constexpr size_t MinTokenLength = 16;

std::string Trimmed(std::string s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    // All-blank input has to leave here, as substr from npos would throw. Otherwise " ab\n" has
    // first 1 and last 2, so 2 characters are kept.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Equal in time that does not depend on where they differ: the digests have one length.
bool SameToken(std::string_view presented, const std::string& expected) {
    return SameDigest(HashPlayerToken(presented), HashPlayerToken(expected));
}

// What every operator route checks first: the token, then a player id of `?id=`. A refusal
// is the reply to send; otherwise `id` is set.
std::optional<HttpReply> RefusedOperatorRequest(const HttpRequestInfo& req, const std::string& token, std::string& id) {
    // The token goes first, so a caller without it gets the same 403 whatever id it names. The log
    // line carries the address, not the token presented.
    if (!PresentsOperatorToken(req.Authorization, token)) {
        spdlog::warn("operator request refused from {}: wrong or missing operator token", req.RemoteAddress);
        return HttpReply{403, "text/plain", "wrong or missing operator token\n"};
    }
    auto it = req.Where.Query.find("id");
    // Missing, empty and overlong ids share one reply; an id of exactly MaxIdLength passes.
    if (it == req.Where.Query.end() || it->second.empty() || it->second.size() > MaxIdLength)
        return HttpReply{400, "text/plain", "give the player id as ?id=\n"};
    id = it->second;
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadOperatorToken(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the operator token file " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string token = Trimmed(ss.str());
    // The ends are trimmed by now, so white space still found means several words or lines.
    // Fifteen characters are refused, sixteen accepted.
    if (token.size() < MinTokenLength || token.find_first_of(" \t\r\n") != std::string::npos) {
        error = "the operator token file " + path + " holds no token (one line of at least 16 characters)";
        return std::nullopt;
    }
    return token;
}

bool PresentsOperatorToken(std::string_view auth, const std::string& token) {
    // The scheme is matched case-sensitively with one space. The && matters: substr runs only once
    // the prefix is known to be there. A second space would become part of the presented token and
    // fail the comparison.
    return auth.starts_with(Bearer) && SameToken(auth.substr(Bearer.size()), token);
}

void AddOperatorRoutes(HttpRoutes& routes, GameHub& game, std::string token) {
    // This handler copies the token because the next one moves it; swapping the two captures would
    // leave this one with a moved-from string. The hub is held by reference in both and must
    // outlive the routes.
    routes.Post("/admin/delete-player", [&game, token](const HttpRequestInfo& req) {
        std::string fbId;
        if (auto refused = RefusedOperatorRequest(req, token, fbId)) return *refused;
        // Queued: the answer does not wait for the database (a handler answers at once).
        game.DeletePlayer(fbId);
        spdlog::warn("operator deleted the data of player id {} (from {})", fbId, req.RemoteAddress);
        return HttpReply{200, "text/plain", "deleted the data of player id " + fbId + "\n"};
    });
    routes.Post("/admin/release-player", [&game, token = std::move(token)](const HttpRequestInfo& req) {
        std::string fbId;
        if (auto refused = RefusedOperatorRequest(req, token, fbId)) return *refused;
        // False means there was no claim to free. The 404 lets the command tell this from a
        // release, and it exits 1.
        if (!game.ReleasePlayer(fbId)) {
            spdlog::info("operator release of player id {} from {}: it held no claim", fbId, req.RemoteAddress);
            return HttpReply{404, "text/plain", "player id " + fbId + " holds no claim\n"};
        }
        spdlog::warn("operator released player id {} (from {}): its next connection claims it", fbId,
                     req.RemoteAddress);
        return HttpReply{200, "text/plain", "released player id " + fbId + "\n"};
    });
}

int ReleasePlayerCommand(int argc, char** argv) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = boost::asio::ip::tcp;

    CLI::App app{"Releases a player id's claim on a running capsa-server (the player lost its token)",
                 "capsa-server release-player"};
    std::string fbId, server, tokenFile;
    app.add_option("id", fbId, "The player id (FbId)")->required();
    app.add_option("--server", server, "The server, http://HOST:PORT")->required();
    app.add_option("--token-file", tokenFile, "File holding the operator token (the server's --operator-token-file)")
        ->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help through the same exception. exit() prints the text and returns 0
        // for help; its various error codes are folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    static const std::regex url(R"(^http://([^/:]+|\[[0-9a-fA-F:.]+\])(?::(\d{1,5}))?/?$)");
    std::smatch m;
    if (!std::regex_match(server, m, url)) {
        std::fprintf(stderr, "--server: give http://HOST:PORT\n");
        return 2;
    }
    std::string host = m[1].str(), port = m[2].matched ? m[2].str() : "80";
    // The brackets belong to the URL form, not the address: "[::1]" becomes "::1" for the
    // resolver. front() is defined because the pattern demands a non-empty host.
    if (host.front() == '[') host = host.substr(1, host.size() - 2);
    std::string error;
    auto token = ReadOperatorToken(tokenFile, error);
    if (!token) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::string target = "/admin/release-player?id=";
    // Percent-encodes all but the unreserved characters, so "a&b" travels as "a%26b" and the &
    // cannot end the id parameter. The unsigned type keeps bytes above 127 valid for isalnum and
    // two hex digits long, which with the % and the terminator fill hex[4].
    for (unsigned char c : fbId) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            target += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            target += hex;
        }
    }
    try {
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(tcp::resolver(io).resolve(host, port));
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, host);
        req.set(http::field::authorization, std::string(Bearer) + *token);
        // Sets Content-Length: 0 for this POST without a body, so the server knows where the
        // request ends.
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        beast::error_code ignored;
        // The whole reply has been read by now, so a failed shutdown must not change the outcome.
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        // The server's own text is passed on, to stdout for 200 and to stderr for any other
        // status, in step with the exit code.
        std::fprintf(res.result() == http::status::ok ? stdout : stderr, "%s", res.body().c_str());
        return res.result() == http::status::ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot reach %s: %s\n", server.c_str(), e.what());
        return 1;
    }
}

} // namespace capsa::server
