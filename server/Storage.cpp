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

// Ranking orders per mode; the mode is checked (0..3) before it picks one.
constexpr const char* rankOrder[4] = {
    "easy_level DESC, easy_time ASC, updated_at ASC, fb_id ASC",
    "normal_level DESC, normal_time ASC, updated_at ASC, fb_id ASC",
    "hard_level DESC, hard_time ASC, updated_at ASC, fb_id ASC",
    "ch_star DESC, ch_win DESC, ch_lose ASC, updated_at ASC, fb_id ASC",
};
constexpr const char* scoreOrder[3] = {
    "easy_score DESC, updated_at ASC, fb_id ASC",
    "normal_score DESC, updated_at ASC, fb_id ASC",
    "hard_score DESC, updated_at ASC, fb_id ASC",
};

Json ParseRecord(const std::string& text) {
    auto j = sio::ParseJsonLimited(text);
    return j ? std::move(*j) : Json(nullptr);
}

int Field(const Json& rec, const char* mode, const char* field) {
    auto it = rec.find(mode);
    if (it == rec.end() || !it->is_object()) return 0;
    auto f = it->find(field);
    return f != it->end() && f->is_number_integer() ? f->get<int>() : 0;
}

} // namespace

Storage::Storage(const std::string& path) {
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
        db->exec(R"(CREATE TABLE IF NOT EXISTS chats(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            message TEXT NOT NULL,
            created_at INTEGER NOT NULL))");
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
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot open database " + path + ": " + e.what());
    }
    worker = std::thread([this] { Run(); });
}

Storage::~Storage() { Close(); }

void Storage::Post(Task task) {
    {
        std::lock_guard lk(m);
        if (stopping) return;
        tasks.push_back(std::move(task));
    }
    cv.notify_one();
}

void Storage::Run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return stopping || !tasks.empty(); });
            if (tasks.empty()) break;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        try {
            task(*db);
        } catch (const std::exception& e) {
            spdlog::error("storage: {}", e.what());
        }
    }
}

void Storage::Flush() {
    std::promise<void> done;
    auto f = done.get_future();
    {
        std::lock_guard lk(m);
        if (stopping) return;
        tasks.push_back([&done](SQLite::Database&) { done.set_value(); });
    }
    cv.notify_one();
    f.wait();
}

void Storage::Close() {
    {
        std::lock_guard lk(m);
        if (stopping) return;
        stopping = true;
    }
    cv.notify_one();
    if (worker.joinable()) worker.join();
    try {
        db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception& e) {
        spdlog::warn("storage: checkpoint at close failed: {}", e.what());
    }
    db.reset();
}

void Storage::PutRank(Json record, std::function<void(bool)> done) {
    Post([record = std::move(record), done = std::move(done)](SQLite::Database& d) {
        bool ok = false;
        try {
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
            int i = 1;
            st.bind(i++, record["FbId"].get<std::string>());
            st.bind(i++, record.dump());
            for (const char* mode : {"ModeEasy", "ModeNormal", "ModeHard"})
                for (const char* f : {"Level", "Time", "Score"}) st.bind(i++, Field(record, mode, f));
            for (const char* f : {"Win", "Lose", "Star"}) st.bind(i++, Field(record, "ModeChallenge", f));
            st.bind(i++, record["IsChallenge"].get<bool>() ? 1 : 0);
            st.bind(i++, record["OneId"].is_string() ? record["OneId"].get<std::string>() : std::string());
            st.bind(i++, static_cast<int64_t>(NowMs()));
            st.exec();
            ok = true;
        } catch (const std::exception& e) {
            spdlog::error("storage: put rank failed: {}", e.what());
        }
        if (done) done(ok);
    });
}

void Storage::ListRanks(int mode, int limit, std::function<void(Json)> done) {
    if (mode < 0 || mode > 3) {
        done(Json::array());
        return;
    }
    Post([mode, limit, done = std::move(done)](SQLite::Database& d) {
        Json list = Json::array();
        try {
            SQLite::Statement st(d, std::string("SELECT record FROM ranks ORDER BY ") + rankOrder[mode] + " LIMIT ?");
            st.bind(1, limit);
            while (st.executeStep()) {
                auto rec = ParseRecord(st.getColumn(0).getString());
                if (!rec.is_null()) list.push_back(std::move(rec));
            }
        } catch (const std::exception& e) {
            spdlog::error("storage: list ranks failed: {}", e.what());
        }
        done(std::move(list));
    });
}

void Storage::TopScore(int mode, std::function<void(Json)> done) {
    if (mode < 0 || mode > 2) {
        done(Json(nullptr));
        return;
    }
    Post([mode, done = std::move(done)](SQLite::Database& d) {
        Json player = nullptr;
        try {
            SQLite::Statement st(d, std::string("SELECT record FROM ranks ORDER BY ") + scoreOrder[mode] + " LIMIT 1");
            if (st.executeStep()) player = ParseRecord(st.getColumn(0).getString());
        } catch (const std::exception& e) {
            spdlog::error("storage: top score failed: {}", e.what());
        }
        done(std::move(player));
    });
}

void Storage::ChallengeList(std::string askerFbId, int limit, std::function<void(Json)> done) {
    Post([asker = std::move(askerFbId), limit, done = std::move(done)](SQLite::Database& d) {
        Json list = Json::array();
        try {
            SQLite::Statement st(d, "SELECT record FROM ranks WHERE is_challenge = 1 AND one_id <> '' AND fb_id <> ? "
                                    "ORDER BY updated_at DESC, fb_id ASC LIMIT ?");
            st.bind(1, asker);
            st.bind(2, limit);
            while (st.executeStep()) {
                auto rec = ParseRecord(st.getColumn(0).getString());
                if (!rec.is_null()) list.push_back(std::move(rec));
            }
        } catch (const std::exception& e) {
            spdlog::error("storage: challenge list failed: {}", e.what());
        }
        done(std::move(list));
    });
}

void Storage::SaveTokenHash(std::string fbId, std::string sha256, std::function<void(bool)> done) {
    Post([fbId = std::move(fbId), sha256 = std::move(sha256), done = std::move(done)](SQLite::Database& d) {
        bool ok = false;
        try {
            // The first claim stays: a second one for the same id changes nothing.
            SQLite::Statement st(d, "INSERT OR IGNORE INTO player_tokens(fb_id, token_sha256, created_at) VALUES(?, ?, ?)");
            st.bind(1, fbId);
            st.bind(2, sha256);
            st.bind(3, static_cast<int64_t>(NowMs()));
            st.exec();
            ok = true;
        } catch (const std::exception& e) {
            spdlog::error("storage: save player token failed: {}", e.what());
        }
        if (done) done(ok);
    });
}

void Storage::AddChat(Json message, std::function<void(bool)> done) {
    Post([message = std::move(message), done = std::move(done)](SQLite::Database& d) {
        bool ok = false;
        try {
            SQLite::Transaction tx(d);
            SQLite::Statement ins(d, "INSERT INTO chats(message, created_at) VALUES(?, ?)");
            ins.bind(1, message.dump());
            ins.bind(2, static_cast<int64_t>(NowMs()));
            ins.exec();
            SQLite::Statement prune(d, "DELETE FROM chats WHERE id <= (SELECT MAX(id) FROM chats) - ?");
            prune.bind(1, ChatHistoryKept);
            prune.exec();
            tx.commit();
            ok = true;
        } catch (const std::exception& e) {
            spdlog::error("storage: add chat failed: {}", e.what());
        }
        if (done) done(ok);
    });
}

void Storage::ListChats(int limit, std::function<void(Json)> done) {
    Post([limit, done = std::move(done)](SQLite::Database& d) {
        Json list = Json::array();
        try {
            SQLite::Statement st(d, "SELECT message FROM chats ORDER BY id DESC LIMIT ?");
            st.bind(1, limit);
            while (st.executeStep()) {
                auto rec = ParseRecord(st.getColumn(0).getString());
                if (!rec.is_null()) list.push_back(std::move(rec));
            }
        } catch (const std::exception& e) {
            spdlog::error("storage: list chats failed: {}", e.what());
        }
        done(std::move(list));
    });
}

void Storage::AddInvite(std::string oneId, std::string content, std::function<void(bool)> done) {
    Post([oneId = std::move(oneId), content = std::move(content), done = std::move(done)](SQLite::Database& d) {
        bool queued = false;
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
        if (done) done(queued);
    });
}

void Storage::PendingInvites(int limit, std::function<void(std::vector<OutboxItem>)> done) {
    Post([limit, done = std::move(done)](SQLite::Database& d) {
        std::vector<OutboxItem> items;
        try {
            SQLite::Statement st(d, "SELECT id, one_id, content FROM outbox WHERE sent_at IS NULL AND attempts < 10 "
                                    "ORDER BY id LIMIT ?");
            st.bind(1, limit);
            while (st.executeStep())
                items.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getString(), st.getColumn(2).getString()});
        } catch (const std::exception& e) {
            spdlog::error("storage: pending invites failed: {}", e.what());
        }
        done(std::move(items));
    });
}

void Storage::MarkInvite(int64_t id, bool delivered) {
    Post([id, delivered](SQLite::Database& d) {
        if (delivered) {
            SQLite::Statement st(d, "UPDATE outbox SET sent_at = ?, attempts = attempts + 1 WHERE id = ?");
            st.bind(1, static_cast<int64_t>(NowMs()));
            st.bind(2, id);
            st.exec();
        } else {
            SQLite::Statement st(d, "UPDATE outbox SET attempts = attempts + 1 WHERE id = ?");
            st.bind(1, id);
            st.exec();
        }
    });
}

} // namespace capsa::server
