#include "playerdata/VeskSave.h"

#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"

#include <ctime>

namespace Player {
namespace {

using Engine::Log;
using Engine::PlayerPrefs;

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Copies text the game cannot use to a fresh key; an older copy is never replaced.
std::optional<std::string> KeepAside(const std::string& text, const std::string& why) {
    const std::string base = std::string(VeskSave::Key) + VeskSave::KeptAsideSuffix + UtcStamp();
    for (int n = 0; n < 1000; ++n) {
        std::string key = n == 0 ? base : base + "-" + std::to_string(n);
        if (PlayerPrefs::HasKey(key)) continue;
        if (!PlayerPrefs::Current().SetString(key, text)) break;
        Log::Warning("Saved document " + why + "; kept as \"" + key + "\"");
        return key;
    }
    Log::Error("Saved document " + why + " and could not be kept aside");
    return std::nullopt;
}

// Step 4 of loading: a root without a player record gets fresh ones; nothing is written.
void AttachFreshRecords(VeskConfig& root) {
    root.playerData = PlayerData{};
    root.achievementData = AchievementData{};
}

}  // namespace

void VeskSave::LoadVeskConfig() {
    lastKeptAside.reset();
    const std::string text = PlayerPrefs::GetString(Key);
    VeskConfig root;
    bool rewrite = false;
    if (!text.empty()) {
        auto parsed = JsonUtils::ParserDataFromJsonString<VeskConfig>(text);
        if (!parsed.ok()) {
            lastKeptAside = KeepAside(text, "cannot be read (" + parsed.error() + "), starting without it");
        } else {
            // The members that kept their defaults would be gone at the next save: keep the
            // text as it was, too.
            if (!parsed.warnings().empty())
                lastKeptAside = KeepAside(text, "has " + std::to_string(parsed.warnings().size()) +
                                                    " members of the wrong type, which keep their defaults");
            root = std::move(parsed).value();
            // With the original safe under its own key, store the readable form at once so
            // that later starts do not keep another copy each.
            rewrite = lastKeptAside.has_value();
        }
    }
    if (!root.playerData) AttachFreshRecords(root);
    veskConfig = std::move(root);
    if (rewrite) SaveVeskConfig();
}

void VeskSave::Init() {
    if (!veskConfig || !veskConfig->playerData) {
        Log::Error("VeskSave.Init before the document was loaded; nothing changed");
        return;
    }
    PlayerData& player = *veskConfig->playerData;
    player.ModeEasy.Level = 1;
    player.ModeNormal.Level = 1;
    player.ModeHard.Level = 1;
    player.ModeChallenge.Coin = 0;
    player.IsChallenge = true;
    player.Skins.push_back(0);
    SaveVeskConfig();
}

void VeskSave::SaveVeskConfig() {
    if (!veskConfig) {
        Log::Error("VeskSave.SaveVeskConfig before the document was loaded; nothing written");
        return;
    }
    const std::string text = JsonUtils::ExportDataString(*veskConfig);
    if (text.empty()) {
        Log::Error("VeskSave: the document cannot be written as JSON; the stored one is kept");
        return;
    }
    // One statement, committed and synced before it returns (the store logs a failure).
    PlayerPrefs::Current().SetString(Key, text);
}

void VeskSave::SetFirst() {
    if (!veskConfig) {
        Log::Error("VeskSave.SetFirst before the document was loaded; nothing changed");
        return;
    }
    veskConfig->isFirst = true;
    SaveVeskConfig();
}

void VeskSave::SetSkinActive(int32_t id) {
    if (!veskConfig) {
        Log::Error("VeskSave.SetSkinActive before the document was loaded; nothing changed");
        return;
    }
    veskConfig->skinActive = id;
    SaveVeskConfig();
}

void VeskSave::SetTutorial() {
    if (!veskConfig) {
        Log::Error("VeskSave.SetTutorial before the document was loaded; nothing changed");
        return;
    }
    veskConfig->isTutorial = true;
    SaveVeskConfig();
}

bool VeskSave::RunFirstStart(const std::function<void()>& switchSoundOn) {
    if (!veskConfig) {
        Log::Error("VeskSave.RunFirstStart before the document was loaded");
        return false;
    }
    if (veskConfig->isFirst) return false;
    Init();
    if (switchSoundOn) switchSoundOn();
    SetFirst();
    return true;
}

}  // namespace Player
