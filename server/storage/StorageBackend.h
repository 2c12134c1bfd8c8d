// The SQL behind Storage, one implementation per kind of database: an embedded SQLite
// file, or a PostgreSQL server that several nodes share. Every call runs on the storage
// worker thread; a failure throws (std::exception) and nothing of it is committed.
#pragma once

#include "server/storage/RankView.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace capsa::server {

struct OutboxItem {
    int64_t Id = 0;
    std::string OneId;
    std::string Content;
};

struct ChatLine {
    int64_t Id = 0;
    Json Message;
};

// What another node committed, as its notification names it.
struct StorageChange {
    enum class Kind { Rank, Chat, Token, Everything } What = Kind::Everything;
    std::string Key;   // FbId of a rank or token; chat row id
};

// The view's lists, each with its order in SQL (RankView's orders must agree): the claimed
// rankings and top scores, the challenge list, then the rankings and top scores of the totals
// that replays back (`--ranks verified-only`).
constexpr size_t RankModes = 4, ScoreListIndex = 4, ChallengeListIndex = 7, VerifiedListIndex = 8,
                 VerifiedScoreIndex = 11, RankLists = 14;
struct RankListOrder {
    const char* Where;
    const char* OrderBy;
};
inline constexpr RankListOrder RankListOrders[RankLists] = {
    {"", "easy_level DESC, easy_time ASC, updated_at ASC, fb_id ASC"},
    {"", "normal_level DESC, normal_time ASC, updated_at ASC, fb_id ASC"},
    {"", "hard_level DESC, hard_time ASC, updated_at ASC, fb_id ASC"},
    {"", "ch_star DESC, ch_win DESC, ch_lose ASC, updated_at ASC, fb_id ASC"},
    {"", "easy_score DESC, updated_at ASC, fb_id ASC"},
    {"", "normal_score DESC, updated_at ASC, fb_id ASC"},
    {"", "hard_score DESC, updated_at ASC, fb_id ASC"},
    {"WHERE is_challenge = 1 AND one_id <> '' ", "updated_at DESC, fb_id ASC"},
    {"WHERE v_easy_level > 1 ", "v_easy_level DESC, v_easy_time ASC, updated_at ASC, fb_id ASC"},
    {"WHERE v_normal_level > 1 ", "v_normal_level DESC, v_normal_time ASC, updated_at ASC, fb_id ASC"},
    {"WHERE v_hard_level > 1 ", "v_hard_level DESC, v_hard_time ASC, updated_at ASC, fb_id ASC"},
    {"WHERE v_easy_level > 1 ", "v_easy_score DESC, updated_at ASC, fb_id ASC"},
    {"WHERE v_normal_level > 1 ", "v_normal_score DESC, updated_at ASC, fb_id ASC"},
    {"WHERE v_hard_level > 1 ", "v_hard_score DESC, updated_at ASC, fb_id ASC"},
};

// A rank row with the totals its replays back (none: zeros); the order's WHERE and ORDER BY follow.
inline constexpr const char* RankSelectSql = R"(SELECT record, updated_at,
    COALESCE(v_easy_level, 0), COALESCE(v_easy_time, 0), COALESCE(v_easy_score, 0),
    COALESCE(v_normal_level, 0), COALESCE(v_normal_time, 0), COALESCE(v_normal_score, 0),
    COALESCE(v_hard_level, 0), COALESCE(v_hard_time, 0), COALESCE(v_hard_score, 0)
    FROM ranks LEFT JOIN verified_totals USING (fb_id) )";

// The replays' tables, the same in both dialects but for the row id ($ID$). Per player and
// difficulty the best verified score and time of each level won (kept while the player's data
// is), their totals, and the replays themselves (level wins and match sides, kept bounded).
inline constexpr const char* ReplayTablesSql = R"(CREATE TABLE verified_levels(
        fb_id TEXT NOT NULL, mode INTEGER NOT NULL, level INTEGER NOT NULL,
        score INTEGER NOT NULL, seconds INTEGER NOT NULL, created_at BIGINT NOT NULL,
        PRIMARY KEY(fb_id, mode, level));
    CREATE TABLE verified_totals(
        fb_id TEXT PRIMARY KEY,
        v_easy_level INTEGER NOT NULL, v_easy_time INTEGER NOT NULL, v_easy_score INTEGER NOT NULL,
        v_normal_level INTEGER NOT NULL, v_normal_time INTEGER NOT NULL, v_normal_score INTEGER NOT NULL,
        v_hard_level INTEGER NOT NULL, v_hard_time INTEGER NOT NULL, v_hard_score INTEGER NOT NULL,
        v_updated_at BIGINT NOT NULL);
    CREATE TABLE replays(
        id $ID$,
        fb_id TEXT NOT NULL, kind INTEGER NOT NULL, mode INTEGER NOT NULL, level INTEGER NOT NULL,
        score INTEGER NOT NULL, seconds INTEGER NOT NULL, room TEXT NOT NULL,
        hash TEXT NOT NULL, data TEXT NOT NULL, created_at BIGINT NOT NULL);
    CREATE UNIQUE INDEX replays_hash ON replays(hash);
    CREATE INDEX replays_fb_id ON replays(fb_id);
    CREATE INDEX replays_created ON replays(created_at))";
// The schema step above with the dialect's row id.
std::string ReplayTables(const char* idColumn);

// A replay the server keeps: a single-play win it verified, or one side of a seeded match.
struct KeptReplay {
    enum class Kind { LevelWin = 0, MatchSide = 1 } What = Kind::LevelWin;
    std::string FbId;
    int Mode = 0;       // 0..2 a level's difficulty; 3 a match
    int Level = 0;      // the level won; 0 for a match side
    int Score = 0;
    int Seconds = 0;
    std::string Room;   // a match side's room string
    std::string Hash;   // SHA-256 hex of what makes it this replay; one row per hash
    std::string Data;   // the replay's bytes in base64
};

// How many replays are kept and for how long; pruned as replays are added and at open.
struct ReplayBounds {
    int64_t RetentionMs = int64_t{90} * 24 * 3600 * 1000;
    int64_t Cap = 100000;   // in all; the oldest go first (0: none kept)
};

// The totals of one difficulty from its levels' best wins: the level after the highest won,
// the sum of the best times, the sum of the best scores (both held to 32 bits).
struct VerifiedTotal {
    int Level = 0, Time = 0, Score = 0;
};
VerifiedTotal TotalOf(int64_t highestWon, int64_t seconds, int64_t score);
// Names of the verified_totals columns of difficulty 0..2.
const char* VerifiedColumns(int mode);

// The statements of the replays' writes run the same in both dialects: each backend runs them
// through this (parameters $1, $2, ... in order; results are integer columns).
class SqlRunner {
public:
    using Param = std::variant<int64_t, std::string>;
    virtual ~SqlRunner() = default;
    virtual std::vector<std::vector<int64_t>> Query(const std::string& sql, const std::vector<Param>& params) = 0;
    virtual int64_t Exec(const std::string& sql, const std::vector<Param>& params) = 0;   // rows changed
};
bool AddReplayWith(SqlRunner& sql, const KeptReplay& replay, int64_t now, const ReplayBounds& bounds);
int64_t PruneReplaysWith(SqlRunner& sql, int64_t now, const ReplayBounds& bounds);
std::array<int, 9> LoadVerifiedWith(SqlRunner& sql, const std::string& fbId);
void DeletePlayerWith(SqlRunner& sql, const std::string& fbId);

// Stores a rank record: $1 FbId, $2 record text, $3..$14 the keys in RankEntry::Keys
// order, $15 is_challenge, $16 one_id, $17 updated_at (SQLite binds them by position).
inline constexpr const char* RankUpsertSql = R"(INSERT INTO ranks(fb_id, record, easy_level, easy_time, easy_score,
    normal_level, normal_time, normal_score, hard_level, hard_time, hard_score,
    ch_win, ch_lose, ch_star, is_challenge, one_id, updated_at)
    VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17)
    ON CONFLICT(fb_id) DO UPDATE SET record=excluded.record,
    easy_level=excluded.easy_level, easy_time=excluded.easy_time, easy_score=excluded.easy_score,
    normal_level=excluded.normal_level, normal_time=excluded.normal_time, normal_score=excluded.normal_score,
    hard_level=excluded.hard_level, hard_time=excluded.hard_time, hard_score=excluded.hard_score,
    ch_win=excluded.ch_win, ch_lose=excluded.ch_lose, ch_star=excluded.ch_star,
    is_challenge=excluded.is_challenge, one_id=excluded.one_id, updated_at=excluded.updated_at)";

// The view's orders as indexes (one schema step of each backend), so that reloading a
// list reads its first rows rather than sorting the table.
inline constexpr const char* RankOrderIndexesSql = R"(CREATE INDEX IF NOT EXISTS ranks_easy ON ranks(easy_level DESC, easy_time ASC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_normal ON ranks(normal_level DESC, normal_time ASC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_hard ON ranks(hard_level DESC, hard_time ASC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_challenge ON ranks(ch_star DESC, ch_win DESC, ch_lose ASC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_easy_score ON ranks(easy_score DESC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_normal_score ON ranks(normal_score DESC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_hard_score ON ranks(hard_score DESC, updated_at ASC, fb_id ASC);
    CREATE INDEX IF NOT EXISTS ranks_challengers ON ranks(updated_at DESC, fb_id ASC)
        WHERE is_challenge = 1 AND one_id <> '')";

// The columns of a rank record; throws when it has no string FbId.
struct RankColumns {
    std::string FbId, OneId;
    std::array<int, 12> Keys{};   // as RankEntry::Keys
    int IsChallenge = 0;
    static RankColumns Of(const Json& record);
};

// How long a node may hold invitations it took for delivery before another node may
// take them again (a node that died while delivering).
constexpr int64_t InviteClaimMs = 5 * 60 * 1000;
constexpr int InviteMaxAttempts = 10;

class StorageBackend {
public:
    virtual ~StorageBackend() = default;

    // Everything stored: the view is rebuilt from these.
    virtual std::unordered_map<std::string, std::string> LoadTokenHashes() = 0;
    virtual std::vector<RankEntry> LoadRanking(size_t list, size_t limit) = 0;
    virtual std::vector<ChatLine> LoadChats(int limit) = 0;   // newest first
    // One row, after another node changed it.
    virtual std::optional<RankEntry> LoadRank(const std::string& fbId) = 0;
    virtual std::optional<ChatLine> LoadChat(int64_t id) = 0;
    virtual std::optional<std::string> LoadTokenHash(const std::string& fbId) = 0;

    // Writes run between Begin and Commit, many in one transaction: one commit (one
    // flush to disk) for all the writes waiting. After a failure the caller rolls back.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;

    virtual void PutRank(const Json& record, int64_t now) = 0;
    // Returns the new line's id; keeps the newest `kept` lines.
    virtual int64_t AddChat(const std::string& message, int64_t now, int kept) = 0;
    // False (nothing stored) when `oneId` is no push id of a player who accepts challenges.
    virtual bool AddInvite(const std::string& oneId, const std::string& content, int64_t now) = 0;
    // An id keeps its first claim; returns the hash that holds.
    virtual std::string SaveTokenHash(const std::string& fbId, const std::string& sha256, int64_t now) = 0;
    // An operator released the id: it holds no token until it is claimed again.
    virtual void ForgetTokenHash(const std::string& fbId) = 0;
    // Keeps a replay (pruning past the bounds); a level win also counts for its level's best
    // and the totals. False when this replay (its hash) is kept already: nothing changes.
    virtual bool AddReplay(const KeptReplay& replay, int64_t now, const ReplayBounds& bounds) = 0;
    // Drops the replays past the bounds; returns how many went.
    virtual int64_t PruneReplays(int64_t now, const ReplayBounds& bounds) = 0;
    // The totals replays back of each difficulty (Easy, Normal, Hard: level, time, score).
    virtual std::array<int, 9> LoadVerified(const std::string& fbId) = 0;
    // Everything kept of a player: rank record, replays, verified levels and totals, token.
    virtual void DeletePlayer(const std::string& fbId) = 0;
    // Each in a transaction of its own (not between Begin and Commit).
    // Takes pending invitations for delivery: no other node gets them until they are
    // marked or the claim runs out.
    virtual std::vector<OutboxItem> ClaimInvites(int limit, int64_t now) = 0;
    virtual void MarkInvite(int64_t id, bool delivered, int64_t now) = 0;

    // Before the database closes (the SQLite file is checkpointed).
    virtual void Close() = 0;

    // Calls `changed` (on a thread of the backend's own) with what other nodes commit.
    // A backend that no other node shares never calls it.
    virtual void Watch(std::function<void(std::vector<StorageChange>)> changed) { (void)changed; }

    // False while the database is lost: the backend logged that once and logs its return;
    // a write that fails meanwhile is no news of its own.
    virtual bool Reachable() const { return true; }
};

// `address` is a SQLite file path or a postgresql:// (postgres://) URL. Throws
// std::runtime_error with a clear message (password masked) when it cannot open.
std::unique_ptr<StorageBackend> OpenStorageBackend(const std::string& address);
std::unique_ptr<StorageBackend> OpenSqliteBackend(const std::string& path);
std::unique_ptr<StorageBackend> OpenPostgresBackend(const std::string& url);

bool IsPostgresAddress(const std::string& address);
// The address fit for a log line: the password of a URL replaced by "***".
std::string MaskedAddress(const std::string& address);
// `text` (an error message that may quote the address) with the address's passwords
// replaced by "***".
std::string HideSecrets(std::string text, const std::string& address);

} // namespace capsa::server
