// PostgreSQL shared by several nodes. One connection writes (on the storage worker);
// another LISTENs, so that each node's view learns what the others commit: every write
// transaction NOTIFYs what it changed, delivered only once it has committed.
#include "server/storage/StorageBackend.h"

#include "engine/net/sio/JsonLimits.h"

#include <pqxx/pqxx>
#include <spdlog/spdlog.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace capsa::server {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* Channel = "capsa_storage";
constexpr std::chrono::milliseconds FirstRetry{250}, LastRetry{10000};

Json ParseRecord(const std::string& text) {
    auto j = sio::ParseJsonLimited(text);
    return j ? std::move(*j) : Json(nullptr);
}

// Schema steps in order; a database at version N has run the first N.
const char* const migrations[] = {
    R"(CREATE TABLE ranks(
        fb_id TEXT PRIMARY KEY,
        record TEXT NOT NULL,
        easy_level INTEGER NOT NULL, easy_time INTEGER NOT NULL, easy_score INTEGER NOT NULL,
        normal_level INTEGER NOT NULL, normal_time INTEGER NOT NULL, normal_score INTEGER NOT NULL,
        hard_level INTEGER NOT NULL, hard_time INTEGER NOT NULL, hard_score INTEGER NOT NULL,
        ch_win INTEGER NOT NULL, ch_lose INTEGER NOT NULL, ch_star INTEGER NOT NULL,
        is_challenge INTEGER NOT NULL, one_id TEXT NOT NULL,
        updated_at BIGINT NOT NULL);
    CREATE INDEX ranks_one_id ON ranks(one_id);
    CREATE TABLE chats(
        id BIGSERIAL PRIMARY KEY,
        message TEXT NOT NULL,
        created_at BIGINT NOT NULL);
    CREATE TABLE outbox(
        id BIGSERIAL PRIMARY KEY,
        one_id TEXT NOT NULL,
        content TEXT NOT NULL,
        created_at BIGINT NOT NULL,
        sent_at BIGINT,
        attempts INTEGER NOT NULL DEFAULT 0,
        claimed_until BIGINT);
    CREATE INDEX outbox_pending ON outbox(id) WHERE sent_at IS NULL;
    CREATE TABLE player_tokens(
        fb_id TEXT PRIMARY KEY,
        token_sha256 TEXT NOT NULL,
        created_at BIGINT NOT NULL))",
    RankOrderIndexesSql,
    nullptr,   // the replays' tables (ReplayTables), filled in below
};

const std::string replayTables = ReplayTables("BIGSERIAL PRIMARY KEY");
const char* Migration(size_t v) { return migrations[v] ? migrations[v] : replayTables.c_str(); }

// Parameters go as text; the server gives each the type its place in the statement takes.
class PgRunner final : public SqlRunner {
public:
    explicit PgRunner(pqxx::work& tx) : tx(tx) {}
    std::vector<std::vector<int64_t>> Query(const std::string& sql, const std::vector<Param>& params) override {
        std::vector<std::vector<int64_t>> rows;
        for (const auto& row : Run(sql, params)) {
            auto& out = rows.emplace_back();
            for (const auto& field : row) out.push_back(field.as<int64_t>());
        }
        return rows;
    }
    int64_t Exec(const std::string& sql, const std::vector<Param>& params) override {
        return static_cast<int64_t>(Run(sql, params).affected_rows());
    }

private:
    pqxx::result Run(const std::string& sql, const std::vector<Param>& params) {
        std::vector<std::string> text;
        for (const auto& p : params)
            text.push_back(std::holds_alternative<int64_t>(p) ? std::to_string(std::get<int64_t>(p)) : std::get<std::string>(p));
        return tx.exec_params(sql, pqxx::prepare::make_dynamic_params(text));
    }
    pqxx::work& tx;
};

// A row of RankSelectSql.
RankEntry EntryOf(const pqxx::row& row, Json record) {
    RankEntry e = RankEntry::From(std::move(record), row[1].as<int64_t>());
    for (int i = 0; i < 9; ++i) e.Verified[static_cast<size_t>(i)] = row[2 + i].as<int>();
    return e;
}

// The database's own clock in ms: claims of nodes with skewed clocks still agree.
constexpr const char* DbNowMs = "(extract(epoch from clock_timestamp()) * 1000)::bigint";

// Without these, a vanished server could hold the worker for minutes, and the listening
// connection (which only reads) would never notice a peer that went away silently.
std::string WithDefaults(std::string url) {
    auto add = [&](const char* key, const char* value) {
        if (url.find(std::string(key) + "=") != std::string::npos) return;
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += std::string(key) + "=" + value;
    };
    add("connect_timeout", "5");
    add("tcp_user_timeout", "15000");
    add("keepalives_idle", "30");
    add("keepalives_interval", "10");
    add("keepalives_count", "3");
    add("application_name", "capsa-server");
    return url;
}

std::string NewOrigin() {
    std::random_device rd;
    std::uniform_int_distribution<uint64_t> d;
    return fmt::format("{:016x}", d(rd));
}

class PostgresBackend final : public StorageBackend {
public:
    explicit PostgresBackend(const std::string& address)
        : url(WithDefaults(address)), shown(MaskedAddress(address)), origin(NewOrigin()) {
        conn = std::make_unique<pqxx::connection>(url);
        Migrate();
    }

    ~PostgresBackend() override { StopWatching(); }

    std::unordered_map<std::string, std::string> LoadTokenHashes() override {
        return Use([&](pqxx::connection& c) {
            pqxx::read_transaction tx(c);
            std::unordered_map<std::string, std::string> hashes;
            for (const auto& row : tx.exec("SELECT fb_id, token_sha256 FROM player_tokens"))
                hashes.emplace(row[0].as<std::string>(), row[1].as<std::string>());
            return hashes;
        });
    }

    std::vector<RankEntry> LoadRanking(size_t list, size_t limit) override {
        const auto& order = RankListOrders[list];
        return Use([&](pqxx::connection& c) {
            pqxx::read_transaction tx(c);
            std::vector<RankEntry> entries;
            auto rows = tx.exec_params(std::string(RankSelectSql) + order.Where + "ORDER BY " + order.OrderBy + " LIMIT $1",
                                       static_cast<int64_t>(limit));
            for (const auto& row : rows) {
                auto rec = ParseRecord(row[0].as<std::string>());
                if (!rec.is_null()) entries.push_back(EntryOf(row, std::move(rec)));
            }
            return entries;
        });
    }

    std::vector<ChatLine> LoadChats(int limit) override {
        return Use([&](pqxx::connection& c) {
            pqxx::read_transaction tx(c);
            std::vector<ChatLine> lines;
            for (const auto& row : tx.exec_params("SELECT id, message FROM chats ORDER BY id DESC LIMIT $1", limit)) {
                auto rec = ParseRecord(row[1].as<std::string>());
                if (!rec.is_null()) lines.push_back({row[0].as<int64_t>(), std::move(rec)});
            }
            return lines;
        });
    }

    std::optional<RankEntry> LoadRank(const std::string& fbId) override {
        return Use([&](pqxx::connection& c) -> std::optional<RankEntry> {
            pqxx::read_transaction tx(c);
            auto rows = tx.exec_params(std::string(RankSelectSql) + "WHERE fb_id = $1", fbId);
            if (rows.empty()) return std::nullopt;
            auto rec = ParseRecord(rows[0][0].as<std::string>());
            if (rec.is_null()) return std::nullopt;
            return EntryOf(rows[0], std::move(rec));
        });
    }

    std::optional<ChatLine> LoadChat(int64_t id) override {
        return Use([&](pqxx::connection& c) -> std::optional<ChatLine> {
            pqxx::read_transaction tx(c);
            auto rows = tx.exec_params("SELECT message FROM chats WHERE id = $1", id);
            if (rows.empty()) return std::nullopt;
            auto rec = ParseRecord(rows[0][0].as<std::string>());
            if (rec.is_null()) return std::nullopt;
            return ChatLine{id, std::move(rec)};
        });
    }

    std::optional<std::string> LoadTokenHash(const std::string& fbId) override {
        return Use([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::read_transaction tx(c);
            auto rows = tx.exec_params("SELECT token_sha256 FROM player_tokens WHERE fb_id = $1", fbId);
            if (rows.empty()) return std::nullopt;
            return rows[0][0].as<std::string>();
        });
    }

    void Begin() override {
        Use([&](pqxx::connection& c) { tx = std::make_unique<pqxx::work>(c); });
    }

    void Commit() override {
        InTx([&](pqxx::work& t) { t.commit(); });
        tx.reset();
    }

    void Rollback() noexcept override { tx.reset(); }   // aborts, if still open

    void PutRank(const Json& record, int64_t now) override {
        const auto c = RankColumns::Of(record);
        const auto& k = c.Keys;
        InTx([&](pqxx::work& tx) {
            tx.exec_params(std::string("WITH up AS (") + RankUpsertSql + " RETURNING fb_id) SELECT pg_notify($18, $19) FROM up",
                           c.FbId, record.dump(), k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10],
                           k[11], c.IsChallenge, c.OneId, now, Channel, Payload('r', c.FbId));
        });
    }

    int64_t AddChat(const std::string& message, int64_t now, int kept) override {
        return InTx([&](pqxx::work& tx) {
            const auto id =
                tx.exec_params1("INSERT INTO chats(message, created_at) VALUES($1, $2) RETURNING id", message, now)[0]
                    .as<int64_t>();
            tx.exec_params("DELETE FROM chats WHERE id < (SELECT id FROM chats ORDER BY id DESC LIMIT 1 OFFSET $1)",
                           kept - 1);
            tx.exec_params("SELECT pg_notify($1, $2)", Channel, Payload('c', std::to_string(id)));
            return id;
        });
    }

    bool AddInvite(const std::string& oneId, const std::string& content, int64_t now) override {
        return InTx([&](pqxx::work& tx) {
            auto r = tx.exec_params("INSERT INTO outbox(one_id, content, created_at) SELECT $1, $2, $3 WHERE EXISTS "
                                    "(SELECT 1 FROM ranks WHERE one_id = $1 AND is_challenge = 1)",
                                    oneId, content, now);
            return r.affected_rows() == 1;
        });
    }

    std::string SaveTokenHash(const std::string& fbId, const std::string& sha256, int64_t now) override {
        return InTx([&](pqxx::work& tx) {
            auto r = tx.exec_params("WITH ins AS (INSERT INTO player_tokens(fb_id, token_sha256, created_at) "
                                    "VALUES($1, $2, $3) ON CONFLICT(fb_id) DO NOTHING RETURNING fb_id) "
                                    "SELECT pg_notify($4, $5) FROM ins",
                                    fbId, sha256, now, Channel, Payload('t', fbId));
            if (!r.empty()) return sha256;
            // Another claim came first; this statement's snapshot sees it once committed.
            auto held = tx.exec_params("SELECT token_sha256 FROM player_tokens WHERE fb_id = $1", fbId);
            return held.empty() ? sha256 : held[0][0].as<std::string>();
        });
    }

    void ForgetTokenHash(const std::string& fbId) override {
        InTx([&](pqxx::work& tx) {
            // The other nodes reload the id and find no claim.
            tx.exec_params("DELETE FROM player_tokens WHERE fb_id = $1", fbId);
            tx.exec_params("SELECT pg_notify($1, $2)", Channel, Payload('t', fbId));
        });
    }

    bool AddReplay(const KeptReplay& replay, int64_t now, const ReplayBounds& bounds) override {
        return InTx([&](pqxx::work& tx) {
            PgRunner sql(tx);
            // Nodes adding replays of one player at once: one after the other.
            tx.exec_params("SELECT pg_advisory_xact_lock(7283462, hashtext($1))", replay.FbId);
            const bool added = AddReplayWith(sql, replay, now, bounds);
            if (added && replay.What == KeptReplay::Kind::LevelWin)
                tx.exec_params("SELECT pg_notify($1, $2)", Channel, Payload('r', replay.FbId));
            return added;
        });
    }

    int64_t PruneReplays(int64_t now, const ReplayBounds& bounds) override {
        return InTx([&](pqxx::work& tx) {
            PgRunner sql(tx);
            return PruneReplaysWith(sql, now, bounds);
        });
    }

    std::array<int, 9> LoadVerified(const std::string& fbId) override {
        return InTx([&](pqxx::work& tx) {
            PgRunner sql(tx);
            return LoadVerifiedWith(sql, fbId);
        });
    }

    void DeletePlayer(const std::string& fbId) override {
        InTx([&](pqxx::work& tx) {
            PgRunner sql(tx);
            DeletePlayerWith(sql, fbId);
            // The other nodes reload the row and the claim and find neither.
            tx.exec_params("SELECT pg_notify($1, $2)", Channel, Payload('r', fbId));
            tx.exec_params("SELECT pg_notify($1, $2)", Channel, Payload('t', fbId));
        });
    }

    std::vector<OutboxItem> ClaimInvites(int limit, int64_t) override {
        return Use([&](pqxx::connection& c) {
            pqxx::work tx(c);
            // SKIP LOCKED: two nodes claiming at once take different rows, never the same one.
            auto rows = tx.exec_params(std::string("UPDATE outbox SET claimed_until = ") + DbNowMs + " + $1 " +
                                           "WHERE id IN (SELECT id FROM outbox WHERE sent_at IS NULL AND attempts < $2 "
                                           "AND (claimed_until IS NULL OR claimed_until < " + DbNowMs + ") " +
                                           "ORDER BY id LIMIT $3 FOR UPDATE SKIP LOCKED) RETURNING id, one_id, content",
                                       InviteClaimMs, InviteMaxAttempts, limit);
            tx.commit();
            std::vector<OutboxItem> items;
            for (const auto& row : rows)
                items.push_back({row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<std::string>()});
            std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
            return items;
        });
    }

    void MarkInvite(int64_t id, bool delivered, int64_t now) override {
        Use([&](pqxx::connection& c) {
            pqxx::work tx(c);
            if (delivered)
                tx.exec_params("UPDATE outbox SET sent_at = $1, attempts = attempts + 1, claimed_until = NULL "
                               "WHERE id = $2",
                               now, id);
            else
                tx.exec_params("UPDATE outbox SET attempts = attempts + 1, claimed_until = NULL WHERE id = $1", id);
            tx.commit();
        });
    }

    void Close() override { StopWatching(); }

    void Watch(std::function<void(std::vector<StorageChange>)> changed) override {
        onChange = std::move(changed);
        wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) throw std::runtime_error("eventfd failed");
        listener = std::thread([this] { Listen(); });
        // The caller loads its view next: what commits from now on is heard.
        std::unique_lock lk(stopMutex);
        if (!stopCv.wait_for(lk, 10s, [&] { return heard; })) {
            gaveUp = true;   // the first LISTEN, when it comes, reloads instead
            spdlog::warn("storage: not listening to the database {} yet; other nodes' changes may come late", shown);
        }
    }

    bool Reachable() const override { return retry == FirstRetry; }

private:
    // Runs `f` on the connection, connecting again first when it was lost (no sooner
    // than the backoff allows: meanwhile every call fails at once instead of waiting).
    template <class F>
    auto Use(F&& f) -> decltype(f(std::declval<pqxx::connection&>())) {
        const bool had = conn != nullptr;
        Connect(false);
        try {
            return f(*conn);
        } catch (const pqxx::broken_connection& e) {
            // Nothing was committed (a commit cut short is in doubt instead). When the
            // connection had only gone stale (the server restarted meanwhile), one more go
            // on a new one saves a refused write.
            if (!had) {
                Lost(e.what());
                throw;
            }
            conn.reset();
        } catch (const pqxx::in_doubt_error& e) {
            Lost(e.what());
            throw;
        } catch (const std::exception&) {
            if (conn && !conn->is_open()) Lost("connection closed");
            throw;
        }
        Connect(true);
        try {
            return f(*conn);
        } catch (const pqxx::broken_connection& e) {
            Lost(e.what());
            throw;
        } catch (const pqxx::in_doubt_error& e) {
            Lost(e.what());
            throw;
        }
    }

    // Runs `f` on the open transaction (between Begin and Commit).
    template <class F>
    auto InTx(F&& f) -> decltype(f(std::declval<pqxx::work&>())) {
        if (!tx) throw std::logic_error("storage: a write outside a transaction");
        try {
            return f(*tx);
        } catch (const pqxx::broken_connection& e) {
            tx.reset();
            Lost(e.what());
            throw;
        } catch (const pqxx::in_doubt_error& e) {
            tx.reset();
            Lost(e.what());
            throw;
        }
    }

    // A connection, made now unless one is open; before the backoff allows another try
    // (`now` aside) it fails at once instead of waiting.
    void Connect(bool now) {
        if (conn) return;
        if (!now && Clock::now() < retryAt)
            throw std::runtime_error("the database " + shown + " is unreachable; trying again shortly");
        try {
            conn = std::make_unique<pqxx::connection>(url);
        } catch (const std::exception& e) {
            Lost(e.what());
            throw std::runtime_error(HideSecrets(Trim(e.what()), url));
        }
        if (retry != FirstRetry) spdlog::info("storage: connected to the database {} again", shown);
        retry = FirstRetry;
    }

    void Lost(const std::string& why) {
        if (retry == FirstRetry)
            spdlog::error("storage: lost the database {} ({}); writes are refused until it is back", shown, HideSecrets(Trim(why), url));
        tx.reset();
        conn.reset();
        retryAt = Clock::now() + retry;
        retry = std::min<Clock::duration>(retry * 2, LastRetry);
    }

    // libpq's messages span lines: one log line each.
    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        for (auto& c : s)
            if (c == '\n') c = ' ';
        return s;
    }

    // "<origin> <kind> <key>": the listeners of other nodes skip their own origin.
    std::string Payload(char kind, const std::string& key) const { return origin + ' ' + kind + ' ' + key; }

    void Migrate() {
        pqxx::work tx(*conn);
        // Nodes starting together against a new database: one migrates, the others wait.
        tx.exec("SELECT pg_advisory_xact_lock(7283461)");
        tx.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        auto row = tx.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        const int64_t version = row[0].as<int64_t>();
        constexpr int64_t known = static_cast<int64_t>(std::size(migrations));
        if (version > known)
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(known));
        for (int64_t v = version; v < known; ++v) tx.exec(Migration(static_cast<size_t>(v)));
        if (version < known) {
            tx.exec("DELETE FROM schema_version");
            tx.exec_params("INSERT INTO schema_version(version) VALUES($1)", known);
        }
        tx.commit();
    }

    class Receiver final : public pqxx::notification_receiver {
    public:
        Receiver(pqxx::connection& c, std::string self, std::vector<StorageChange>& into)
            : notification_receiver(c, Channel), self(std::move(self)), into(into) {}
        void operator()(const std::string& payload, int) override {
            // "<origin> <kind> <key>"; the key may hold spaces.
            auto a = payload.find(' ');
            if (a == std::string::npos || a + 2 >= payload.size() || payload[a + 2] != ' ') return;
            if (payload.compare(0, a, self) == 0) return;   // this node's own commit
            StorageChange c;
            switch (payload[a + 1]) {
            case 'r': c.What = StorageChange::Kind::Rank; break;
            case 'c': c.What = StorageChange::Kind::Chat; break;
            case 't': c.What = StorageChange::Kind::Token; break;
            default: return;
            }
            c.Key = payload.substr(a + 3);
            into.push_back(std::move(c));
        }

    private:
        std::string self;
        std::vector<StorageChange>& into;
    };

    void Listen() {
        Clock::duration wait = FirstRetry;
        bool failed = false;
        while (!stopping) {
            try {
                pqxx::connection c(url);
                std::vector<StorageChange> batch;
                Receiver receiver(c, origin, batch);
                c.get_notifs();
                if (failed) spdlog::info("storage: listening to the database {} again", shown);
                failed = false;
                wait = FirstRetry;
                bool reload = true;
                {
                    std::lock_guard lk(stopMutex);
                    if (!heard) reload = gaveUp;
                    heard = true;
                }
                stopCv.notify_all();
                if (reload) onChange({StorageChange{}});   // what others committed while nobody listened
                while (!stopping) {
                    pollfd fds[2] = {{c.sock(), POLLIN, 0}, {wake, POLLIN, 0}};
                    if (poll(fds, 2, 1000) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
                    if (stopping) return;
                    if (!c.is_open()) throw pqxx::broken_connection("connection closed");
                    c.get_notifs();
                    if (!batch.empty()) {
                        onChange(std::move(batch));
                        batch.clear();
                    }
                }
            } catch (const std::exception& e) {
                if (stopping) return;
                if (!failed)
                    spdlog::error("storage: not listening to the database {} ({}); trying again", shown, HideSecrets(Trim(e.what()), url));
                failed = true;
            }
            std::unique_lock lk(stopMutex);
            stopCv.wait_for(lk, wait, [&] { return stopping.load(); });
            wait = std::min<Clock::duration>(wait * 2, LastRetry);
        }
    }

    void StopWatching() {
        if (!listener.joinable()) return;
        {
            std::lock_guard lk(stopMutex);
            stopping = true;
        }
        stopCv.notify_all();
        const uint64_t one = 1;
        [[maybe_unused]] auto n = write(wake, &one, sizeof one);
        listener.join();
        close(wake);
        wake = -1;
    }

    const std::string url, shown, origin;
    std::unique_ptr<pqxx::connection> conn;   // null while lost
    std::unique_ptr<pqxx::work> tx;           // between Begin and Commit
    Clock::time_point retryAt{};
    Clock::duration retry = FirstRetry;

    std::function<void(std::vector<StorageChange>)> onChange;
    bool heard = false, gaveUp = false;   // under stopMutex: the first LISTEN is on; Watch stopped waiting for it
    std::thread listener;
    int wake = -1;
    std::atomic<bool> stopping{false};
    std::mutex stopMutex;
    std::condition_variable stopCv;
};

} // namespace

std::unique_ptr<StorageBackend> OpenPostgresBackend(const std::string& url) {
    return std::make_unique<PostgresBackend>(url);
}

} // namespace capsa::server
