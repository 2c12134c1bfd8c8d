// The plain HTTP routes of the server (everything but /socket.io/): a small table of
// path -> handler, filled by main. No network stack here; a handler runs on an I/O
// thread and must answer quickly.
#pragma once

#include "server/transport/HttpTarget.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capsa::server {

struct HttpRequestInfo {
    std::string_view Method;        // "GET", "HEAD", ...
    const Target& Where;            // path and decoded query
    std::string_view RemoteAddress; // the client's IP address as text
    std::string_view Body;
    std::string_view Authorization = {};   // the header, as sent
};

struct HttpReply {
    int Status = 200;
    std::string ContentType = "text/plain";
    std::string Body;
    // Extra or replacing response headers (Cache-Control, Content-Security-Policy, ...).
    std::vector<std::pair<std::string, std::string>> Headers = {};
};

using RouteHandler = std::function<HttpReply(const HttpRequestInfo&)>;

class HttpRoutes {
public:
    // GET and HEAD of exactly `path`.
    void Get(std::string path, RouteHandler handler) { routes.push_back({std::move(path), false, std::move(handler)}); }
    // POST of exactly `path` (a request that changes the server: never a GET).
    void Post(std::string path, RouteHandler handler) {
        routes.push_back({std::move(path), false, std::move(handler), true});
    }
    // GET and HEAD of every path that starts with `prefix` (e.g. "/avatar/").
    void GetPrefix(std::string prefix, RouteHandler handler) {
        routes.push_back({std::move(prefix), true, std::move(handler)});
    }
    // An exact route wins over a prefix; the longest prefix wins among prefixes.
    // `post` picks the POST routes, else those of GET and HEAD.
    const RouteHandler* Find(std::string_view path, bool post = false) const {
        const Route* best = nullptr;
        for (const auto& r : routes) {
            if (r.Post != post) continue;
            if (!r.Prefix && r.Path == path) return &r.Handler;
            if (r.Prefix && path.starts_with(r.Path) && (!best || r.Path.size() > best->Path.size())) best = &r;
        }
        return best ? &best->Handler : nullptr;
    }

private:
    struct Route {
        std::string Path;
        bool Prefix;
        RouteHandler Handler;
        bool Post = false;
    };
    std::vector<Route> routes;
};

} // namespace capsa::server
