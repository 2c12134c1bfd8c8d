/*
 * Holds the SQL that both database backends run through SqlRunner, the choice of backend by
 * address, and the hiding of passwords in addresses and messages. A new replay goes through
 * pruning, its insert, the best figures of its level and then the totals of its difficulty, each
 * step reading what the one before wrote. These functions open no transaction themselves, so
 * several statements take effect together only inside the caller's.
 */
#include "server/storage/StorageBackend.h"

#include <algorithm>
#include <limits>

namespace capsa::server {

namespace {

// Where the passwords of a postgresql:// URL stand: (offset, length), in order.
std::vector<std::pair<size_t, size_t>> SecretSpans(const std::string& url) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t authority = url.find("://") + 3;
    const size_t query = url.find('?', authority);
    // user:password@host: the last '@' before the query ends the user part (a password
    // may hold an unescaped '@' or '/').
    const size_t at = url.rfind('@', query);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = url.find(':', authority);
        // With no password, the first colon is the port's, past the '@', or there is none (npos);
        // neither is below `at`.
        if (colon < at) spans.emplace_back(colon + 1, at - colon - 1);
    }
    // ...?password=secret&...
    for (size_t key = query; key != std::string::npos; key = url.find("password=", key + 1)) {
        // The first pass only stands on the '?'; the search proper starts one past it. Without a
        // query the loop never runs.
        if (key == query) continue;
        // Skips longer names that merely end in "password=", such as sslpassword=.
        if (url[key - 1] != '?' && url[key - 1] != '&') continue;
        const size_t value = key + 9;
        spans.emplace_back(value, std::min(url.find('&', value), url.size()) - value);
    }
    return spans;
}

} // namespace

bool IsPostgresAddress(const std::string& address) {
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::string MaskedAddress(const std::string& address) {
    if (!IsPostgresAddress(address)) return address;
    std::string out = address;
    auto spans = SecretSpans(address);
    // From the last span to the first: "***" may differ in length from the password, which would
    // shift the offsets behind it.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) out.replace(it->first, it->second, "***");
    return out;
}

std::string HideSecrets(std::string text, const std::string& address) {
    if (!IsPostgresAddress(address)) return text;
    for (const auto& [offset, length] : SecretSpans(address)) {
        // An empty string is found at every position, so the loop below would go on inserting
        // without end.
        if (length == 0) continue;
        const std::string secret = address.substr(offset, length);
        // Searching resumes after the three stars, so a password that is itself made of '*' cannot
        // match its own mask forever.
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

RankColumns RankColumns::Of(const Json& record) {
    RankColumns c;
    c.FbId = record.at("FbId").get<std::string>();
    const RankEntry e = RankEntry::From(record, 0);
    c.Keys = e.Keys;
    c.IsChallenge = e.IsChallenge ? 1 : 0;
    // A missing or non-string OneId stays empty, which keeps the record out of the challenge list.
    if (auto one = record.find("OneId"); one != record.end() && one->is_string()) c.OneId = one->get<std::string>();
    return c;
}

std::string ReplayTables(const char* idColumn) {
    std::string sql = ReplayTablesSql;
    sql.replace(sql.find("$ID$"), 4, idColumn);
    return sql;
}

VerifiedTotal TotalOf(int64_t highestWon, int64_t seconds, int64_t score) {
    auto held = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max())); };
    // Highest won 12 gives level 13; no win gives 0. Winning level 1 gives 2, which passes the
    // lists' "> 1" condition.
    return {highestWon > 0 ? held(highestWon + 1) : 0, held(seconds), held(score)};
}

const char* VerifiedColumns(int mode) {
    switch (mode) {
    case 0: return "v_easy_level, v_easy_time, v_easy_score";
    case 1: return "v_normal_level, v_normal_time, v_normal_score";
    default: return "v_hard_level, v_hard_time, v_hard_score";
    }
}

bool AddReplayWith(SqlRunner& sql, const KeptReplay& r, int64_t now, const ReplayBounds& bounds) {
    // Checked before any write, so a repeated replay neither prunes nor touches the totals.
    if (!sql.Query("SELECT 1 FROM replays WHERE hash = $1", {r.Hash}).empty()) return false;
    PruneReplaysWith(sql, now, bounds);
    if (bounds.Cap > 0) {
        sql.Exec("INSERT INTO replays(fb_id, kind, mode, level, score, seconds, room, hash, data, created_at) "
                 "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                 {r.FbId, int64_t{static_cast<int>(r.What)}, int64_t{r.Mode}, int64_t{r.Level}, int64_t{r.Score},
                  int64_t{r.Seconds}, r.Room, r.Hash, r.Data, now});
        // The insert may have gone one past the cap. With a cap of 0 no row is stored, yet a level
        // win still counts below.
        PruneReplaysWith(sql, now, bounds);
    }
    if (r.What != KeptReplay::Kind::LevelWin || r.Mode < 0 || r.Mode > 2) return true;
    // A level counts once, with the best score and the best time any of its wins gave.
    int64_t score = r.Score, seconds = r.Seconds;
    auto best = sql.Query("SELECT score, seconds FROM verified_levels WHERE fb_id = $1 AND mode = $2 AND level = $3",
                          {r.FbId, int64_t{r.Mode}, int64_t{r.Level}});
    // 500 points in 40 s stored and 450 in 35 s now won become 500 and 35.
    if (!best.empty()) {
        score = std::max(score, best[0][0]);
        seconds = std::min(seconds, best[0][1]);
    }
    sql.Exec("INSERT INTO verified_levels(fb_id, mode, level, score, seconds, created_at) VALUES($1, $2, $3, $4, $5, $6) "
             "ON CONFLICT(fb_id, mode, level) DO UPDATE SET score = excluded.score, seconds = excluded.seconds, "
             "created_at = excluded.created_at",
             {r.FbId, int64_t{r.Mode}, int64_t{r.Level}, score, seconds, now});
    // Summed afresh rather than added to, so a better win of a level replaces its old share. An
    // aggregate without GROUP BY returns one row, which the at(0) calls rely on.
    auto sums = sql.Query("SELECT COALESCE(MAX(level), 0), COALESCE(SUM(seconds), 0), COALESCE(SUM(score), 0) "
                          "FROM verified_levels WHERE fb_id = $1 AND mode = $2",
                          {r.FbId, int64_t{r.Mode}});
    const VerifiedTotal t = TotalOf(sums.at(0).at(0), sums.at(0).at(1), sums.at(0).at(2));
    // Makes sure a row exists, so that the update can set one difficulty's three columns and leave
    // the other six alone.
    sql.Exec("INSERT INTO verified_totals(fb_id, v_easy_level, v_easy_time, v_easy_score, v_normal_level, v_normal_time, "
             "v_normal_score, v_hard_level, v_hard_time, v_hard_score, v_updated_at) "
             "VALUES($1, 0, 0, 0, 0, 0, 0, 0, 0, 0, $2) ON CONFLICT(fb_id) DO NOTHING",
             {r.FbId, now});
    sql.Exec(std::string("UPDATE verified_totals SET (") + VerifiedColumns(r.Mode) +
                 ") = ($2, $3, $4), v_updated_at = $5 WHERE fb_id = $1",
             {r.FbId, int64_t{t.Level}, int64_t{t.Time}, int64_t{t.Score}, now});
    return true;
}

int64_t PruneReplaysWith(SqlRunner& sql, int64_t now, const ReplayBounds& bounds) {
    int64_t gone = sql.Exec("DELETE FROM replays WHERE created_at < $1", {now - bounds.RetentionMs});
    if (bounds.Cap <= 0) return gone + sql.Exec("DELETE FROM replays", {});
    // With ids 1 to 10 and a cap of 3, the offset lands on 7, and 8 to 10 stay. With no more rows
    // than the cap the subquery is NULL, and nothing is deleted.
    return gone + sql.Exec("DELETE FROM replays WHERE id <= (SELECT id FROM replays ORDER BY id DESC LIMIT 1 OFFSET $1)",
                           {bounds.Cap});
}

std::array<int, 9> LoadVerifiedWith(SqlRunner& sql, const std::string& fbId) {
    std::array<int, 9> keys{};
    auto rows = sql.Query(std::string("SELECT ") + VerifiedColumns(0) + ", " + VerifiedColumns(1) + ", " +
                              VerifiedColumns(2) + " FROM verified_totals WHERE fb_id = $1",
                          {fbId});
    // A player without a totals row gets nine zeros.
    if (!rows.empty())
        for (size_t i = 0; i < keys.size() && i < rows[0].size(); ++i) keys[i] = static_cast<int>(rows[0][i]);
    return keys;
}

void DeletePlayerWith(SqlRunner& sql, const std::string& fbId) {
    for (const char* table : {"replays", "verified_levels", "verified_totals", "ranks", "player_tokens"})
        sql.Exec(std::string("DELETE FROM ") + table + " WHERE fb_id = $1", {fbId});
}

std::unique_ptr<StorageBackend> OpenStorageBackend(const std::string& address) {
    return IsPostgresAddress(address) ? OpenPostgresBackend(address) : OpenSqliteBackend(address);
}

} // namespace capsa::server
