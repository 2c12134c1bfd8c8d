// The server's SQLite database (rank records, lobby chat, invitation outbox). Every
// statement runs on one worker thread over one connection: SQLite 3.40 can corrupt a
// WAL database when two connections write or checkpoint at once. Callers get their
// answers through callbacks, run on that worker thread after the commit.
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace SQLite {
class Database;
}

namespace capsa::server {

using Json = nlohmann::ordered_json;

struct OutboxItem {
    int64_t Id = 0;
    std::string OneId;
    std::string Content;
};

class Storage {
public:
    // Opens (creating when missing) the database; throws std::runtime_error with a
    // clear message when it cannot.
    explicit Storage(const std::string& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    static constexpr int ChatHistoryKept = 500;

    // `record` is a sanitised PlayerData; replaces the stored record of its FbId.
    void PutRank(Json record, std::function<void(bool ok)> done = {});
    // Ranking of mode 0..3 (Easy, Normal, Hard, Challenge), best first.
    void ListRanks(int mode, int limit, std::function<void(Json list)> done);
    // Best Score of mode 0..2; null when there is none (or for Challenge).
    void TopScore(int mode, std::function<void(Json player)> done);
    // Players who accept challenges and can be reached by push, not `askerFbId`.
    void ChallengeList(std::string askerFbId, int limit, std::function<void(Json list)> done);

    // SHA-256 (hex) of each claimed id's player token, as stored when the database opened.
    const std::unordered_map<std::string, std::string>& TokenHashesAtOpen() const { return tokenHashes; }
    // Stores the hash of a new claim; an id keeps its first one.
    void SaveTokenHash(std::string fbId, std::string sha256, std::function<void(bool ok)> done = {});

    void AddChat(Json message, std::function<void(bool ok)> done = {});
    void ListChats(int limit, std::function<void(Json newestFirst)> done);

    // Queues an invitation when `oneId` belongs to a player who accepts challenges.
    void AddInvite(std::string oneId, std::string content, std::function<void(bool queued)> done = {});
    void PendingInvites(int limit, std::function<void(std::vector<OutboxItem>)> done);
    void MarkInvite(int64_t id, bool delivered);

    // Runs every queued statement, checkpoints and closes. Later calls do nothing.
    void Close();
    // Blocks until everything queued so far has run (tests and shutdown).
    void Flush();

private:
    using Task = std::function<void(SQLite::Database&)>;
    void Post(Task task);
    void Run();

    std::unique_ptr<SQLite::Database> db;
    std::unordered_map<std::string, std::string> tokenHashes;
    std::mutex m;
    std::condition_variable cv;
    std::deque<Task> tasks;
    bool stopping = false;
    std::thread worker;
};

} // namespace capsa::server
