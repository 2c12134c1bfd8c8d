/*
 * Stored rank records become entries with a flat array of integer keys, and bounded sorted lists
 * of such entries are kept current in memory. An entry's keys and its replay-backed totals share
 * one layout, three slots a difficulty, which the backing check and the row builder index the same
 * way. When a list can't work out its last place, it reports that instead of guessing, and the
 * caller has to refill it.
 */
#include "server/storage/RankView.h"

#include <algorithm>

namespace capsa::server {

int RecordField(const Json& rec, const char* mode, const char* field) {
    auto it = rec.find(mode);
    if (it == rec.end() || !it->is_object()) return 0;
    auto f = it->find(field);
    // A fraction, a numeric string or a boolean also counts as 0, so a malformed record still
    // yields usable keys.
    return f != it->end() && f->is_number_integer() ? f->get<int>() : 0;
}

RankEntry RankEntry::From(Json record, int64_t updatedAt) {
    RankEntry e;
    size_t k = 0;
    // Difficulty m starts at slot 3 * m, so Hard's score lands in slot 8 and the challenge keys
    // fill 9 to 11.
    for (const char* mode : {"ModeEasy", "ModeNormal", "ModeHard"})
        for (const char* f : {"Level", "Time", "Score"}) e.Keys[k++] = RecordField(record, mode, f);
    for (const char* f : {"Win", "Lose", "Star"}) e.Keys[k++] = RecordField(record, "ModeChallenge", f);
    auto id = record.find("FbId");
    if (id != record.end() && id->is_string()) e.FbId = id->get<std::string>();
    auto ch = record.find("IsChallenge");
    e.IsChallenge = ch != record.end() && ch->is_boolean() && ch->get<bool>();
    auto one = record.find("OneId");
    e.Reachable = one != record.end() && one->is_string() && !one->get_ref<const std::string&>().empty();
    e.UpdatedAt = updatedAt;
    // Moved last, since the lookups above still read from it.
    e.Record = std::move(record);
    return e;
}

namespace {
constexpr const char* ModeNames[3] = {"ModeEasy", "ModeNormal", "ModeHard"};
}

bool RankEntry::Backed(int mode) const {
    if (mode < 0 || mode > 2) return false;   // Challenge has no replays
    const size_t at = 3 * static_cast<size_t>(mode);
    const int level = Verified[at], time = Verified[at + 1], score = Verified[at + 2];
    // The game counts a win's time in whole seconds, the replay in steps: a second a level.
    const int64_t slack = level - 1;
    // With verified level 5 and time 100 the slack is 4: a recorded time of 96 is backed, 95 is
    // not.
    return level > 1 && Keys[at] <= level && Keys[at + 2] <= score && int64_t{Keys[at + 1]} + slack >= time;
}

Json RankEntry::Row(int mode, bool verifiedOnly) const {
    Json row = Record;
    if (verifiedOnly && mode >= 0 && mode <= 2) {
        const size_t at = 3 * static_cast<size_t>(mode);
        Json& m = row[ModeNames[mode]];
        m = Json::object();
        m["Level"] = Verified[at];
        m["Time"] = Verified[at + 1];
        m["Score"] = Verified[at + 2];
        row["Verified"] = true;
    } else {
        row["Verified"] = Backed(mode);
    }
    return row;
}

bool TopList::Update(const RankEntry& entry) {
    // Taken before the erase below, which would make a full list look complete.
    const bool wasFull = list.size() >= capacity;
    auto old = std::find_if(list.begin(), list.end(), [&](const RankEntry& e) { return e.FbId == entry.FbId; });
    const bool wasIn = old != list.end();
    if (wasIn) list.erase(old);
    const bool listed = !keep || keep(entry);
    // Known: every entry of the order, when the list was not full; else the first ones.
    const bool complete = !wasFull;
    if (listed) {
        auto at = std::upper_bound(list.begin(), list.end(), entry, before);
        // At the end of a list that was full, unlisted entries may rank ahead of this one, so it
        // can't be placed there.
        if (at != list.end() || complete) {
            list.insert(at, entry);
            if (list.size() > capacity) list.pop_back();
            return true;
        }
    }
    // Not placed: fine unless a place was freed that an unknown entry should fill.
    return !(wasIn && wasFull);
}

} // namespace capsa::server
