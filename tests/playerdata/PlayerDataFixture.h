// A fresh in-memory preference store and a new app (no loaded document) for every test, as on a
// new install.
#pragma once
#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/ShopUtils.h"
#include "playerdata/VeskSave.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <string>

namespace PlayerTest {

// The stored text after the first run of a fresh install.
inline const std::string FirstRunDocument =
    R"({"isFirst":true,"playerData":{"Id":0,"FbId":null,"Username":null,"CountryCode":null,"CountryName":null,)"
    R"("OneId":null,"IsChallenge":true,"ModeEasy":{"Level":1,"Time":0,"Score":0},"ModeNormal":{"Level":1,"Time":0,)"
    R"("Score":0},"ModeHard":{"Level":1,"Time":0,"Score":0},"ModeChallenge":{"Win":0,"Lose":0,"Star":0,"Coin":0},)"
    R"("Skins":[0]},"achievementData":{"AchievementList":[]},"skinActive":0,"isTutorial":false,"vsCpu":null})";

// No file of this process may grow past `bytes` while it lives; a write that would fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

class PlayerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    }
    void TearDown() override {
        // Never the player's own store, even for a late call.
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    }

    Engine::App app;  // the run: document, achievement listeners

    static std::string Stored() { return Engine::PlayerPrefs::GetString(Player::VeskSave::Key); }
    static void Store(const std::string& text) { Engine::PlayerPrefs::SetString(Player::VeskSave::Key, text); }

    // What the loading screen does at every start.
    static void Start() {
        Player::VeskSave::LoadVeskConfig();
        Player::VeskSave::RunFirstStart({});
    }
    // A new process on the same store.
    static void Restart() {
        Player::VeskSave::Unload();
        Start();
    }
    static Player::VeskConfig& Root() { return *Player::VeskSave::veskConfig(); }
    static Player::PlayerData& Profile() { return *Player::VeskSave::veskConfig()->playerData; }
    static std::string InMemoryText() { return JsonUtils::ExportDataString(Root()); }
};

}  // namespace PlayerTest
