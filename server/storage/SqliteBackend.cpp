// The embedded database: one SQLite file in WAL mode, one connection (SQLite 3.40 can
// corrupt a WAL database when two connections write or checkpoint at once).
#include "server/storage/StorageBackend.h"

#include "engine/net/sio/JsonLimits.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <spdlog/spdlog.h>

namespace capsa::server {

namespace {

// Text that doesn't parse becomes a JSON null, which the loaders below treat as no record, so one
// bad row doesn't fail a whole load.
Json ParseRecord(const std::string& text) {
    auto j = sio::ParseJsonLimited(text);
    return j ? std::move(*j) : Json(nullptr);
}

// Must stay defined above the migrations: their last step keeps a pointer into this string, and
// objects of one source file are initialized in the order they are written.
const std::string replayTables = ReplayTables("INTEGER PRIMARY KEY AUTOINCREMENT");

// Schema steps in order; a database at version N has run the first N. The first step
// is what databases made before the version table already hold.
const char* const migrations[] = {
    R"(CREATE TABLE IF NOT EXISTS ranks(
        fb_id TEXT PRIMARY KEY,
        record TEXT NOT NULL,
        easy_level INTEGER NOT NULL, easy_time INTEGER NOT NULL, easy_score INTEGER NOT NULL,
        normal_level INTEGER NOT NULL, normal_time INTEGER NOT NULL, normal_score INTEGER NOT NULL,
        hard_level INTEGER NOT NULL, hard_time INTEGER NOT NULL, hard_score INTEGER NOT NULL,
        ch_win INTEGER NOT NULL, ch_lose INTEGER NOT NULL, ch_star INTEGER NOT NULL,
        is_challenge INTEGER NOT NULL, one_id TEXT NOT NULL,
        updated_at INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS ranks_one_id ON ranks(one_id);
    CREATE TABLE IF NOT EXISTS chats(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        message TEXT NOT NULL,
        created_at INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS outbox(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        one_id TEXT NOT NULL,
        content TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        sent_at INTEGER,
        attempts INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE IF NOT EXISTS player_tokens(
        fb_id TEXT PRIMARY KEY,
        token_sha256 TEXT NOT NULL,
        created_at INTEGER NOT NULL))",
    "ALTER TABLE outbox ADD COLUMN claimed_until INTEGER",
    RankOrderIndexesSql,
    replayTables.c_str(),
};

// Each statement's parameters by their names ($1, $2, ...): a statement may use them in any order.
class SqliteRunner final : public SqlRunner {
public:
    explicit SqliteRunner(SQLite::Database& db) : db(db) {}
    // Every column is read as a 64-bit integer, and SQLite turns NULL into 0, so a caller can't
    // tell a NULL from a real zero.
    std::vector<std::vector<int64_t>> Query(const std::string& sql, const std::vector<Param>& params) override {
        SQLite::Statement st(db, sql);
        Bind(st, params);
        std::vector<std::vector<int64_t>> rows;
        while (st.executeStep()) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < st.getColumnCount(); ++i) row.push_back(st.getColumn(i).getInt64());
        }
        return rows;
    }
    // Returns the number of rows the statement changed.
    int64_t Exec(const std::string& sql, const std::vector<Param>& params) override {
        SQLite::Statement st(db, sql);
        Bind(st, params);
        return st.exec();
    }

private:
    static void Bind(SQLite::Statement& st, const std::vector<Param>& params) {
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite takes "$1" as a name, not a position, and numbers names by first appearance.
            // In a statement that mentions $2 before $1, binding by index would swap the two
            // values.
            const std::string name = "$" + std::to_string(i + 1);
            if (const auto* n = std::get_if<int64_t>(&params[i])) st.bind(name, *n);
            else st.bind(name, std::get<std::string>(params[i]));
        }
    }
    // Borrowed, so a runner must not outlive the connection; the backend makes one on the stack
    // for each call.
    SQLite::Database& db;
};

// A row of RankSelectSql.
RankEntry EntryOf(SQLite::Statement& st, Json record) {
    // Relies on the select's column order: 0 is the record text, 1 the update time, 2 to 10 the
    // nine verified totals.
    RankEntry e = RankEntry::From(std::move(record), st.getColumn(1).getInt64());
    for (int i = 0; i < 9; ++i) e.Verified[static_cast<size_t>(i)] = st.getColumn(2 + i).getInt();
    return e;
}

// Writes such as PutRank and AddChat open no transaction of their own, so a caller can group
// several between Begin and Commit. ClaimInvites and the migrations do open one, and SQLite
// doesn't nest them, so ClaimInvites must not be called after Begin without a Commit or Rollback
// first.
class SqliteBackend final : public StorageBackend {
public:
    explicit SqliteBackend(const std::string& path) : db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        db.exec("PRAGMA journal_mode=WAL");
        // FULL: a commit is on disk before its answer goes out.
        db.exec("PRAGMA synchronous=FULL");
        // SQLite keeps this setting per connection and ignores a change inside a transaction, so
        // it is set at each open and before the migrations start theirs.
        db.exec("PRAGMA foreign_keys=ON");
        Migrate();
    }

    std::unordered_map<std::string, std::string> LoadTokenHashes() override {
        std::unordered_map<std::string, std::string> hashes;
        SQLite::Statement st(db, "SELECT fb_id, token_sha256 FROM player_tokens");
        while (st.executeStep()) hashes.emplace(st.getColumn(0).getString(), st.getColumn(1).getString());
        return hashes;
    }

    // `list` indexes the table of orders without a range check. The limit counts rows before
    // parsing: with a limit of 100 and two unreadable records, 98 entries come back.
    std::vector<RankEntry> LoadRanking(size_t list, size_t limit) override {
        const auto& order = RankListOrders[list];
        // ORDER BY is joined straight onto the condition, so a condition that isn't empty has to
        // end in white space.
        SQLite::Statement st(db, std::string(RankSelectSql) + order.Where + "ORDER BY " + order.OrderBy + " LIMIT ?");
        st.bind(1, static_cast<int64_t>(limit));
        std::vector<RankEntry> entries;
        while (st.executeStep()) {
            auto rec = ParseRecord(st.getColumn(0).getString());
            if (!rec.is_null()) entries.push_back(EntryOf(st, std::move(rec)));
        }
        return entries;
    }

    // Newest first; as in the rankings, unreadable rows use up part of the limit.
    std::vector<ChatLine> LoadChats(int limit) override {
        std::vector<ChatLine> lines;
        SQLite::Statement st(db, "SELECT id, message FROM chats ORDER BY id DESC LIMIT ?");
        st.bind(1, limit);
        while (st.executeStep()) {
            auto rec = ParseRecord(st.getColumn(1).getString());
            if (!rec.is_null()) lines.push_back({st.getColumn(0).getInt64(), std::move(rec)});
        }
        return lines;
    }

    // An absent player and a record that can't be parsed both give nullopt.
    std::optional<RankEntry> LoadRank(const std::string& fbId) override {
        SQLite::Statement st(db, std::string(RankSelectSql) + "WHERE fb_id = ?");
        st.bind(1, fbId);
        if (!st.executeStep()) return std::nullopt;
        auto rec = ParseRecord(st.getColumn(0).getString());
        if (rec.is_null()) return std::nullopt;
        return EntryOf(st, std::move(rec));
    }

    std::optional<ChatLine> LoadChat(int64_t id) override {
        SQLite::Statement st(db, "SELECT message FROM chats WHERE id = ?");
        st.bind(1, id);
        if (!st.executeStep()) return std::nullopt;
        auto rec = ParseRecord(st.getColumn(0).getString());
        if (rec.is_null()) return std::nullopt;
        return ChatLine{id, std::move(rec)};
    }

    std::optional<std::string> LoadTokenHash(const std::string& fbId) override {
        SQLite::Statement st(db, "SELECT token_sha256 FROM player_tokens WHERE fb_id = ?");
        st.bind(1, fbId);
        if (!st.executeStep()) return std::nullopt;
        return st.getColumn(0).getString();
    }

    // IMMEDIATE takes the write lock here, so a lock conflict shows up before any work is done
    // rather than at the first write.
    void Begin() override { db.exec("BEGIN IMMEDIATE"); }
    void Commit() override { db.exec("COMMIT"); }
    void Rollback() noexcept override {
        try {
            // Autocommit being on means no transaction is open. SQLite ends one by itself after
            // some errors, such as a full disk, and a ROLLBACK would then fail in turn.
            if (!db.getHandle() || sqlite3_get_autocommit(db.getHandle())) return;
            db.exec("ROLLBACK");
        } catch (const std::exception& e) {
            spdlog::error("storage: rollback failed: {}", e.what());
        }
    }

    void PutRank(const Json& record, int64_t now) override {
        SQLite::Statement st(db, RankUpsertSql);
        const auto c = RankColumns::Of(record);
        // The running index must follow the parameter order of the upsert: player id, record text,
        // the keys from 3 on, then the challenge flag, push id and time.
        int i = 1;
        st.bind(i++, c.FbId);
        st.bind(i++, record.dump());
        for (int key : c.Keys) st.bind(i++, key);
        st.bind(i++, c.IsChallenge);
        st.bind(i++, c.OneId);
        st.bind(i++, now);
        st.exec();
    }

    int64_t AddChat(const std::string& message, int64_t now, int kept) override {
        SQLite::Statement ins(db, "INSERT INTO chats(message, created_at) VALUES(?, ?)");
        ins.bind(1, message);
        ins.bind(2, now);
        ins.exec();
        // Read right after the insert, because the value belongs to the connection and a later
        // insert would replace it.
        const int64_t id = db.getLastInsertRowid();
        SQLite::Statement prune(
            db, "DELETE FROM chats WHERE id < (SELECT id FROM chats ORDER BY id DESC LIMIT 1 OFFSET ?)");
        // With `kept` 50 the offset is 49, which finds the 50th newest id, and older rows go. With
        // fewer rows the subquery is NULL, the comparison is never true and nothing is deleted.
        prune.bind(1, kept - 1);
        prune.exec();
        return id;
    }

    // Queues the invite only if some rank record with this push id has its challenge flag set;
    // otherwise returns false and writes nothing.
    bool AddInvite(const std::string& oneId, const std::string& content, int64_t now) override {
        SQLite::Statement check(db, "SELECT 1 FROM ranks WHERE one_id = ? AND is_challenge = 1 LIMIT 1");
        check.bind(1, oneId);
        if (!check.executeStep()) return false;
        SQLite::Statement ins(db, "INSERT INTO outbox(one_id, content, created_at) VALUES(?, ?, ?)");
        ins.bind(1, oneId);
        ins.bind(2, content);
        ins.bind(3, now);
        ins.exec();
        return true;
    }

    // The first hash stored for a player wins. If A is stored and B is offered, the insert is
    // ignored and A is returned, so the caller must go on with the result and not with what it
    // passed in.
    std::string SaveTokenHash(const std::string& fbId, const std::string& sha256, int64_t now) override {
        SQLite::Statement st(db, "INSERT OR IGNORE INTO player_tokens(fb_id, token_sha256, created_at) VALUES(?, ?, ?)");
        st.bind(1, fbId);
        st.bind(2, sha256);
        st.bind(3, now);
        if (st.exec() == 1) return sha256;
        return LoadTokenHash(fbId).value_or(sha256);
    }

    // Once the row is gone, the next SaveTokenHash for this player can store a new hash; a player
    // without one is no error.
    void ForgetTokenHash(const std::string& fbId) override {
        SQLite::Statement st(db, "DELETE FROM player_tokens WHERE fb_id = ?");
        st.bind(1, fbId);
        st.exec();
    }

    bool AddReplay(const KeptReplay& replay, int64_t now, const ReplayBounds& bounds) override {
        // The replay functions get their SQL run through this adapter on the backend's own
        // connection, so their statements join whatever transaction is open.
        SqliteRunner sql(db);
        return AddReplayWith(sql, replay, now, bounds);
    }

    int64_t PruneReplays(int64_t now, const ReplayBounds& bounds) override {
        SqliteRunner sql(db);
        return PruneReplaysWith(sql, now, bounds);
    }

    std::array<int, 9> LoadVerified(const std::string& fbId) override {
        SqliteRunner sql(db);
        return LoadVerifiedWith(sql, fbId);
    }

    void DeletePlayer(const std::string& fbId) override {
        SqliteRunner sql(db);
        DeletePlayerWith(sql, fbId);
    }

    // Hands out unsent invites under a lease: a claimed row is passed over until its
    // `claimed_until` lies before `now`, so one that is never marked comes up again. Claiming
    // doesn't raise `attempts`; only MarkInvite does.
    std::vector<OutboxItem> ClaimInvites(int limit, int64_t now) override {
        SQLite::Transaction tx(db);
        std::vector<OutboxItem> items;
        {
            // The rows are collected before any is updated, so the query doesn't walk a table that
            // is changing under it. A lease ending at 5000 is still held at 5000 and free at 5001.
            SQLite::Statement st(db, "SELECT id, one_id, content FROM outbox WHERE sent_at IS NULL AND attempts < ? "
                                     "AND (claimed_until IS NULL OR claimed_until < ?) ORDER BY id LIMIT ?");
            st.bind(1, InviteMaxAttempts);
            st.bind(2, now);
            st.bind(3, limit);
            while (st.executeStep())
                items.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getString(), st.getColumn(2).getString()});
        }
        SQLite::Statement claim(db, "UPDATE outbox SET claimed_until = ? WHERE id = ?");
        for (const auto& item : items) {
            claim.bind(1, now + InviteClaimMs);
            claim.bind(2, item.Id);
            claim.exec();
            // SQLite refuses new bindings on a statement that has run and not been reset, so
            // without this the second item would fail.
            claim.reset();
        }
        // An exception before this point rolls the claims back, so no invite stays leased that the
        // caller never received.
        tx.commit();
        return items;
    }

    // Either outcome counts an attempt and drops the lease. A delivered invite leaves the queue
    // through `sent_at`; a failed one can be claimed again at once, until its attempts reach
    // InviteMaxAttempts.
    void MarkInvite(int64_t id, bool delivered, int64_t now) override {
        if (delivered) {
            SQLite::Statement st(db, "UPDATE outbox SET sent_at = ?, attempts = attempts + 1, claimed_until = NULL "
                                     "WHERE id = ?");
            st.bind(1, now);
            st.bind(2, id);
            st.exec();
        } else {
            SQLite::Statement st(db, "UPDATE outbox SET attempts = attempts + 1, claimed_until = NULL WHERE id = ?");
            st.bind(1, id);
            st.exec();
        }
    }

    void Close() override {
        try {
            // Copies the log into the main file and cuts it to zero length. A failure is only
            // logged, since committed data stays in the log and is read at the next open. The
            // connection itself stays open until the backend is destroyed.
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const std::exception& e) {
            spdlog::warn("storage: checkpoint at close failed: {}", e.what());
        }
    }

private:
    void Migrate() {
        db.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        int64_t version = 0;
        {
            SQLite::Statement st(db, "SELECT MAX(version) FROM schema_version");
            // MAX over an empty table still returns one row, holding NULL; that leaves the version
            // at 0 and runs every step.
            if (st.executeStep() && !st.getColumn(0).isNull()) version = st.getColumn(0).getInt64();
        }
        constexpr int64_t known = static_cast<int64_t>(std::size(migrations));
        if (version > known)
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(known));
        // Step v takes the schema from version v to v + 1: a database at version 2 starts with
        // migrations[2] and then records 3. The step and its number commit together, so a failure
        // leaves the last finished version and the next open resumes there.
        for (int64_t v = version; v < known; ++v) {
            SQLite::Transaction tx(db);
            db.exec(migrations[v]);
            db.exec("DELETE FROM schema_version");
            SQLite::Statement st(db, "INSERT INTO schema_version(version) VALUES(?)");
            st.bind(1, v + 1);
            st.exec();
            tx.commit();
        }
    }

    SQLite::Database db;
};

} // namespace

std::unique_ptr<StorageBackend> OpenSqliteBackend(const std::string& path) {
    return std::make_unique<SqliteBackend>(path);
}

} // namespace capsa::server
