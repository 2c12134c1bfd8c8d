/*
 * Counts progress towards a fixed list of achievements inside the saved document. Each reporting
 * method turns a game event into key and unit pairs and hands them to Report, which lets Count
 * change the records in memory and then writes the document once. If that write fails, the
 * progress held before the event is put back, so an event is stored whole or not at all. The
 * lookups return pointers into the static list or into the document itself.
 */
#include "playerdata/AchievementManager.h"

#include "engine/core/Log.h"
#include "playerdata/VeskSave.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace Player {
namespace {

using Engine::Log;

// Each row is key, description, target and coins. The level rows go in threes, easy, normal and
// hard for one target, and LevelWonKeys computes its ids from that pattern, so a row put in
// between would send wins to the wrong milestone. Saved records are matched by key, so a renamed
// key no longer finds its old progress.
std::vector<AchievementConfig> BuildList() {
    return {
        {"ac_level_0", "Đạt đến level 10 trong easy", 10, 5},
        {"ac_level_1", "Đạt đến level 10 trong normal", 10, 5},
        {"ac_level_2", "Đạt đến level 10 trong hard", 10, 5},
        {"ac_level_3", "Đạt đến level 30 trong easy", 30, 5},
        {"ac_level_4", "Đạt đến level 30 trong normal", 30, 5},
        {"ac_level_5", "Đạt đến level 30 trong hard", 30, 5},
        {"ac_level_6", "Đạt đến level 50 trong easy", 50, 5},
        {"ac_level_7", "Đạt đến level 50 trong normal", 50, 5},
        {"ac_level_8", "Đạt đến level 50 trong hard", 50, 5},
        {"ac_level_9", "Đạt đến level 80 trong easy", 80, 5},
        {"ac_level_10", "Đạt đến level 80 trong normal", 80, 5},
        {"ac_level_11", "Đạt đến level 80 trong hard", 80, 5},
        {"ac_level_12", "Đạt đến level 100 trong easy", 100, 5},
        {"ac_level_13", "Đạt đến level 100 trong normal", 100, 5},
        {"ac_level_14", "Đạt đến level 100 trong hard", 100, 5},
        {"ac_level_15", "Đạt đến level 120 trong easy", 120, 5},
        {"ac_level_16", "Đạt đến level 120 trong normal", 120, 5},
        {"ac_level_17", "Đạt đến level 120 trong hard", 120, 5},
        {"ac_level_18", "Đạt đến level 130 trong easy", 130, 5},
        {"ac_level_19", "Đạt đến level 130 trong normal", 130, 5},
        {"ac_level_20", "Đạt đến level 130 trong hard", 130, 5},
        {"ac_shop_0", "Mua 1 skin bất kì trong shop", 1, 5},
        {"ac_online_0", "Chơi 1 trận trong chế độ online", 1, 5},
        {"ac_online_1", "Chơi 50 trận trong chế độ online", 50, 5},
        {"ac_online_2", "Chơi 500 trận trong chế độ online", 500, 5},
        {"ac_online_3", "Đạt được tổng 20 sao trong online mode", 20, 5},
        {"ac_online_4", "Đạt được tổng 200 sao trong online mode", 200, 5},
        {"ac_online_5", "Đạt được tổng 1000 sao trong online mode", 1000, 5},
        {"ac_online_6", "Chiến thắng 10 trận trong online mode", 10, 5},
        {"ac_online_7", "Chiến thắng 100 trận trong online mode", 100, 5},
        {"ac_online_8", "Chiến thắng 1000 trận trong online mode", 1000, 5},
    };
}

// Adds without writing; returns whether the document changed.
bool Count(const std::string& key, int32_t value) {
    const AchievementConfig* config = AchievementManager::GetAchievementConfig(key);
    if (!config) {
        // The key is cut to 80 characters because an unknown one can have any length.
        Log::Warning("Achievement \"" + key.substr(0, 80) + "\" does not exist; report ignored");
        return false;
    }
    if (value < 0) {
        Log::Warning("Achievement \"" + key + "\": negative report " + std::to_string(value) + " ignored");
        return false;
    }
    // Leaves before a record is made, so a report of 0 does not add an empty entry to the
    // document.
    if (value == 0) return false;
    // Dereferenced unchecked: Report has already made sure that the document is loaded.
    auto& root = *VeskSave::veskConfig();
    if (!root.achievementData) root.achievementData = AchievementData{};
    auto& list = root.achievementData->AchievementList;
    auto it = std::find_if(list.begin(), list.end(), [&](const AchievementSave& s) { return s.Key == key; });
    // The iterator is taken from insert because growing the vector may move its elements and
    // invalidate older iterators.
    if (it == list.end()) it = list.insert(list.end(), AchievementSave{.Key = key});
    // Added in 64 bits so the sum cannot overflow, then capped: 2147483647 plus 1 stays
    // 2147483647.
    const int64_t sum = static_cast<int64_t>(it->Value) + value;
    it->Value = static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
    // Set on reaching the target and not cleared here; counting goes on past it. For
    // "ac_online_1", 49 plus 1 gives 50, which meets the target of 50.
    if (it->Value >= config->Value) it->IsEnd = true;
    return true;
}

// One event: every report counted, then one write.
bool Report(std::initializer_list<std::pair<std::string, int32_t>> reports) {
    if (!VeskSave::veskConfig()) {
        Log::Error("Achievement report before the document was loaded; nothing counted");
        return false;
    }
    // A copy of the whole optional, taken before the first count. Restoring it also removes
    // records, or the achievement data itself, that this event created.
    const auto before = VeskSave::veskConfig()->achievementData;
    bool changed = false;
    for (const auto& [key, value] : reports) {
        // The compound assignment does not short-circuit, so later keys are still counted once one
        // has changed.
        changed |= Count(key, value);
        // Raised before the write and also for reports that Count refused, so a subscriber cannot
        // take the event as proof that progress was stored.
        AchievementManager::OnReport().Raise(key, value);
    }
    // An event that changed nothing succeeds without a write.
    if (!changed || VeskSave::SaveVeskConfig()) return true;
    VeskSave::veskConfig()->achievementData = before;  // not saved, so not counted
    Log::Error("Achievement progress was not saved and is not counted");
    return false;
}

}  // namespace

const std::vector<AchievementConfig>& AchievementManager::AchievementList() {
    // Built on first use and constant afterwards, so pointers from GetAchievementConfig stay valid
    // while the program runs.
    static const std::vector<AchievementConfig> list = BuildList();
    return list;
}

const AchievementConfig* AchievementManager::GetAchievementConfig(std::string_view key) {
    const auto& list = AchievementList();
    auto it = std::find_if(list.begin(), list.end(), [&](const AchievementConfig& c) { return c.Key == key; });
    return it == list.end() ? nullptr : &*it;
}

void AchievementManager::UpdateAchievement(std::string_view key, int32_t value) {
    Report({{std::string(key), value}});
}

const AchievementData* AchievementManager::GetAchievementData() {
    auto& root = VeskSave::veskConfig();
    return root && root->achievementData ? &*root->achievementData : nullptr;
}

// The result points into the document's vector. A later report may add a record and move the
// elements, or a failed write may replace them, so look it up again rather than keep it.
const AchievementSave* AchievementManager::GetAchievementSave(std::string_view key) {
    const AchievementData* data = GetAchievementData();
    if (!data) return nullptr;
    auto it = std::find_if(data->AchievementList.begin(), data->AchievementList.end(),
                           [&](const AchievementSave& s) { return s.Key == key; });
    return it == data->AchievementList.end() ? nullptr : &*it;
}

// Difficulty 1 gives ac_level_1, ac_level_4, ac_level_7 and so on up to ac_level_19. A difficulty
// outside 0 to 2, such as Challenge (3), has no level rows and gives an empty list.
std::vector<std::string> AchievementManager::LevelWonKeys(int32_t difficulty) {
    if (difficulty < 0 || difficulty > 2) return {};
    std::vector<std::string> keys;
    // Milestones 10, 30, 50, 80, 100, 120, 130: three ids apart, one per difficulty.
    for (int step = 0; step < 7; ++step) keys.push_back("ac_level_" + std::to_string(difficulty + 3 * step));
    return keys;
}

bool AchievementManager::ReportLevelWon(int32_t difficulty) {
    const auto keys = LevelWonKeys(difficulty);
    // This also guards the fixed indices below: a list that is not empty holds exactly seven keys.
    if (keys.empty()) {
        Log::Warning("Achievements: no level milestones for difficulty " + std::to_string(difficulty));
        return false;
    }
    // Each win adds one unit to all seven milestones, so they count wins reported, not the number
    // of the level played. The tenth win ends the first milestone and leaves the second at 10 of
    // 30.
    return Report({{keys[0], 1}, {keys[1], 1}, {keys[2], 1}, {keys[3], 1}, {keys[4], 1}, {keys[5], 1}, {keys[6], 1}});
}

void AchievementManager::ReportSkinBought() { Report({{"ac_shop_0", 1}}); }

// The win also counts as a match played. With 0 stars the three star totals stay as they are while
// the other six keys still count; with 3 stars, a total of 18 becomes 21 and ends "ac_online_3".
void AchievementManager::ReportOnlineWin(int32_t stars) {
    Report({{"ac_online_0", 1},
            {"ac_online_1", 1},
            {"ac_online_2", 1},
            {"ac_online_3", stars},
            {"ac_online_4", stars},
            {"ac_online_5", stars},
            {"ac_online_6", 1},
            {"ac_online_7", 1},
            {"ac_online_8", 1}});
}

// A loss moves only the matches played, not the star or win totals.
void AchievementManager::ReportOnlineLoss() { Report({{"ac_online_0", 1}, {"ac_online_1", 1}, {"ac_online_2", 1}}); }

}  // namespace Player
