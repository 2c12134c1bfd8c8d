// The 31 achievements and the one entry point that counts progress towards them. Progress is
// kept in the saved document: a report adds to the achievement's record (made on its first
// report), which is marked ended once its count reaches the target. The coin reward is not
// paid: coins are earned online only.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Event.h"
#include "playerdata/SaveRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Player {

struct AchievementConfig {
    std::string Key;
    std::string Description;  // shown to the player, in Vietnamese
    int32_t Value = 0;        // target count
    int32_t Coin = 0;         // reward
};

class AchievementManager {
public:
    // The definitions, in their fixed order.
    static const std::vector<AchievementConfig>& AchievementList();
    static const AchievementConfig* GetAchievementConfig(std::string_view key);

    // value more units for key, then the document is written. A report of 0 changes nothing;
    // negative reports and unknown keys are refused with a warning.
    static void UpdateAchievement(std::string_view key, int32_t value);

    // The saved progress; null before the document is loaded or before any progress.
    static const AchievementData* GetAchievementData();
    static const AchievementSave* GetAchievementSave(std::string_view key);

    // The game's reporting events; each writes the document once.
    // A single-play level won in Easy (0), Normal (1) or Hard (2): 1 to its seven milestones.
    // False when the count could not be saved.
    static bool ReportLevelWon(int32_t difficulty);
    template <class E>
        requires std::is_enum_v<E>
    static bool ReportLevelWon(E difficulty) { return ReportLevelWon(static_cast<int32_t>(difficulty)); }
    static void ReportSkinBought();
    // stars: 1, 2 or 3 by the room's mode, 0 without a valid room.
    static void ReportOnlineWin(int32_t stars);
    static void ReportOnlineLoss();

    // The keys one event reports to, in report order.
    static std::vector<std::string> LevelWonKeys(int32_t difficulty);

    // Raised for every report (key, units), in report order, after the units were counted; the
    // running App's event, so its subscribers go with the run.
    using ReportEvent = Engine::Event<const std::string&, int32_t>;
    static ReportEvent& OnReport() { return Engine::RunStateOf<ReportEvent>(); }
};

}  // namespace Player
