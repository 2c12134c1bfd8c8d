/*
 * Answers ranking and chat reads from lists in memory and sends database work through one queue
 * served by one worker thread. A write has two steps: Apply runs its statements inside a
 * transaction, then Finish updates the lists and answers the caller. Run takes jobs in queue
 * order, and RunWrites commits neighbouring writes together, falling back to one transaction each
 * when the shared one fails. Changes from other nodes enter the same queue as plain tasks, so they
 * do not interleave with a batch. The queue is guarded by m, the lists and chat by viewMutex; db
 * and unsavedClaims have no lock and belong to the worker once the constructor has started it.
 */
#include "server/storage/Storage.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <stdexcept>

namespace capsa::server {

namespace {

// Wall clock in milliseconds since the epoch, not a steady clock: the values are stored in the
// database and still have to mean something after a restart.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Ties after the keys: the record uploaded earlier, then the id.
bool Earlier(const RankEntry& a, const RankEntry& b) {
    if (a.UpdatedAt != b.UpdatedAt) return a.UpdatedAt < b.UpdatedAt;
    // The id settles equal times, so entries of two different players never compare as equal and
    // their order does not depend on the order of insertion.
    return a.FbId < b.FbId;
}

// Builds the empty list for one index: its capacity, its order and, for some, a filter on who may
// appear. LoadView and ReloadRanking fill list i from LoadRanking(i), so an index must mean the
// same list in both places. The comparators capture by value because they outlive this call.
TopList MakeList(size_t index, const StorageOptions& o) {
    if (index < 3) {
        // Keys holds three values per mode: level, time, score. For index 1 the level is Keys[3]
        // and the time Keys[4]; the score, Keys[5], is used by the top score lists below. A higher
        // level ranks first, and at the same level the shorter time.
        const size_t level = 3 * index, time = level + 1;
        return TopList(o.RankViewSize, [=](const RankEntry& a, const RankEntry& b) {
            if (a.Keys[level] != b.Keys[level]) return a.Keys[level] > b.Keys[level];
            if (a.Keys[time] != b.Keys[time]) return a.Keys[time] < b.Keys[time];
            return Earlier(a, b);
        });
    }
    if (index == 3) {
        return TopList(o.RankViewSize, [](const RankEntry& a, const RankEntry& b) {
            // The fourth group of three has a different meaning: stars decide first, then more
            // wins, then fewer losses. With equal stars, 10 wins and 4 losses rank above 10 wins
            // and 6 losses.
            constexpr size_t win = 9, lose = 10, star = 11;
            if (a.Keys[star] != b.Keys[star]) return a.Keys[star] > b.Keys[star];
            if (a.Keys[win] != b.Keys[win]) return a.Keys[win] > b.Keys[win];
            if (a.Keys[lose] != b.Keys[lose]) return a.Keys[lose] < b.Keys[lose];
            return Earlier(a, b);
        });
    }
    // The verified lists must be tested before the ChallengeListIndex check further down, which
    // sends everything not below it to the challenge list.
    if (index >= VerifiedListIndex && index < VerifiedScoreIndex) {
        // Same layout as Keys, counted from the start of this group: VerifiedListIndex + 2 gives
        // level 6 and time 7. The filter leaves out entries whose verified level is 1 or less.
        const size_t level = 3 * (index - VerifiedListIndex), time = level + 1;
        return TopList(
            o.RankViewSize,
            [=](const RankEntry& a, const RankEntry& b) {
                if (a.Verified[level] != b.Verified[level]) return a.Verified[level] > b.Verified[level];
                if (a.Verified[time] != b.Verified[time]) return a.Verified[time] < b.Verified[time];
                return Earlier(a, b);
            },
            [=](const RankEntry& e) { return e.Verified[level] > 1; });
    }
    if (index >= VerifiedScoreIndex) {
        // For VerifiedScoreIndex + 1 the level is Verified[3] and the score Verified[5]. Score
        // decides the order, but the filter still looks at the level. One entry is enough, as
        // TopScore reads the front alone.
        const size_t level = 3 * (index - VerifiedScoreIndex), score = level + 2;
        return TopList(
            1,
            [=](const RankEntry& a, const RankEntry& b) {
                if (a.Verified[score] != b.Verified[score]) return a.Verified[score] > b.Verified[score];
                return Earlier(a, b);
            },
            [=](const RankEntry& e) { return e.Verified[level] > 1; });
    }
    if (index < ChallengeListIndex) {
        // ScoreListIndex + 0, 1 and 2 give Keys[2], Keys[5] and Keys[8]. Unlike the verified score
        // lists there is no filter here.
        const size_t score = 3 * (index - ScoreListIndex) + 2;
        return TopList(1, [=](const RankEntry& a, const RankEntry& b) {
            if (a.Keys[score] != b.Keys[score]) return a.Keys[score] > b.Keys[score];
            return Earlier(a, b);
        });
    }
    // One more than answered: the asker is left out of its own list.
    return TopList(
        o.ChallengeViewSize + 1,
        [](const RankEntry& a, const RankEntry& b) {
            // The opposite direction to Earlier: here the most recent upload comes first, so
            // Earlier cannot be reused.
            if (a.UpdatedAt != b.UpdatedAt) return a.UpdatedAt > b.UpdatedAt;
            return a.FbId < b.FbId;
        },
        [](const RankEntry& e) { return e.IsChallenge && e.Reachable; });
}

} // namespace

Storage::Storage(const std::string& address, StorageOptions opts) : options(opts) {
    try {
        db = OpenStorageBackend(address);
        // Listening first, then loading: no other node's commit falls in between. Their
        // changes queue until the worker starts, behind the load.
        db->Watch([this](std::vector<StorageChange> changes) {
            Post([this, changes = std::move(changes)](StorageBackend* d) {
                if (d) Apply(*d, changes);
            });
        });
        // Filled before the worker starts and not changed afterwards, which is why
        // TokenHashesAtOpen can hand out a reference without a lock. Later changes are reported
        // through the token listener instead.
        tokenHashes = db->LoadTokenHashes();
        LoadView(*db);
        // Replays past their time while the server was down go now, not at the next one added.
        db->Begin();
        db->PruneReplays(NowMs(), options.Replays);
        db->Commit();
    } catch (const std::exception& e) {
        // Members are destroyed in reverse order of declaration, so without this the queue, its
        // condition variable and its mutex would be gone while db could still call Post.
        db.reset();   // stops the listener before the queue goes
        std::string why = HideSecrets(e.what(), address);
        while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
        // Line breaks and tabs inside the backend's message become spaces, so that the error stays
        // on one line.
        std::replace_if(why.begin(), why.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
        throw std::runtime_error("cannot open database " + MaskedAddress(address) + ": " + why);
    }
    // Started last: up to here the constructor itself uses db and fills the view, and a running
    // worker would share the connection with it. Changes queued by Watch in the meantime are the
    // first jobs taken.
    worker = std::thread([this] { Run(); });
}

Storage::~Storage() {
    // Close comes before exiting is set, so the writes already queued still reach the database.
    // Jobs posted after it run with a null backend, and Run leaves only when the queue is empty,
    // so they are answered too.
    Close();
    {
        std::lock_guard lk(m);
        exiting = true;
    }
    cv.notify_one();
    if (worker.joinable()) worker.join();
}

void Storage::Post(Task task) {
    {
        std::lock_guard lk(m);
        // A filled Plain is what tells a task from a write in Run, so the function given here must
        // not be empty.
        tasks.push_back(Job{std::move(task), {}});
    }
    cv.notify_one();
}

bool Storage::PostWrite(Write write, bool bounded) {
    {
        std::lock_guard lk(m);
        // The size counts plain tasks as well as writes. With MaxQueued at 4096, a bounded write
        // is refused when 4096 jobs are waiting; an unbounded one is queued regardless.
        if (bounded && tasks.size() >= options.MaxQueued) return false;
        tasks.push_back(Job{{}, std::move(write)});
    }
    cv.notify_one();
    return true;
}

size_t Storage::Queued() const {
    std::lock_guard lk(m);
    return tasks.size();
}

// Takes work under the lock and runs it after releasing it, so callers can queue while the
// database is busy. It also has to be so because jobs queue more jobs themselves:
// RetryUnsavedClaims ends in PostWrite, which would deadlock on m if it were still held.
void Storage::Run() {
    for (;;) {
        Task task;
        std::vector<Write> batch;
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return exiting || !tasks.empty(); });
            // The wait ends with an empty queue only when exiting is set, so this is the sole way
            // out of the loop.
            if (tasks.empty()) break;
            if (tasks.front().Plain) {
                task = std::move(tasks.front().Plain);
                tasks.pop_front();
            } else {
                // Every write waiting now, up to the next other task: one commit for all.
                while (!tasks.empty() && !tasks.front().Plain && batch.size() < MaxBatch) {
                    // Queue order is kept: write, write, task, write runs as a batch of two, the
                    // task, then a batch of one. 300 waiting writes make one batch of 256 and one
                    // of 44.
                    batch.push_back(std::move(tasks.front().W));
                    tasks.pop_front();
                }
            }
        }
        if (task) {
            // An exception leaving the thread function would end the whole process, so a failing
            // task is logged and the worker goes on.
            try {
                task(db.get());
            } catch (const std::exception& e) {
                spdlog::error("storage: {}", e.what());
            }
        } else {
            RunWrites(batch);
        }
    }
}

// Commits the batch, then finishes each write with its own result. If the second of three writes
// is bad, the shared transaction is rolled back and the three run alone, giving ok = 1, 0, 1 and
// one more failed write. With the database closed no statement runs, every Finish gets null and
// false, and failedWrites stays as it was.
void Storage::RunWrites(std::vector<Write>& batch) {
    StorageBackend* d = db.get();
    std::vector<char> ok(batch.size(), 0);
    auto alone = [&](size_t i) {
        try {
            d->Begin();
            batch[i].Apply(*d);
            d->Commit();
            ok[i] = 1;
        } catch (const std::exception& e) {
            d->Rollback();
            failedWrites.fetch_add(1, std::memory_order_relaxed);
            // While the database is away every write fails: counted, and the loss and the
            // return are one line each.
            if (d->Reachable()) spdlog::error("storage: {} failed: {}", batch[i].What, e.what());
        }
    };
    if (d && batch.size() == 1) {
        alone(0);
    } else if (d) {
        try {
            d->Begin();
            // Apply must leave its captured data usable, since a failure of any write in the batch
            // makes it run a second time. That is why the writes below move their records and
            // messages away in Finish and not in Apply.
            for (auto& w : batch) w.Apply(*d);
            d->Commit();
            std::fill(ok.begin(), ok.end(), 1);
        } catch (const std::exception& e) {
            d->Rollback();
            // Nothing of the batch holds: each again on its own, so one bad write fails alone.
            spdlog::debug("storage: a batch of {} writes failed ({}); one by one", batch.size(), e.what());
            for (size_t i = 0; i < batch.size(); ++i) alone(i);
        }
    }
    // One commit shows that the database takes writes again. This runs before the Finish calls, so
    // claims that failed in this very batch are not yet in the list and wait for a later commit.
    if (std::find(ok.begin(), ok.end(), 1) != ok.end()) RetryUnsavedClaims();
    for (size_t i = 0; i < batch.size(); ++i) {
        try {
            // Runs in queue order and after the commit, so of two records for one player in a
            // batch the later one ends up in the view. Each call has its own try: one that throws
            // does not cost the others their answers.
            batch[i].Finish(d, ok[i] != 0);
        } catch (const std::exception& e) {
            spdlog::error("storage: after {}: {}", batch[i].What, e.what());
        }
    }
}

// The queue is first in, first out, so once this task runs everything queued before it is done.
// Must not be called on the worker, for instance from a done callback: it would wait for a task
// that only the same thread can run.
void Storage::Flush() {
    std::promise<void> done;
    auto f = done.get_future();
    Post([&done](StorageBackend*) { done.set_value(); });
    f.wait();
}

void Storage::Close() {
    {
        std::lock_guard lk(m);
        // A second caller returns at once, without waiting for the first close to end.
        if (closing) return;
        closing = true;
    }
    std::promise<void> closed;
    auto f = closed.get_future();
    // Closing is itself a queued task: writes queued earlier commit first, and no statement can be
    // running when db is reset. Later jobs see null. As with Flush, calling this on the worker
    // would block it forever.
    Post(
        [this, &closed](StorageBackend* d) {
            if (d) {
                d->Close();
                db.reset();
            }
            closed.set_value();
        });
    f.wait();
}

// ---- the view ----

void Storage::LoadView(StorageBackend& d) {
    // Built aside: readers keep the old view until the new one is whole.
    std::vector<TopList> lists;
    for (size_t i = 0; i < RankLists; ++i) {
        lists.push_back(MakeList(i, options));
        lists[i].Assign(d.LoadRanking(i, lists[i].Capacity()));
    }
    auto lines = d.LoadChats(ChatHistoryKept);
    // Database reads are finished by now, so readers wait only for the swap. The chat lines have
    // to come newest first, because ViewAddChat relies on that order.
    std::unique_lock lk(viewMutex);
    rankLists = std::move(lists);
    chats.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

void Storage::ReloadRanking(StorageBackend& d, size_t list) {
    // Reads rankLists without the lock: after the constructor only the worker changes it, and this
    // runs on the worker. The lock is needed for the change alone.
    auto entries = d.LoadRanking(list, rankLists[list].Capacity());
    std::unique_lock lk(viewMutex);
    rankLists[list].Assign(std::move(entries));
}

// Offers the entry to each list. A list whose Update returns false cannot be brought up to date
// from the entry alone and is read again from the database.
void Storage::ViewPut(StorageBackend& d, const RankEntry& entry) {
    std::vector<size_t> stale;
    {
        std::unique_lock lk(viewMutex);
        for (size_t i = 0; i < rankLists.size(); ++i)
            if (!rankLists[i].Update(entry)) stale.push_back(i);
    }
    // Done after the lock is released, because ReloadRanking takes viewMutex itself and a
    // shared_mutex cannot be locked twice by one thread.
    for (size_t i : stale) ReloadRanking(d, i);
}

// Searches under a shared lock, since nothing changes yet; the lock must end before LoadView asks
// for the exclusive one. A player in none of the lists costs no database read.
void Storage::ViewForget(StorageBackend& d, const std::string& fbId) {
    bool listed = false;
    {
        std::shared_lock lk(viewMutex);
        for (const auto& list : rankLists)
            for (const auto& e : list.Entries()) listed = listed || e.FbId == fbId;
    }
    // Rare (a player's data deleted): the lists it was in are read again whole.
    if (listed) LoadView(d);
}

void Storage::ViewAddChat(ChatLine line) {
    std::unique_lock lk(viewMutex);
    // By id: lines of other nodes may arrive after newer ones of this node.
    auto at = std::find_if(chats.begin(), chats.end(), [&](const ChatLine& c) { return c.Id <= line.Id; });
    if (at != chats.end() && at->Id == line.Id) return;
    if (at == chats.end() && chats.size() >= static_cast<size_t>(ChatHistoryKept)) return;   // older than all kept
    chats.insert(at, std::move(line));
    if (chats.size() > static_cast<size_t>(ChatHistoryKept)) chats.pop_back();
}

// Runs on the worker. A change carries only a kind and a key, so the current row is read from the
// database; if a row changed twice, applying either notification gives the newest state.
void Storage::Apply(StorageBackend& d, const std::vector<StorageChange>& changes) {
    try {
        for (const auto& c : changes) {
            switch (c.What) {
            case StorageChange::Kind::Rank:
                if (auto entry = d.LoadRank(c.Key)) ViewPut(d, *entry);
                else ViewForget(d, c.Key);   // deleted there
                break;
            case StorageChange::Kind::Chat: {
                int64_t id = 0;
                try {
                    id = std::stoll(c.Key);
                } catch (const std::exception&) {
                    // Leaves the switch, not the loop: a key that is not a number, or too large
                    // for one, skips this change alone.
                    break;
                }
                if (auto line = d.LoadChat(id)) ViewAddChat(std::move(*line));
                break;
            }
            // The listener gets an empty hash when the id has no row any more.
            case StorageChange::Kind::Token:
                // No row: an operator released the id on another node.
                TellToken(c.Key, d.LoadTokenHash(c.Key).value_or(std::string()));
                break;
            case StorageChange::Kind::Everything:
                // Back after a loss; notifications may have been missed: start over from
                // what is stored.
                RetryUnsavedClaims();
                // The claims retried above are only queued and get saved after this task, so what
                // is loaded from here on does not contain them yet.
                LoadView(d);
                // Reports every stored hash, so a listener must cope with being told one it
                // already knows.
                for (const auto& [fbId, hash] : d.LoadTokenHashes()) TellToken(fbId, hash);
                break;
            }
        }
    } catch (const std::exception& e) {
        spdlog::warn("storage: cannot apply another node's change: {}", e.what());
    }
}

void Storage::SetTokenListener(TokenListener listener) {
    // TellToken calls the listener under the same mutex, so once this returns the former listener
    // is no longer running. For the same reason a listener must not call SetTokenListener.
    std::lock_guard lk(listenerMutex);
    tokenListener = std::move(listener);
}

void Storage::TellToken(const std::string& fbId, const std::string& sha256) {
    std::lock_guard lk(listenerMutex);
    if (tokenListener) tokenListener(fbId, sha256);
}

Json Storage::Ranking(int mode, int limit, bool verifiedOnly) const {
    Json list = Json::array();
    if (mode < 0 || mode >= static_cast<int>(RankModes) || limit <= 0) return list;
    // Challenge has no replays: its ranking stays the claimed one, every row unverified.
    const bool backedOnly = verifiedOnly && mode < 3;
    // Mode 1 reads list 1, or VerifiedListIndex + 1 when only backed totals count; mode 3 reads
    // list 3 either way. A limit larger than the list returns what the list holds.
    const size_t index = backedOnly ? VerifiedListIndex + static_cast<size_t>(mode) : static_cast<size_t>(mode);
    std::shared_lock lk(viewMutex);
    for (const auto& e : rankLists[index].Entries()) {
        if (list.size() >= static_cast<size_t>(limit)) break;
        list.push_back(e.Row(mode, backedOnly));
    }
    return list;
}

Json Storage::TopScore(int mode, bool verifiedOnly) const {
    if (mode < 0 || mode > 2) return nullptr;
    const size_t index = (verifiedOnly ? VerifiedScoreIndex : ScoreListIndex) + static_cast<size_t>(mode);
    std::shared_lock lk(viewMutex);
    const auto& top = rankLists[index].Entries();
    if (top.empty()) return nullptr;
    // The row is built while the lock is held, because top refers into a list that the worker may
    // replace right afterwards.
    Json row = top.front().Row(mode, verifiedOnly);
    return row;
}

Json Storage::ChallengeList(const std::string& askerFbId, int limit) const {
    Json list = Json::array();
    std::shared_lock lk(viewMutex);
    for (const auto& e : rankLists[ChallengeListIndex].Entries()) {
        // A negative limit would turn into a huge size_t, so it is raised to 0 first and gives an
        // empty list.
        if (list.size() >= static_cast<size_t>(std::max(limit, 0))) break;
        if (e.FbId != askerFbId) list.push_back(e.Record);
    }
    return list;
}

Json Storage::Chats(int limit) const {
    Json list = Json::array();
    std::shared_lock lk(viewMutex);
    for (const auto& c : chats) {
        if (list.size() >= static_cast<size_t>(std::max(limit, 0))) break;
        list.push_back(c.Message);
    }
    return list;
}

// ---- writes ----

bool Storage::PutRank(Json record, std::function<void(bool)> done) {
    // Shared between the two steps: Apply fills in the time and the verified totals, and Finish
    // builds the view entry from them.
    auto entry = std::make_shared<RankEntry>();
    entry->Record = std::move(record);
    return PostWrite({"put rank",
                      [entry](StorageBackend& d) {
                          // Taken once and used for both the stored row and the view, so ties are
                          // broken by the same time in each. If the write runs again, it gets a
                          // new time.
                          entry->UpdatedAt = NowMs();
                          d.PutRank(entry->Record, entry->UpdatedAt);
                          // Read in the same transaction as the put. A record without a string
                          // FbId throws here, which fails the write and rolls it back.
                          entry->Verified = d.LoadVerified(entry->Record.at("FbId").get<std::string>());
                      },
                      [this, entry, done = std::move(done)](StorageBackend* d, bool ok) {
                          if (ok && d) {
                              try {
                                  RankEntry put = RankEntry::From(std::move(entry->Record), entry->UpdatedAt);
                                  put.Verified = entry->Verified;
                                  ViewPut(*d, put);
                              } catch (const std::exception& e) {
                                  // The record is committed by now, so done still hears ok=true; a
                                  // failure here concerns the view alone.
                                  spdlog::error("storage: view after put rank: {}", e.what());
                              }
                          }
                          if (done) done(ok);
                      }});
}

bool Storage::PutReplay(KeptReplay replay, std::function<void(bool ok, bool added)> done) {
    struct Put {
        KeptReplay R;
        bool Added = false;
    };
    auto put = std::make_shared<Put>(Put{std::move(replay)});
    return PostWrite({"put replay",
                      [this, put](StorageBackend& d) { put->Added = d.AddReplay(put->R, NowMs(), options.Replays); },
                      [this, put, done = std::move(done)](StorageBackend* d, bool ok) {
                          // Only a newly added level win leads to a view update; a replay kept
                          // already or of another kind skips the extra read.
                          if (ok && d && put->Added && put->R.What == KeptReplay::Kind::LevelWin) {
                              try {
                                  // The player's row (when it has one) with its new totals.
                                  if (auto entry = d->LoadRank(put->R.FbId)) ViewPut(*d, *entry);
                              } catch (const std::exception& e) {
                                  spdlog::error("storage: view after put replay: {}", e.what());
                              }
                          }
                          if (done) done(ok, put->Added);
                      }});
}

void Storage::DeletePlayer(std::string fbId, std::function<void(bool)> done) {
    PostWrite({"delete player",
               [fbId](StorageBackend& d) { d.DeletePlayer(fbId); },
               [this, fbId, done = std::move(done)](StorageBackend* d, bool ok) {
                   // Dropped whether or not the delete succeeded: a claim still waiting here would
                   // be saved later and give the deleted player a token again.
                   std::erase_if(unsavedClaims, [&](const auto& c) { return c.first == fbId; });
                   if (ok && d) {
                       try {
                           ViewForget(*d, fbId);
                       } catch (const std::exception& e) {
                           spdlog::error("storage: view after delete player: {}", e.what());
                       }
                   }
                   if (done) done(ok);
               }},
              false);   // never refused
}

bool Storage::AddChat(Json message, std::function<void(bool)> done) {
    // The id is 0 until Apply gets the real one from the database. The view sorts by that id, so
    // the line can enter it only after the commit.
    auto line = std::make_shared<ChatLine>(ChatLine{0, std::move(message)});
    return PostWrite({"add chat",
                      [line](StorageBackend& d) { line->Id = d.AddChat(line->Message.dump(), NowMs(), ChatHistoryKept); },
                      [this, line, done = std::move(done)](StorageBackend*, bool ok) {
                          if (ok) ViewAddChat(std::move(*line));
                          if (done) done(ok);
                      }});
}

bool Storage::AddInvite(std::string oneId, std::string content, std::function<void(bool)> done) {
    auto queued = std::make_shared<bool>(false);
    return PostWrite({"add invite",
                      [queued, oneId = std::move(oneId), content = std::move(content)](StorageBackend& d) {
                          *queued = d.AddInvite(oneId, content, NowMs());
                      },
                      [queued, done = std::move(done)](StorageBackend*, bool ok) {
                          // False covers both a failed write and an invitation that was not
                          // queued; the caller cannot tell them apart.
                          if (done) done(ok && *queued);
                      }});
}

// Claims an id for a token hash. A claim that fails while the database is open is kept for
// RetryUnsavedClaims, up to MaxUnsavedClaims; once the database is closed nothing is kept, as no
// later commit could trigger a retry.
void Storage::SaveTokenHash(std::string fbId, std::string sha256, std::function<void(bool)> done) {
    struct Claim {
        std::string FbId, Sha256, Held;
    };
    auto claim = std::make_shared<Claim>(Claim{std::move(fbId), std::move(sha256), {}});
    PostWrite({"save player token",
               [claim](StorageBackend& d) {
                   // The first claim stays: a later one for the same id changes nothing.
                   claim->Held = d.SaveTokenHash(claim->FbId, claim->Sha256, NowMs());
               },
               [this, claim, done = std::move(done)](StorageBackend* d, bool ok) {
                   // If the id already holds hash A and this claim brings B, Held is A and the
                   // listener is told A.
                   if (ok && claim->Held != claim->Sha256) TellToken(claim->FbId, claim->Held);
                   // The player holds the token already: keep the claim for when the
                   // database is back, so that no other claim takes the id meanwhile.
                   if (!ok && d && unsavedClaims.size() < MaxUnsavedClaims)
                       unsavedClaims.emplace_back(claim->FbId, claim->Sha256);
                   // ok means that the write was committed, not that this claim won: a beaten
                   // claim also answers true, and the listener call before it carries the hash
                   // that holds.
                   if (done) done(ok);
               }},
              false);   // never refused
}

// Does not call TellToken, so the caller has to drop the hash it knows on this node itself.
void Storage::ForgetTokenHash(std::string fbId) {
    PostWrite({"release player token",
               [fbId](StorageBackend& d) { d.ForgetTokenHash(fbId); },
               [this, fbId](StorageBackend*, bool) {
                   // A claim still waiting for the database is released too.
                   std::erase_if(unsavedClaims, [&](const auto& c) { return c.first == fbId; });
               }},
              false);   // never refused
}

void Storage::RetryUnsavedClaims() {
    if (unsavedClaims.empty()) return;
    spdlog::info("storage: saving {} player token claims made while the database was away", unsavedClaims.size());
    // Takes the list over before queueing, so the next commit does not queue the same claims
    // twice; one that fails again returns through Finish. No callback is passed, because the first
    // attempt has already answered its caller.
    auto claims = std::move(unsavedClaims);
    unsavedClaims.clear();
    for (auto& [fbId, sha256] : claims) SaveTokenHash(std::move(fbId), std::move(sha256));
}

// Goes through the queue as a plain task, so invitations queued before it are committed by then. A
// failed read gives an empty list, just like having nothing pending. done is called unchecked and
// must be set.
void Storage::PendingInvites(int limit, std::function<void(std::vector<OutboxItem>)> done) {
    Post(
        [limit, done = std::move(done)](StorageBackend* d) {
            std::vector<OutboxItem> items;
            if (d) {
                try {
                    items = d->ClaimInvites(limit, NowMs());
                } catch (const std::exception& e) {
                    spdlog::error("storage: pending invites failed: {}", e.what());
                }
            }
            done(std::move(items));
        });
}

// A failure is only logged and the caller does not learn of it; after the close the call has no
// effect.
void Storage::MarkInvite(int64_t id, bool delivered) {
    Post(
        [id, delivered](StorageBackend* d) {
            if (!d) return;
            try {
                d->MarkInvite(id, delivered, NowMs());
            } catch (const std::exception& e) {
                spdlog::error("storage: mark invite failed: {}", e.what());
            }
        });
}

} // namespace capsa::server
