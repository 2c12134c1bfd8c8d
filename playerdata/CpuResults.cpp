/*
 * Reads and books wins and losses against the computer rival, one score per strength, inside the
 * saved document. Both methods work on a copy of the record and let ScoreIn pick the score, so a
 * bad strength is found before the document is touched.
 */
#include "playerdata/CpuResults.h"

#include "engine/core/Log.h"
#include "playerdata/VeskSave.h"

#include <algorithm>
#include <limits>
#include <string>

namespace Player {
namespace {

// The pointer leads into the caller's record and lives only as long as that does.
CpuScore* ScoreIn(CpuRecord& record, int strength) {
    switch (strength) {
        case 0: return &record.Beginner;
        case 1: return &record.Casual;
        case 2: return &record.Skilled;
        case 3: return &record.Expert;
        default: return nullptr;
    }
}

int32_t Sane(int32_t n) { return std::max(0, n); }

// The largest value stays put, and a negative count is treated as 0 first, so -7 becomes 1.
int32_t PlusOne(int32_t n) { return n == std::numeric_limits<int32_t>::max() ? n : Sane(n) + 1; }

}  // namespace

CpuScore CpuResults::Of(int strength) {
    auto& root = VeskSave::veskConfig();
    if (!root || !root->vsCpu) return {};
    CpuRecord record = *root->vsCpu;
    const CpuScore* score = ScoreIn(record, strength);
    if (!score) return {};
    return {Sane(score->Win), Sane(score->Lose)};
}

bool CpuResults::Book(int strength, bool won) {
    auto& root = VeskSave::veskConfig();
    if (!root) {
        Engine::Log::Error("CpuResults.Book before the document was loaded; nothing changed");
        return false;
    }
    CpuRecord record = root->vsCpu.value_or(CpuRecord{});
    CpuScore* score = ScoreIn(record, strength);
    if (!score) {
        Engine::Log::Error("CpuResults.Book: no strength " + std::to_string(strength) + "; nothing changed");
        return false;
    }
    // A damaged count starts again from 0 rather than carry a negative on.
    score->Win = won ? PlusOne(score->Win) : Sane(score->Win);
    score->Lose = won ? Sane(score->Lose) : PlusOne(score->Lose);
    // Kept as an optional, so undoing a first booking leaves the record absent again instead of
    // zeroed.
    const std::optional<CpuRecord> before = root->vsCpu;
    root->vsCpu = record;
    if (VeskSave::SaveVeskConfig()) return true;
    root->vsCpu = before;  // what the game shows is what is stored
    Engine::Log::Error("CpuResults.Book: the race was not saved and is undone");
    return false;
}

}  // namespace Player
