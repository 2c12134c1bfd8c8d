/*
 * Keeps rankings and chat in memory as a view of the SQLite tables, so reads answer under a shared
 * lock while writes go through a task queue. A write runs on the worker, changes the table first,
 * then the view, and finally calls its callback. The queue is guarded by m and the view by
 * viewMutex; queries run without viewMutex, so disk work does not hold up readers. Close queues a
 * task that drops the connection, after which later tasks still run but find a null database.
 */
#include "server/Storage.h"

#include "engine/net/sio/JsonLimits.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace capsa::server {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Text that does not parse becomes a JSON null, which the loaders skip instead of failing the
// whole load.
Json ParseRecord(const std::string& text) {
    auto j = sio::ParseJsonLimited(text);
    return j ? std::move(*j) : Json(nullptr);
}

// The view's lists, each with its order in SQL and in memory (they must agree).
constexpr size_t Modes = 4, ScoreList = 4, ChallengeListIndex = 7, Lists = 8;

struct ListOrder {
    // Ends with a blank when not empty, because ReloadRanking appends ORDER BY straight after it.
    const char* Where;
    const char* OrderBy;
};
// Indexes 0 to 2 rank by level, 3 by challenge results, 4 to 6 by score, and 7 lists players open
// to challenges. If an order here differed from MakeList's, a reload would keep other records than
// an in-memory update does.
constexpr ListOrder listOrders[Lists] = {
    {"", "easy_level DESC, easy_time ASC, updated_at ASC, fb_id ASC"},
    {"", "normal_level DESC, normal_time ASC, updated_at ASC, fb_id ASC"},
    {"", "hard_level DESC, hard_time ASC, updated_at ASC, fb_id ASC"},
    {"", "ch_star DESC, ch_win DESC, ch_lose ASC, updated_at ASC, fb_id ASC"},
    {"", "easy_score DESC, updated_at ASC, fb_id ASC"},
    {"", "normal_score DESC, updated_at ASC, fb_id ASC"},
    {"", "hard_score DESC, updated_at ASC, fb_id ASC"},
    {"WHERE is_challenge = 1 AND one_id <> '' ", "updated_at DESC, fb_id ASC"},
};

// Ties after the keys: the record uploaded earlier, then the id.
bool Earlier(const RankEntry& a, const RankEntry& b) {
    if (a.UpdatedAt != b.UpdatedAt) return a.UpdatedAt < b.UpdatedAt;
    // The id is the table's primary key, so two different players never compare equal and the
    // order is total.
    return a.FbId < b.FbId;
}

TopList MakeList(size_t index, const StorageOptions& o) {
    if (index < 3) {
        // Keys holds level, time and score for each mode in turn: the hard list, index 2, compares
        // Keys[6] and then Keys[7].
        const size_t level = 3 * index, time = level + 1;
        return TopList(o.RankViewSize, [=](const RankEntry& a, const RankEntry& b) {
            if (a.Keys[level] != b.Keys[level]) return a.Keys[level] > b.Keys[level];
            if (a.Keys[time] != b.Keys[time]) return a.Keys[time] < b.Keys[time];
            return Earlier(a, b);
        });
    }
    if (index == 3) {
        return TopList(o.RankViewSize, [](const RankEntry& a, const RankEntry& b) {
            constexpr size_t win = 9, lose = 10, star = 11;
            if (a.Keys[star] != b.Keys[star]) return a.Keys[star] > b.Keys[star];
            if (a.Keys[win] != b.Keys[win]) return a.Keys[win] > b.Keys[win];
            if (a.Keys[lose] != b.Keys[lose]) return a.Keys[lose] < b.Keys[lose];
            return Earlier(a, b);
        });
    }
    if (index < ChallengeListIndex) {
        // The score is the third key of its mode: index 5 gives 3 * (5 - 4) + 2 = 5, the normal
        // score. One entry is enough, since TopScore reads only the front.
        const size_t score = 3 * (index - ScoreList) + 2;
        return TopList(1, [=](const RankEntry& a, const RankEntry& b) {
            if (a.Keys[score] != b.Keys[score]) return a.Keys[score] > b.Keys[score];
            return Earlier(a, b);
        });
    }
    // One more than answered: the asker is left out of its own list.
    return TopList(
        o.ChallengeViewSize + 1,
        [](const RankEntry& a, const RankEntry& b) {
            if (a.UpdatedAt != b.UpdatedAt) return a.UpdatedAt > b.UpdatedAt;
            return a.FbId < b.FbId;
        },
        [](const RankEntry& e) { return e.IsChallenge && e.Reachable; });
}

} // namespace

// Opens the database, creates the tables and fills the token hashes and the view on the calling
// thread. The worker starts last, so a failure here leaves no thread to join and the first task
// already finds a complete view.
Storage::Storage(const std::string& path, StorageOptions opts) : options(opts) {
    try {
        db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("PRAGMA journal_mode=WAL");
        // FULL: a commit is on disk before its answer goes out.
        db->exec("PRAGMA synchronous=FULL");
        db->exec("PRAGMA foreign_keys=ON");
        db->exec(R"(CREATE TABLE IF NOT EXISTS ranks(
            fb_id TEXT PRIMARY KEY,
            record TEXT NOT NULL,
            easy_level INTEGER NOT NULL, easy_time INTEGER NOT NULL, easy_score INTEGER NOT NULL,
            normal_level INTEGER NOT NULL, normal_time INTEGER NOT NULL, normal_score INTEGER NOT NULL,
            hard_level INTEGER NOT NULL, hard_time INTEGER NOT NULL, hard_score INTEGER NOT NULL,
            ch_win INTEGER NOT NULL, ch_lose INTEGER NOT NULL, ch_star INTEGER NOT NULL,
            is_challenge INTEGER NOT NULL, one_id TEXT NOT NULL,
            updated_at INTEGER NOT NULL))");
        db->exec("CREATE INDEX IF NOT EXISTS ranks_one_id ON ranks(one_id)");
        // AUTOINCREMENT keeps ids rising even after rows are deleted; pruning and the newest-first
        // load both depend on that.
        db->exec(R"(CREATE TABLE IF NOT EXISTS chats(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            message TEXT NOT NULL,
            created_at INTEGER NOT NULL))");
        // sent_at stays NULL until a delivery is marked, while attempts counts successful and
        // failed tries alike.
        db->exec(R"(CREATE TABLE IF NOT EXISTS outbox(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            one_id TEXT NOT NULL,
            content TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            sent_at INTEGER,
            attempts INTEGER NOT NULL DEFAULT 0))");
        db->exec(R"(CREATE TABLE IF NOT EXISTS player_tokens(
            fb_id TEXT PRIMARY KEY,
            token_sha256 TEXT NOT NULL,
            created_at INTEGER NOT NULL))");
        SQLite::Statement tokens(*db, "SELECT fb_id, token_sha256 FROM player_tokens");
        while (tokens.executeStep()) tokenHashes.emplace(tokens.getColumn(0).getString(), tokens.getColumn(1).getString());
        LoadView(*db);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot open database " + path + ": " + e.what());
    }
    worker = std::thread([this] { Run(); });
}

Storage::~Storage() {
    Close();
    {
        std::lock_guard lk(m);
        // Set under the mutex so that the worker cannot check the condition, miss the change and
        // sleep through the notification.
        exiting = true;
    }
    cv.notify_one();
    if (worker.joinable()) worker.join();
}

// Queues a task for the worker. A bounded task is refused once MaxQueued others are waiting; it is
// then dropped together with its callback, so the caller must act on the false result. Unbounded
// tasks are accepted whatever the length of the queue.
bool Storage::Post(Task task, bool bounded) {
    {
        std::lock_guard lk(m);
        if (bounded && tasks.size() >= options.MaxQueued) return false;
        tasks.push_back(std::move(task));
    }
    cv.notify_one();
    return true;
}

size_t Storage::Queued() const {
    std::lock_guard lk(m);
    // Counts waiting tasks only; the one being run has already left the queue.
    return tasks.size();
}

void Storage::Run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return exiting || !tasks.empty(); });
            // An empty queue here means exiting is set. Tasks still waiting at that point are run
            // first, so their callbacks are not lost.
            if (tasks.empty()) break;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // An exception that left the thread function would end the process, so a failing task is
        // logged and the loop goes on. MarkInvite has no handler of its own and relies on this
        // one.
        try {
            // The pointer is fetched anew for each task, so tasks behind the closing one receive
            // null.
            task(db.get());
        } catch (const std::exception& e) {
            spdlog::error("storage: {}", e.what());
        }
    }
}

// Waits for a marker task to reach the front of the queue. It must not be called from a callback:
// those run on the worker, which would then wait for itself.
void Storage::Flush() {
    std::promise<void> done;
    auto f = done.get_future();
    // Unbounded, because a refused marker would never set the promise and the wait would not end.
    Post([&done](SQLite::Database*) { done.set_value(); }, false);
    f.wait();
}

// Closes the connection on the worker, behind whatever was queued before, and waits for it. Like
// Flush, it must not be called from a callback. A repeated call returns at once.
void Storage::Close() {
    {
        std::lock_guard lk(m);
        if (closing) return;
        closing = true;
    }
    std::promise<void> closed;
    auto f = closed.get_future();
    Post(
        [this, &closed](SQLite::Database* d) {
            if (d) {
                try {
                    // Copies the write-ahead log into the main database file and cuts the log to
                    // zero length. A failure is only logged, and the connection is closed all the
                    // same.
                    d->exec("PRAGMA wal_checkpoint(TRUNCATE)");
                } catch (const std::exception& e) {
                    spdlog::warn("storage: checkpoint at close failed: {}", e.what());
                }
                db.reset();
            }
            // The promise lives in Close's frame and can be captured by reference because Close
            // waits for this value.
            closed.set_value();
        },
        false);
    f.wait();
}

// ---- the view ----

void Storage::LoadView(SQLite::Database& d) {
    rankLists.clear();
    for (size_t i = 0; i < Lists; ++i) {
        rankLists.push_back(MakeList(i, options));
        ReloadRanking(d, i);
    }
    SQLite::Statement st(d, "SELECT message FROM chats ORDER BY id DESC LIMIT ?");
    st.bind(1, ChatHistoryKept);
    while (st.executeStep()) {
        auto rec = ParseRecord(st.getColumn(0).getString());
        // Rows arrive newest first, so appending leaves the newest at the front, where AddChat
        // also puts its messages.
        if (!rec.is_null()) chats.push_back(std::move(rec));
    }
}

// Refills one list from the table, taking as many rows as the list can hold. Rows that do not
// parse still count towards the LIMIT, so the list may come out shorter.
void Storage::ReloadRanking(SQLite::Database& d, size_t list) {
    const auto& order = listOrders[list];
    SQLite::Statement st(d, std::string("SELECT record, updated_at FROM ranks ") + order.Where + "ORDER BY " +
                                order.OrderBy + " LIMIT ?");
    st.bind(1, static_cast<int64_t>(rankLists[list].Capacity()));
    std::vector<RankEntry> entries;
    while (st.executeStep()) {
        auto rec = ParseRecord(st.getColumn(0).getString());
        if (!rec.is_null()) entries.push_back(RankEntry::From(std::move(rec), st.getColumn(1).getInt64()));
    }
    // Taken only now, with the query and the parsing done, so readers wait just for the swap.
    std::unique_lock lk(viewMutex);
    rankLists[list].Assign(std::move(entries));
}

// Offers a stored record to each list and reloads those whose Update returns false. The row must
// already be in the table, or a reload would miss it.
void Storage::ViewPut(SQLite::Database& d, const RankEntry& entry) {
    std::vector<size_t> stale;
    {
        std::unique_lock lk(viewMutex);
        for (size_t i = 0; i < rankLists.size(); ++i)
            if (!rankLists[i].Update(entry)) stale.push_back(i);
    }
    // Runs after the lock is released, since ReloadRanking takes viewMutex itself and the mutex is
    // not recursive.
    for (size_t i : stale) ReloadRanking(d, i);
}

Json Storage::Ranking(int mode, int limit) const {
    Json list = Json::array();
    // Checked before the cast to size_t: mode 4 would otherwise reach the first score list, and a
    // negative limit would become a huge one.
    if (mode < 0 || mode >= static_cast<int>(Modes) || limit <= 0) return list;
    std::shared_lock lk(viewMutex);
    for (const auto& e : rankLists[static_cast<size_t>(mode)].Entries()) {
        if (list.size() >= static_cast<size_t>(limit)) break;
        list.push_back(e.Record);
    }
    return list;
}

Json Storage::TopScore(int mode) const {
    // Modes 0 to 2 map to lists 4 to 6; mode 3 would land on the challenge list at index 7.
    if (mode < 0 || mode > 2) return nullptr;
    std::shared_lock lk(viewMutex);
    const auto& top = rankLists[ScoreList + static_cast<size_t>(mode)].Entries();
    return top.empty() ? Json(nullptr) : top.front().Record;
}

Json Storage::ChallengeList(const std::string& askerFbId, int limit) const {
    Json list = Json::array();
    std::shared_lock lk(viewMutex);
    for (const auto& e : rankLists[ChallengeListIndex].Entries()) {
        // A negative limit counts as 0 here; cast directly to size_t it would turn into a huge
        // number.
        if (list.size() >= static_cast<size_t>(std::max(limit, 0))) break;
        // With a view size of 20 the list holds up to 21 entries, so leaving out the asker can
        // still yield 20.
        if (e.FbId != askerFbId) list.push_back(e.Record);
    }
    return list;
}

Json Storage::Chats(int limit) const {
    Json list = Json::array();
    std::shared_lock lk(viewMutex);
    for (const auto& c : chats) {
        if (list.size() >= static_cast<size_t>(std::max(limit, 0))) break;
        list.push_back(c);
    }
    return list;
}

// ---- writes ----

bool Storage::PutRank(Json record, std::function<void(bool)> done) {
    // False means the queue was full and done will not be called. Once the task is accepted, done
    // reports failure through its argument, including when the database has been closed or a
    // required field has the wrong type.
    return Post(
        [this, record = std::move(record), done = std::move(done)](SQLite::Database* db) mutable {
            bool ok = false;
            if (db) {
                auto& d = *db;
                try {
                    // One timestamp serves both the row and the view entry, so ties break the same
                    // way in SQL and in memory. Uploading again renews it, which puts the player
                    // behind equals who uploaded earlier.
                    const int64_t now = NowMs();
                    SQLite::Statement st(d, R"(INSERT INTO ranks(fb_id, record, easy_level, easy_time, easy_score,
                        normal_level, normal_time, normal_score, hard_level, hard_time, hard_score,
                        ch_win, ch_lose, ch_star, is_challenge, one_id, updated_at)
                        VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)
                        ON CONFLICT(fb_id) DO UPDATE SET record=excluded.record,
                        easy_level=excluded.easy_level, easy_time=excluded.easy_time, easy_score=excluded.easy_score,
                        normal_level=excluded.normal_level, normal_time=excluded.normal_time, normal_score=excluded.normal_score,
                        hard_level=excluded.hard_level, hard_time=excluded.hard_time, hard_score=excluded.hard_score,
                        ch_win=excluded.ch_win, ch_lose=excluded.ch_lose, ch_star=excluded.ch_star,
                        is_challenge=excluded.is_challenge, one_id=excluded.one_id, updated_at=excluded.updated_at)");
                    // The binds follow the column list: 1 and 2 are the id and the record, 3 to 11
                    // the three modes, 12 to 14 the challenge counts, and 15 to 17 the flag, the
                    // push id and the time.
                    int i = 1;
                    st.bind(i++, record["FbId"].get<std::string>());
                    // bind copies the text, so a temporary string may be passed.
                    st.bind(i++, record.dump());
                    for (const char* mode : {"ModeEasy", "ModeNormal", "ModeHard"})
                        for (const char* f : {"Level", "Time", "Score"}) st.bind(i++, RecordField(record, mode, f));
                    for (const char* f : {"Win", "Lose", "Star"}) st.bind(i++, RecordField(record, "ModeChallenge", f));
                    st.bind(i++, record["IsChallenge"].get<bool>() ? 1 : 0);
                    st.bind(i++, record["OneId"].is_string() ? record["OneId"].get<std::string>() : std::string());
                    st.bind(i++, now);
                    st.exec();
                    // Outside a transaction the statement above commits by itself, so the view
                    // shows only stored records. The record is moved here because nothing below
                    // needs it.
                    ViewPut(d, RankEntry::From(std::move(record), now));
                    ok = true;
                } catch (const std::exception& e) {
                    spdlog::error("storage: put rank failed: {}", e.what());
                }
            }
            if (done) done(ok);
        },
        true);
}

bool Storage::AddChat(Json message, std::function<void(bool)> done) {
    return Post(
        [this, message = std::move(message), done = std::move(done)](SQLite::Database* db) mutable {
            bool ok = false;
            if (db) {
                auto& d = *db;
                try {
                    // Insert and prune succeed or fail together; leaving the block by an exception
                    // rolls both back.
                    SQLite::Transaction tx(d);
                    SQLite::Statement ins(d, "INSERT INTO chats(message, created_at) VALUES(?, ?)");
                    ins.bind(1, message.dump());
                    ins.bind(2, static_cast<int64_t>(NowMs()));
                    ins.exec();
                    // With a newest id of 1200 and 500 messages kept, ids up to 700 go and 701 to
                    // 1200 stay.
                    SQLite::Statement prune(d, "DELETE FROM chats WHERE id <= (SELECT MAX(id) FROM chats) - ?");
                    prune.bind(1, ChatHistoryKept);
                    prune.exec();
                    tx.commit();
                    // Taken after the commit, so readers never see a message that was rolled back.
                    // It is released at the end of the try block, which lets done call Chats
                    // without blocking itself.
                    std::unique_lock lk(viewMutex);
                    chats.push_front(std::move(message));
                    if (chats.size() > static_cast<size_t>(ChatHistoryKept)) chats.pop_back();
                    ok = true;
                } catch (const std::exception& e) {
                    spdlog::error("storage: add chat failed: {}", e.what());
                }
            }
            if (done) done(ok);
        },
        true);
}

// The callback gets true only when a row was added; no accepting player, an error and a closed
// database all give false. The look-up and the insert need no transaction against other tasks,
// because the worker runs one at a time.
bool Storage::AddInvite(std::string oneId, std::string content, std::function<void(bool)> done) {
    return Post(
        [oneId = std::move(oneId), content = std::move(content), done = std::move(done)](SQLite::Database* db) {
            bool queued = false;
            if (db) {
                auto& d = *db;
                try {
                    SQLite::Statement check(d, "SELECT 1 FROM ranks WHERE one_id = ? AND is_challenge = 1 LIMIT 1");
                    check.bind(1, oneId);
                    if (check.executeStep()) {
                        SQLite::Statement ins(d, "INSERT INTO outbox(one_id, content, created_at) VALUES(?, ?, ?)");
                        ins.bind(1, oneId);
                        ins.bind(2, content);
                        ins.bind(3, static_cast<int64_t>(NowMs()));
                        ins.exec();
                        queued = true;
                    }
                } catch (const std::exception& e) {
                    spdlog::error("storage: add invite failed: {}", e.what());
                }
            }
            if (done) done(queued);
        },
        true);
}

void Storage::SaveTokenHash(std::string fbId, std::string sha256, std::function<void(bool)> done) {
    Post(
        [fbId = std::move(fbId), sha256 = std::move(sha256), done = std::move(done)](SQLite::Database* db) {
            bool ok = false;
            if (db) {
                try {
                    // The first claim stays: a second one for the same id changes nothing.
                    SQLite::Statement st(*db, "INSERT OR IGNORE INTO player_tokens(fb_id, token_sha256, created_at) "
                                              "VALUES(?, ?, ?)");
                    st.bind(1, fbId);
                    st.bind(2, sha256);
                    st.bind(3, static_cast<int64_t>(NowMs()));
                    st.exec();
                    // Also true when the id already had a hash and the insert was ignored: it says
                    // that the statement ran, not that this hash was kept.
                    ok = true;
                } catch (const std::exception& e) {
                    spdlog::error("storage: save player token failed: {}", e.what());
                }
            }
            if (done) done(ok);
        },
        false);
}

// Hands over unsent invitations, oldest first, without marking them, so the same rows come back
// until MarkInvite is called. The callback is required and gets an empty vector on an error or
// after Close.
void Storage::PendingInvites(int limit, std::function<void(std::vector<OutboxItem>)> done) {
    Post(
        [limit, done = std::move(done)](SQLite::Database* db) {
            std::vector<OutboxItem> items;
            if (db) {
                try {
                    // After a ninth failed try the row is offered once more; the tenth brings
                    // attempts to 10 and it is no longer selected.
                    SQLite::Statement st(*db, "SELECT id, one_id, content FROM outbox WHERE sent_at IS NULL AND "
                                              "attempts < 10 ORDER BY id LIMIT ?");
                    st.bind(1, limit);
                    while (st.executeStep())
                        items.push_back(
                            {st.getColumn(0).getInt64(), st.getColumn(1).getString(), st.getColumn(2).getString()});
                } catch (const std::exception& e) {
                    spdlog::error("storage: pending invites failed: {}", e.what());
                }
            }
            done(std::move(items));
        },
        false);
}

// Records the outcome of one try. Success sets sent_at, which takes the row out of PendingInvites;
// failure only raises the count. After Close it does nothing.
void Storage::MarkInvite(int64_t id, bool delivered) {
    Post(
        [id, delivered](SQLite::Database* db) {
            if (!db) return;
            if (delivered) {
                SQLite::Statement st(*db, "UPDATE outbox SET sent_at = ?, attempts = attempts + 1 WHERE id = ?");
                st.bind(1, static_cast<int64_t>(NowMs()));
                st.bind(2, id);
                st.exec();
            } else {
                SQLite::Statement st(*db, "UPDATE outbox SET attempts = attempts + 1 WHERE id = ?");
                st.bind(1, id);
                st.exec();
            }
        },
        false);
}

} // namespace capsa::server
