#include "playerdata/VeskSave.h"

#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"

namespace Player {
namespace {

using Engine::Log;
using Engine::PlayerPrefs;

// Copies the stored value the game cannot use to a fresh key, as it is stored; an older copy is
// never replaced.
std::optional<std::string> KeepAside(const std::string& why) {
    const std::string base = std::string(VeskSave::Key) + VeskSave::KeptAsideSuffix + Engine::UtcStamp();
    for (int n = 0; n < 1000; ++n) {
        std::string key = n == 0 ? base : base + "-" + std::to_string(n);
        if (PlayerPrefs::HasKey(key)) continue;
        if (!PlayerPrefs::Current().CopyKey(VeskSave::Key, key)) break;
        Log::Warning("Saved document " + why + "; kept as \"" + key + "\"");
        return key;
    }
    Log::Error("Saved document " + why + " and could not be kept aside: this run plays on a fresh document "
               "in memory only and leaves the stored one as it is");
    return std::nullopt;
}

// Step 4 of loading: a root without a player record gets fresh ones; nothing is written.
void AttachFreshRecords(VeskConfig& root) {
    root.playerData = PlayerData{};
    root.achievementData = AchievementData{};
}

}  // namespace

void VeskSave::LoadVeskConfig() {
    run().LastKeptAside.reset();
    run().MemoryOnly = false;
    VeskConfig root;
    bool rewrite = false;
    // A value of another kind (bytes, a number) is as unreadable as broken text.
    const std::optional<std::string> kind = PlayerPrefs::Current().KindOf(Key);
    if (kind && *kind != "string") {
        run().LastKeptAside = KeepAside("is stored as " + *kind + ", not text, starting without it");
        run().MemoryOnly = !run().LastKeptAside;
    } else if (const std::string text = PlayerPrefs::GetString(Key); !text.empty()) {
        auto parsed = JsonUtils::ParserDataFromJsonString<VeskConfig>(text);
        if (!parsed.ok()) {
            run().LastKeptAside = KeepAside("cannot be read (" + parsed.error() + "), starting without it");
            run().MemoryOnly = !run().LastKeptAside;
        } else {
            // The members that kept their defaults would be gone at the next save: keep the
            // text as it was, too.
            if (!parsed.warnings().empty()) {
                run().LastKeptAside = KeepAside("has " + std::to_string(parsed.warnings().size()) +
                                          " members of the wrong type, which keep their defaults");
                run().MemoryOnly = !run().LastKeptAside;
            }
            root = std::move(parsed).value();
            // With the original safe under its own key, store the readable form at once so
            // that later starts do not keep another copy each.
            rewrite = run().LastKeptAside.has_value();
        }
    }
    if (!root.playerData) AttachFreshRecords(root);
    veskConfig() = std::move(root);
    if (rewrite) SaveVeskConfig();
}

bool VeskSave::Init() {
    if (!veskConfig() || !veskConfig()->playerData) {
        Log::Error("VeskSave.Init before the document was loaded; nothing changed");
        return false;
    }
    PlayerData& player = *veskConfig()->playerData;
    player.ModeEasy.Level = 1;
    player.ModeNormal.Level = 1;
    player.ModeHard.Level = 1;
    player.ModeChallenge.Coin = 0;
    player.IsChallenge = true;
    player.Skins.push_back(0);
    return SaveVeskConfig();
}

bool VeskSave::SaveVeskConfig() {
    if (!veskConfig()) {
        Log::Error("VeskSave.SaveVeskConfig before the document was loaded; nothing written");
        return false;
    }
    if (run().OpenWrites > 0) {
        run().WriteDue = true;  // written whole when the outermost OneWrite commits
        return true;
    }
    if (run().MemoryOnly) return true;  // the stored text stays as it was found; loading said so
    const std::string text = JsonUtils::ExportDataString(*veskConfig());
    if (text.empty()) {
        Log::Error("VeskSave: the document cannot be written as JSON; the stored one is kept");
        return false;
    }
    // One statement, committed and synced before it returns (the store logs a failure).
    return PlayerPrefs::SetString(Key, text);
}

namespace {
template <class Fn>
bool ChangeRoot(const char* operation, Fn&& change) {
    auto& root = VeskSave::veskConfig();
    if (!root) {
        Log::Error(std::string("VeskSave.") + operation + " before the document was loaded; nothing changed");
        return false;
    }
    VeskConfig before = *root;
    change(*root);
    if (VeskSave::SaveVeskConfig()) return true;
    *root = std::move(before);  // what the game shows is what is stored
    return false;
}
}  // namespace

bool VeskSave::SetFirst() {
    return ChangeRoot("SetFirst", [](VeskConfig& root) { root.isFirst = true; });
}

bool VeskSave::SetSkinActive(int32_t id) {
    return ChangeRoot("SetSkinActive", [id](VeskConfig& root) { root.skinActive = id; });
}

bool VeskSave::SetTutorial() {
    return ChangeRoot("SetTutorial", [](VeskConfig& root) { root.isTutorial = true; });
}

VeskSave::OneWrite::OneWrite() : before(veskConfig()) { ++run().OpenWrites; }

VeskSave::OneWrite::~OneWrite() {
    if (!open) return;
    open = false;
    if (run().OpenWrites > 0) --run().OpenWrites;
    if (run().OpenWrites == 0) run().WriteDue = false;
    veskConfig() = std::move(before);  // never committed: none of it was kept
}

bool VeskSave::OneWrite::Commit() {
    if (!open) return false;
    open = false;
    if (run().OpenWrites > 0) --run().OpenWrites;
    if (run().OpenWrites > 0 || !run().WriteDue) return true;  // the outer one writes
    run().WriteDue = false;
    if (SaveVeskConfig()) return true;
    veskConfig() = std::move(before);
    Log::Error("VeskSave: the changes were not saved and are undone");
    return false;
}

bool VeskSave::RunFirstStart(const std::function<void()>& switchSoundOn) {
    if (!veskConfig()) {
        Log::Error("VeskSave.RunFirstStart before the document was loaded");
        return false;
    }
    if (veskConfig()->isFirst) return false;
    Init();
    if (switchSoundOn) switchSoundOn();
    SetFirst();
    return true;
}

}  // namespace Player
