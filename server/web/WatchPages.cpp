/*
 * Loads the spectator and dashboard pages into memory when the routes are registered and answers
 * from there, so a file changed on disk afterwards is not picked up. FindWebDir chooses the
 * directory, and AddWatchRoutes registers one GET route for each file it could read, plus a prefix
 * route for shared match links. The handlers own their file through shared_ptr, and Serve adds the
 * same security headers to each page, script and style.
 */
#include "server/web/WatchPages.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace capsa::server {

namespace {

// Scripts and styles only from this server; the socket reaches back to it alone.
constexpr const char* Csp = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                            "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct StaticFile {
    std::string Body;
    std::string Type;
    std::string Cache;
};

// Only a file that cannot be opened gives nullopt; an empty one is served with an empty body.
std::optional<std::string> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

HttpReply Serve(const StaticFile& f) {
    // The body is copied into each reply, so the shared file stays unchanged between requests.
    HttpReply r{200, f.Type, f.Body};
    r.Headers = {{"Cache-Control", f.Cache},
                 {"Content-Security-Policy", Csp},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Referrer-Policy", "no-referrer"}};
    return r;
}

bool IsRoomCode(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// A configured directory is returned unchecked. Otherwise "web" beside the executable wins, then
// the installed layout: /usr/local/bin/capsa-server leads to /usr/local/share/capsa-server/web.
// That last path is not checked either; files absent there show up as warnings in AddWatchRoutes.
std::filesystem::path FindWebDir(const std::string& configured) {
    if (!configured.empty()) return configured;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without the executable's path, "web" is taken relative to the working directory.
    if (ec) return "web";
    auto beside = exe.parent_path() / "web";
    if (std::filesystem::is_directory(beside, ec)) return beside;
    return exe.parent_path().parent_path() / "share" / "capsa-server" / "web";
}

bool AddWatchRoutes(HttpRoutes& routes, const std::filesystem::path& dir) {
    struct Entry {
        const char* Url;
        const char* File;
        const char* Type;
        const char* Cache;
    };
    // The page is revalidated on every load so that a new server's page is seen at once;
    // scripts and styles may be kept a few minutes.
    static const Entry entries[] = {
        {"/watch", "watch.html", "text/html; charset=utf-8", "no-cache"},
        {"/web/watch.js", "watch.js", "text/javascript; charset=utf-8", "public, max-age=300"},
        {"/web/watch.css", "watch.css", "text/css; charset=utf-8", "public, max-age=300"},
        {"/web/socket.io.min.js", "socket.io.min.js", "text/javascript; charset=utf-8", "public, max-age=3600"},
        {"/dashboard", "dashboard.html", "text/html; charset=utf-8", "no-cache"},
        {"/web/dashboard.js", "dashboard.js", "text/javascript; charset=utf-8", "public, max-age=300"},
        {"/web/uPlot.iife.min.js", "uPlot.iife.min.js", "text/javascript; charset=utf-8", "public, max-age=3600"},
        {"/web/uPlot.min.css", "uPlot.min.css", "text/css; charset=utf-8", "public, max-age=3600"},
    };
    bool complete = true;
    std::shared_ptr<const StaticFile> page;
    for (const auto& e : entries) {
        auto body = ReadAll(dir / e.File);
        // One missing file does not stop the others: its route is left out and the result turns
        // false.
        if (!body) {
            spdlog::warn("web page file {} missing: {} answers 404", (dir / e.File).string(), e.Url);
            complete = false;
            continue;
        }
        auto file = std::make_shared<const StaticFile>(StaticFile{std::move(*body), e.Type, e.Cache});
        // The match links share this copy of the page. If watch.html was missing, `page` stays
        // null and the prefix route is not registered either.
        if (std::string_view(e.Url) == "/watch") page = file;
        routes.Get(e.Url, [file](const HttpRequestInfo&) { return Serve(*file); });
    }
    if (page) {
        // A shared match link: the same page, which reads the code from its address.
        routes.GetPrefix("/watch/", [page](const HttpRequestInfo& req) {
            // Seven is the length of "/watch/", so "/watch/012345" yields "012345". A bare
            // "/watch/" or a trailing slash fails the six-digit test and gets the 404.
            std::string_view code = std::string_view(req.Where.Path).substr(7);
            if (!IsRoomCode(code)) return HttpReply{404, "text/plain", "not a match code\n"};
            return Serve(*page);
        });
    }
    return complete;
}

} // namespace capsa::server
