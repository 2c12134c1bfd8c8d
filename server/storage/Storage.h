// The server's database (rank records, lobby chat, invitation outbox, player tokens):
// an embedded SQLite file, or PostgreSQL shared by several nodes (StorageBackend.h).
// Every statement runs on one worker thread over one connection (PostgreSQL adds one
// that only listens for other nodes' notifications).
//
// Writes are queued to the worker, up to StorageOptions::MaxQueued; the writes waiting
// together commit in one transaction. Each accepted write is answered exactly once, on
// the worker thread after its commit (ok=false after a failure or once the database is
// closed). A write refused because the queue is full
// returns false at once and its callback is never called.
//
// Reads (rankings, top score, challenge list, chat history) are answered at once on the
// caller's thread from an in-memory view that the worker brings up to date after each
// commit, before that commit's callback runs. On a shared database it also applies what
// other nodes commit, as their notifications arrive.
#pragma once

#include "server/storage/RankView.h"
#include "server/storage/StorageBackend.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace capsa::server {

using Json = nlohmann::ordered_json;

struct StorageOptions {
    size_t MaxQueued = 4096;        // writes waiting for the worker
    size_t RankViewSize = 100;      // longest ranking answered
    size_t ChallengeViewSize = 50;  // longest challenge list answered
    ReplayBounds Replays;
};

class Storage {
public:
    // Opens (creating when missing) the database at `address`, a SQLite file path or a
    // postgresql:// URL; throws std::runtime_error with a clear message when it cannot.
    explicit Storage(const std::string& address, StorageOptions options = {});
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    static constexpr int ChatHistoryKept = 500;

    // `record` is a sanitised PlayerData; replaces the stored record of its FbId.
    bool PutRank(Json record, std::function<void(bool ok)> done = {});
    bool AddChat(Json message, std::function<void(bool ok)> done = {});
    // Queues an invitation when `oneId` belongs to a player who accepts challenges.
    bool AddInvite(std::string oneId, std::string content, std::function<void(bool queued)> done = {});

    // Keeps a replay (a verified level win also counts for the player's verified totals);
    // `added` is false when it was kept already.
    bool PutReplay(KeptReplay replay, std::function<void(bool ok, bool added)> done = {});
    // Forgets everything kept of a player (rank record, replays, verified totals, token). Never refused.
    void DeletePlayer(std::string fbId, std::function<void(bool ok)> done = {});

    // Ranking of mode 0..3 (Easy, Normal, Hard, Challenge), best first; empty for
    // another mode. Each row says whether replays back its totals ("Verified"); with
    // `verifiedOnly` Easy, Normal and Hard rank the backed totals alone.
    Json Ranking(int mode, int limit, bool verifiedOnly = false) const;
    // Best Score of mode 0..2; null when there is none (and for Challenge).
    Json TopScore(int mode, bool verifiedOnly = false) const;
    // Players who accept challenges and can be reached by push, not `askerFbId`, most
    // recently uploaded first.
    Json ChallengeList(const std::string& askerFbId, int limit) const;
    Json Chats(int limit) const;   // newest first

    // SHA-256 (hex) of each claimed id's player token, as stored when the database opened.
    const std::unordered_map<std::string, std::string>& TokenHashesAtOpen() const { return tokenHashes; }
    // Stores the hash of a new claim; an id keeps its first one. Never refused.
    void SaveTokenHash(std::string fbId, std::string sha256, std::function<void(bool ok)> done = {});
    // Drops an id's claim (an operator's release). Never refused.
    void ForgetTokenHash(std::string fbId);
    // Called on the worker with the hash that holds for an id whenever it is not the one
    // this node knew: a claim of another node, or one that came first and beat ours; empty
    // when another node released the id.
    using TokenListener = std::function<void(const std::string& fbId, const std::string& sha256)>;
    void SetTokenListener(TokenListener listener);

    // The push gateway's side; never refused. Answered on the worker (empty once closed).
    // The invitations handed out are this node's until marked (or for InviteClaimMs).
    void PendingInvites(int limit, std::function<void(std::vector<OutboxItem>)> done);
    void MarkInvite(int64_t id, bool delivered);

    // Runs every write queued so far, checkpoints and closes the database. Later writes
    // are answered ok=false. Later calls do nothing.
    void Close();
    // Blocks until everything queued so far has been answered.
    void Flush();
    size_t Queued() const;
    // Writes that reached the worker and failed (the database refused them or was away).
    uint64_t FailedWrites() const { return failedWrites.load(std::memory_order_relaxed); }

private:
    // Runs on the worker; the database is null once it is closed.
    using Task = std::function<void(StorageBackend*)>;
    // A queued write: its statements, then (after the commit, or the failure) its view
    // update and answer. Writes queued together commit together.
    struct Write {
        const char* What = "";
        std::function<void(StorageBackend&)> Apply;   // may run again alone after a rollback
        std::function<void(StorageBackend* d, bool ok)> Finish;   // d null once closed
    };
    struct Job {
        Task Plain;
        Write W;   // when Plain is empty
    };
    static constexpr size_t MaxBatch = 256;
    void Post(Task task);   // never refused
    bool PostWrite(Write write, bool bounded = true);
    void Run();
    void RunWrites(std::vector<Write>& batch);
    void LoadView(StorageBackend& d);
    void ReloadRanking(StorageBackend& d, size_t list);
    void ViewPut(StorageBackend& d, const RankEntry& entry);
    void ViewForget(StorageBackend& d, const std::string& fbId);
    void ViewAddChat(ChatLine line);
    void Apply(StorageBackend& d, const std::vector<StorageChange>& changes);
    void TellToken(const std::string& fbId, const std::string& sha256);
    void RetryUnsavedClaims();

    StorageOptions options;
    std::unique_ptr<StorageBackend> db;   // the worker's only, after the constructor
    std::unordered_map<std::string, std::string> tokenHashes;   // as the database opened

    // Token claims whose save failed (the worker's only), saved again once a write commits.
    static constexpr size_t MaxUnsavedClaims = 100000;
    std::vector<std::pair<std::string, std::string>> unsavedClaims;

    std::mutex listenerMutex;
    TokenListener tokenListener;

    mutable std::shared_mutex viewMutex;
    std::vector<TopList> rankLists;   // modes 0..3, then top score of modes 0..2, then the challenge list
    std::deque<ChatLine> chats;       // newest first

    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<Job> tasks;
    bool closing = false;
    std::atomic<uint64_t> failedWrites{0};
    bool exiting = false;
    std::thread worker;
};

} // namespace capsa::server
