// In-memory answers to the read-only storage requests (rankings, top players, top score,
// challenge list, chat history), kept current by the storage worker after each commit
// so that a read is a copy under a shared lock instead of a query.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace capsa::server {

using Json = nlohmann::ordered_json;

// An integer field of one mode's record ("ModeEasy", "Level"); 0 when missing.
int RecordField(const Json& record, const char* mode, const char* field);

// One stored rank record with the keys every order needs.
struct RankEntry {
    Json Record;
    std::string FbId;
    int64_t UpdatedAt = 0;
    std::array<int, 12> Keys{};   // level, time, score of Easy/Normal/Hard; win, lose, star
    bool IsChallenge = false;
    bool Reachable = false;       // has a push id
    std::array<int, 9> Verified{};   // level, time, score of Easy/Normal/Hard as replays back them

    // The row of a ranking of difficulty `mode`: the record with "Verified" (its totals of that
    // difficulty are backed by replays); with `verifiedOnly` the mode's totals are the backed ones.
    Json Row(int mode, bool verifiedOnly) const;
    bool Backed(int mode) const;

    static RankEntry From(Json record, int64_t updatedAt);
};

// The first `Capacity` entries of one order; an entry the order leaves out (filter) is
// never listed.
class TopList {
public:
    using Before = std::function<bool(const RankEntry&, const RankEntry&)>;
    using Keep = std::function<bool(const RankEntry&)>;
    TopList(size_t capacity, Before before, Keep keep = {})
        : capacity(capacity), before(std::move(before)), keep(std::move(keep)) {}

    // The record of `entry.FbId` became `entry`. False when the list can no longer tell
    // its last place (an entry in it got worse): the caller reloads it from the database.
    bool Update(const RankEntry& entry);
    void Assign(std::vector<RankEntry> entries) { list = std::move(entries); }
    const std::vector<RankEntry>& Entries() const { return list; }
    size_t Capacity() const { return capacity; }

private:
    size_t capacity;
    Before before;
    Keep keep;
    std::vector<RankEntry> list;
};

} // namespace capsa::server
