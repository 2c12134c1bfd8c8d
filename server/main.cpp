// capsa-server: the online game server. Serves Socket.IO (WebSocket and HTTP
// long-polling), the configuration document, health and metrics; keeps ranks, chat
// and invitations in SQLite, or in PostgreSQL shared with other nodes.
#include "engine/net/sio/JsonLimits.h"
#include "server/web/BuiltinConfig.h"
#include "server/transport/EngineServer.h"
#include "server/game/GameHub.h"
#include "server/web/AvatarImage.h"
#include "server/web/GeoRoute.h"
#include "server/web/OperatorRoute.h"
#include "server/web/Dashboard.h"
#include "server/web/WatchFeed.h"
#include "server/web/WatchPages.h"
#include "server/game/PushGateway.h"
#include "server/cluster/RedisCluster.h"
#include "server/cluster/RedisRoomDirectory.h"
#include "server/LogSetup.h"
#include "server/storage/Backup.h"
#include "server/storage/Storage.h"

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string DefaultDbPath() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else base = ".";
    return (base / "capsa-quest" / "server.db").string();
}

std::string RandomNodeId() {
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 8; ++i) id += digits[rd() % 16];
    return id;
}

bool IsNodeId(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

// Tells a service manager that started us with Type=notify that we listen. No library: the
// protocol is one datagram to the socket it names.
void NotifyReady() {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || (path[0] != '/' && path[0] != '@') || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, std::strlen(path));
    if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';   // abstract namespace
    const char msg[] = "READY=1";
    ::sendto(fd, msg, sizeof msg - 1, 0, reinterpret_cast<sockaddr*>(&addr),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(path)));
    ::close(fd);
}

// One serving process per SQLite file: two writers on one WAL database can corrupt it. The lock
// is on a side file so the database itself keeps SQLite's own locking; the kernel drops it
// when the process ends, however it ends.
int LockDatabase(const std::string& db, std::string& error) {
    const std::string lockPath = db + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) {
        error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = "another capsa-server is serving " + db + " (it holds " + lockPath +
                "); stop it first, or give this one another --db";
        ::close(fd);
        return -1;
    }
    return fd;
}

// The settings file's items, by name: what SIGHUP compares with the file read at start.
std::map<std::string, std::vector<std::string>> ReadSettings(const std::string& path) {
    std::map<std::string, std::vector<std::string>> out;
    if (path.empty()) return out;
    try {
        for (auto& item : CLI::ConfigTOML().from_file(path)) out[item.fullname()] = item.inputs;
    } catch (const std::exception& e) {
        spdlog::error("cannot read the settings file {}: {}", path, e.what());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "release-player") return capsa::server::ReleasePlayerCommand(argc - 1, argv + 1);
    using namespace capsa::server;
    BlockHangUp();   // before any thread: only the watcher takes SIGHUP
    CLI::App app{"capsa-server: Capsa Quest game server"};
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);   // a later flag wins
    EngineOptions engine;
    HubOptions hub;
    std::string db = DefaultDbPath();
    std::string configPath;
    std::string logLevel = "info";
    std::string pushUrl;
    std::string redisUrl;
    std::string nodeId;
    int pingInterval = 25000, pingTimeout = 20000, connectTimeout = 45000, handshakeTimeout = 10000;
    int recoveryWindow = 120000, seatWindow = 15000, seatBudget = 30000;
    uint32_t port = engine.Port;
    app.add_option("--bind", engine.Bind, "Address to listen on")->capture_default_str();
    app.add_option("--port", port, "TCP port (0 picks a free one)")->capture_default_str()->check(CLI::Range(0, 65535));
    app.add_option("--db", db, "SQLite database file, or a postgresql://user:password@host:port/dbname URL")
        ->capture_default_str();
    app.add_option("--config", configPath, "Configuration document served at /config.json (default: built-in copy)")
        ->check(CLI::ExistingFile);
    app.add_option("--ping-interval", pingInterval, "Engine.IO ping interval, ms")->capture_default_str()->check(CLI::Range(100, 600000));
    app.add_option("--ping-timeout", pingTimeout, "Engine.IO ping timeout, ms")->capture_default_str()->check(CLI::Range(100, 600000));
    app.add_option("--connect-timeout", connectTimeout, "Time for the Socket.IO connect after the handshake, ms")
        ->capture_default_str()->check(CLI::Range(100, 600000));
    app.add_option("--handshake-timeout", handshakeTimeout, "Time for a request head, WebSocket handshake or upgrade, ms")
        ->capture_default_str()->check(CLI::Range(100, 600000));
    app.add_option("--recovery-window", recoveryWindow,
                   "How long a dropped client may come back to its socket, rooms and missed events, ms (0: off)")
        ->capture_default_str()->check(CLI::Range(0, 3600000));
    app.add_option("--recovery-max-packets", engine.RecoveryMaxPackets,
                   "Events kept per socket for a dropped client; a held socket that misses more is not recoverable")
        ->capture_default_str()->check(CLI::Range(1, 100000));
    app.add_option("--seat-window", seatWindow, "How long a match waits for a dropped player per drop, ms")
        ->capture_default_str()->check(CLI::Range(0, 600000));
    app.add_option("--seat-holds", hub.SeatHolds, "Drops a match waits for, at most")
        ->capture_default_str()->check(CLI::Range(0, 1000));
    app.add_option("--seat-budget", seatBudget, "Time a match waits for dropped players in all, at most, ms")
        ->capture_default_str()->check(CLI::Range(0, 3600000));
    app.add_option("--threads", engine.Threads, "I/O threads (0: four, or one per core on a smaller machine)")->capture_default_str()->check(CLI::Range(0, 256));
    app.add_option("--max-connections", engine.MaxConnections, "Most clients at once")->capture_default_str()->check(CLI::Range(1, 1000000));
    app.add_option("--max-per-address", engine.MaxPerAddress, "Most clients of one address at once (checked before --max-connections)")
        ->capture_default_str()->check(CLI::Range(1, 1000000));
    app.add_option("--max-pending-per-address", engine.MaxPendingPerAddress,
                   "Most clients of one address still waiting for their Socket.IO connect")
        ->capture_default_str()->check(CLI::Range(1, 1000000));
    app.add_option("--max-payload", engine.MaxPayload, "Largest message or polling body, bytes")
        ->capture_default_str()->check(CLI::Range(1024, 16 * 1024 * 1024));
    app.add_option("--max-outbound", engine.MaxOutboundBytes, "Bytes queued for one client before it is dropped")
        ->capture_default_str()->check(CLI::Range(4096, 256 * 1024 * 1024));
    app.add_option("--event-rate", hub.EventsPerSecond, "Events per second per connection")->capture_default_str()->check(CLI::Range(1.0, 1e7));
    app.add_option("--event-burst", hub.EventBurst, "Event burst per connection")->capture_default_str()->check(CLI::Range(1.0, 1e7));
    app.add_flag("--require-verified", hub.RequireVerified,
                 "Refuse match wins from clients that do not announce seeded races (their inputs re-played)");
    std::string ranks = "all";
    app.add_option("--ranks", ranks,
                   "all: rank what players claim, each row marked Verified when replays back it; verified-only: "
                   "Easy, Normal and Hard rank only the totals verified replays back")
        ->capture_default_str()
        ->check(CLI::IsMember({"all", "verified-only"}));
    capsa::server::StorageOptions storageOptions;
    int64_t replayDays = storageOptions.Replays.RetentionMs / (24 * 3600 * 1000);
    app.add_option("--replay-days", replayDays, "Days a kept replay (level win or match side) is held")
        ->capture_default_str()
        ->check(CLI::Range(int64_t{1}, int64_t{36500}));
    app.add_option("--replay-cap", storageOptions.Replays.Cap, "Most replays kept in all; the oldest go first (0: none)")
        ->capture_default_str()
        ->check(CLI::Range(int64_t{0}, int64_t{1000000000}));
    app.add_option("--race-slack", hub.RaceSlackSeconds,
                   "Seconds a racing player's inputs may run ahead of the match's time")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 600.0));
    auto* sidPrefix = app.add_option("--sid-prefix", engine.SidPrefix,
                   "Starts every Engine.IO session id, so a load balancer can send a session's polling requests to this node "
                   "(with --redis default: the node id and a dot)")
        ->check([](const std::string& v) {
            bool ok = v.size() <= 32 && std::all_of(v.begin(), v.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
            });
            return ok ? std::string() : std::string("at most 32 of A-Z a-z 0-9 - _ . ~");
        });
    app.add_option("--push-url", pushUrl, "HTTP address of the push gateway for invitations (off when empty)");
    app.add_option("--redis", redisUrl, "Redis address (redis://[:password@]host[:port][/db]): run as one node of a cluster");
    app.add_option("--node-id", nodeId, "This node's name in the cluster (letters, digits, - and _; default: a random one)");
    app.add_option("--health-address", engine.HealthAddresses,
                   "Address whose /healthz and /metrics are answered past the connection cap (default: loopback); repeatable");
    std::string webDir;
    app.add_option("--web-dir", webDir, "Folder of the /watch pages (default: web beside the server, else ../share/capsa-server/web)");
    size_t maxSpectators = WatchOptions{}.MaxSpectators;
    app.add_option("--max-spectators", maxSpectators, "Sockets on the read-only /watch namespace at once")
        ->capture_default_str()->check(CLI::Range(size_t{0}, size_t{1000000}));
    std::string operatorTokenFile;
    app.add_option("--operator-token-file,--admin-token-file", operatorTokenFile,
                   "File holding the operator token that admin requests and the /dashboard data must present (off when not given)");
    app.add_option("--log-level", logLevel, "trace, debug, info, warn, error, critical, off")
        ->capture_default_str()->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
    std::vector<std::string> trustedProxies;
    app.add_option("--trusted-proxy", trustedProxies,
                   "A balancer's address or range (CIDR, repeatable) whose X-Forwarded-For or PROXY protocol v2 "
                   "header names the client: per-address limits and /geo then judge the client")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--tls-cert", engine.TlsCert,
                   "PEM certificate (chain) file: serve HTTPS and WSS only, with --tls-key");
    app.add_option("--tls-key", engine.TlsKey, "PEM private key file of --tls-cert");
    std::string backupPath;
    app.add_option("--backup", backupPath,
                   "Copy the SQLite --db (also while a server runs on it) to this file, check the copy and exit");
    std::string logFormat = "text";
    std::string logFile;
    app.add_option("--log-format", logFormat, "text, or json: one JSON object per line")
        ->capture_default_str()->check(CLI::IsMember({"text", "json"}));
    app.add_option("--log-file", logFile, "Log to this file instead of standard error (SIGHUP reopens it)");
    app.set_version_flag("--version", std::string("capsa-server ") + CAPSA_VERSION);
    app.set_config("--settings", "", "Read options from this INI/TOML file (option = value, long names without dashes); "
                                     "the command line wins");
    CLI11_PARSE(app, argc, argv);

    // Logs go to stderr (or --log-file): stdout carries only the listening line, first.
    if (std::string error; !SetUpLogging(logFormat == "json" ? LogFormat::Json : LogFormat::Text, logFile, logLevel, error)) {
        std::fprintf(stderr, "capsa-server: cannot open the log file %s: %s\n", logFile.c_str(), error.c_str());
        return 2;
    }
    const std::string settingsPath = app.get_config_ptr() ? app.get_config_ptr()->as<std::string>() : std::string();
    const auto startSettings = ReadSettings(settingsPath);
    engine.Port = static_cast<uint16_t>(port);
    engine.PingInterval = std::chrono::milliseconds(pingInterval);
    engine.PingTimeout = std::chrono::milliseconds(pingTimeout);
    engine.ConnectTimeout = std::chrono::milliseconds(connectTimeout);
    engine.HandshakeTimeout = std::chrono::milliseconds(handshakeTimeout);
    engine.RecoveryWindow = std::chrono::milliseconds(recoveryWindow);
    hub.SeatWindowSeconds = seatWindow / 1000.0;
    hub.SeatBudgetSeconds = seatBudget / 1000.0;

    std::string document(BuiltinConfigDocument());
    if (!configPath.empty()) {
        std::ifstream in(configPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in.good() && !in.eof()) {
            spdlog::critical("cannot read {}", configPath);
            return 2;
        }
        document = ss.str();
    }
    if (auto parsed = capsa::sio::ParseJsonLimited(document); !parsed || !parsed->is_object()) {
        spdlog::critical("the configuration document {} is not a JSON object", configPath.empty() ? "(built-in)" : configPath);
        return 2;
    }

    std::optional<std::string> operatorToken;
    if (!operatorTokenFile.empty()) {
        std::string error;
        operatorToken = ReadOperatorToken(operatorTokenFile, error);
        if (!operatorToken) {
            spdlog::critical("{}", error);
            return 2;
        }
    }

    std::optional<RedisAddress> redis;
    if (!redisUrl.empty()) {
        redis = RedisAddress::Parse(redisUrl);
        if (!redis) {
            spdlog::critical("--redis: not a redis://host[:port][/db] address");
            return 2;
        }
    }
    if (nodeId.empty()) nodeId = RandomNodeId();
    else if (!IsNodeId(nodeId)) {
        spdlog::critical("--node-id: use 1 to 64 letters, digits, - or _");
        return 2;
    }
    // A balancer in front of the cluster routes polling requests on the node's name.
    if (redis && sidPrefix->count() == 0) engine.SidPrefix = nodeId + ".";

    if (std::string error; auto proxies = TrustedProxies::Parse(trustedProxies, error)) {
        engine.Proxies = std::move(*proxies);
    } else {
        spdlog::critical("--trusted-proxy: {}", error);
        return 2;
    }
    if (engine.TlsCert.empty() != engine.TlsKey.empty()) {
        spdlog::critical("--tls-cert and --tls-key go together");
        return 2;
    }
    if (!backupPath.empty()) {
        if (IsPostgresAddress(db)) {
            spdlog::critical("--backup copies a SQLite database; back up PostgreSQL with pg_dump");
            return 2;
        }
        auto result = BackupSqlite(db, backupPath);
        if (!result.Ok) {
            spdlog::critical("backup of {} failed: {}", db, result.Message);
            return 1;
        }
        std::printf("backed up %s to %s (integrity check: ok)\n", db.c_str(), backupPath.c_str());
        return 0;
    }
    if (redis && !IsPostgresAddress(db)) {
        spdlog::critical("--redis needs a PostgreSQL --db (postgresql://...): cluster nodes share one database, "
                         "and one SQLite file can only be served by one server");
        return 2;
    }
    int dbLock = -1;
    try {
        if (!IsPostgresAddress(db)) {
            std::error_code ec;
            std::filesystem::path dbPath(db);
            if (dbPath.has_parent_path()) std::filesystem::create_directories(dbPath.parent_path(), ec);
            std::string lockError;
            dbLock = LockDatabase(db, lockError);
            if (dbLock < 0) {
                spdlog::critical("{}", lockError);
                return 2;
            }
        }
        hub.RanksVerifiedOnly = ranks == "verified-only";
        storageOptions.Replays.RetentionMs = replayDays * 24 * 3600 * 1000;
        Storage storage(db, storageOptions);
        Metrics metrics;
        GameHub game(storage, metrics, hub);
        PushGateway push(storage, pushUrl);
        if (push.Enabled()) game.OnInviteQueued = [&push] { push.Notify(); };
        std::unique_ptr<RedisCluster> cluster;
        std::unique_ptr<RedisRoomDirectory> directory;
        if (redis) {
            cluster = std::make_unique<RedisCluster>(*redis, nodeId);
            directory = std::make_unique<RedisRoomDirectory>(*cluster, game);
            cluster->Start(*directory);
        }

        WatchOptions watchOptions;
        watchOptions.MaxSpectators = maxSpectators;
        WatchFeed watch([&game] { return game.LiveMatches(); }, watchOptions);
        NamespaceRouter handler(game, watch);
        engine.Namespaces = {"/", WatchNamespace};

        HttpRoutes routes;
        routes.Get("/healthz", [](const HttpRequestInfo&) { return HttpReply{200, "text/plain", "ok\n"}; });
        auto renderMetrics = [&] {
            auto rooms = game.CountRooms();
            std::string text = metrics.Render(rooms.Waiting, rooms.Playing, storage.Queued(), storage.FailedWrites());
            if (cluster) text += Metrics::RenderCluster(cluster->Up(), cluster->RelaysSent(), cluster->BatchesSent(),
                                                         cluster->BatchesDoubled(), cluster->ResultsHeld());
            text += watch.RenderMetrics();
            return text;
        };
        routes.Get("/metrics", [&](const HttpRequestInfo&) {
            return HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", renderMetrics()};
        });
        routes.Get("/config.json", [&document](const HttpRequestInfo&) { return HttpReply{200, "application/json", document}; });
        AddGeoRoute(routes);  // GET /geo: the caller's country
        AddAvatarRoute(routes);  // GET /avatar/<id>: a picture drawn for the id
        std::unique_ptr<DashboardHistory> dashboard;
        if (operatorToken) {
            // The dashboard's charts are the /metrics figures, sampled every second.
            dashboard = std::make_unique<DashboardHistory>([&] { return renderMetrics(); });
            AddDashboardRoute(routes, *dashboard, *operatorToken);
            AddOperatorRoutes(routes, game, std::move(*operatorToken));
        }
        AddWatchRoutes(routes, FindWebDir(webDir));  // GET /watch, /watch/<code>: the spectators' page
        EngineServer server(engine, handler, metrics, routes);
        uint16_t bound = server.Listen();
        server.StopOnSignals();
        // SIGHUP: a rotated log is reopened; the log level follows the settings file at once,
        // and any other changed setting is named as waiting for a restart.
        HangUpWatcher hangUp([&] {
            ReopenLog();
            auto now = ReadSettings(settingsPath);
            for (auto& [name, value] : now) {
                if (name == "log-level") {
                    if (!value.empty()) {
                        auto level = spdlog::level::from_str(value.front());
                        if (level == spdlog::level::off && value.front() != "off")
                            spdlog::warn("SIGHUP: log-level {} is not a level; kept", value.front());
                        else
                            spdlog::set_level(level), spdlog::info("SIGHUP: log level {}", value.front());
                    }
                    continue;
                }
                auto was = startSettings.find(name);
                if (was == startSettings.end() || was->second != value)
                    spdlog::warn("SIGHUP: {} changed in {}; it takes effect at the next restart", name, settingsPath);
            }
            for (auto& [name, value] : startSettings)
                if (!now.count(name) && name != "log-level")
                    spdlog::warn("SIGHUP: {} left {}; the running value stays until the next restart", name, settingsPath);
            spdlog::info("SIGHUP: log reopened{}", settingsPath.empty() ? "" : ", settings read again");
        });
        std::printf("capsa-server listening on %s://%s:%u\n", engine.TlsCert.empty() ? "http" : "https",
                    engine.Bind.c_str(), static_cast<unsigned>(bound));
        std::fflush(stdout);
        NotifyReady();
        spdlog::info("database {}", MaskedAddress(db));
        server.Run();
        watch.Stop();
        if (dashboard) dashboard->Stop();
        if (cluster) cluster->Stop();
        push.Stop();
        storage.Close();
        spdlog::info("stopped");
        if (dbLock >= 0) ::close(dbLock);
    } catch (const std::exception& e) {
        spdlog::critical("{}", e.what());
        return 1;
    }
    return 0;
}
