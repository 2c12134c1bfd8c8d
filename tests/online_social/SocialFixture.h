// The whole game's screens with the social parts added, headless, over a scripted session:
// a loaded player document (signed in or not), the rank service installed, every cache empty.
#pragma once
#include "engine/ui/Controls.h"
#include "engine/ui/UiImage.h"
#include "online/GameServerClient.h"
#include "online/social/AvatarCache.h"
#include "online/social/OnlineRankService.h"
#include "online/social/RankCache.h"
#include "online/social/RowList.h"
#include "online/social/SocialScenes.h"
#include "screens/popup/PopupUI.h"
#include "tests/screens_flow/ScreensFixture.h"
#include "tests/online_social/ScriptedLink.h"

namespace SocialTest {

// Keeps each invitation text in call order, on top of the log entry that `note` makes for it.
struct InvitingServices : ScreensTest::RecordingServices {
    std::vector<std::string> Invitations;
    void InviteFriend(const std::string& message, std::function<void()> onDone) override {
        note("invite");
        Invitations.push_back(message);
        // The callback runs before InviteFriend returns, so a test sees the outcome at once. An
        // empty callback is skipped.
        if (onDone) onDone();
    }
};

class SocialFixture : public ScreensTest::ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        Online::GameServerClient::Get().SetLink(&link);
        invites.Log = &Heard;
        invites.InstallAll();
        ranks.Install();
        Screens::ScreenScenesOptions screens;
        Online::AddSocialToScreens(screens);
        Screens::RegisterScreenScenes(app, screens);
        Puzzle::MainGameSceneOptions game;
        // The decorators nest: the game-screen one is built first with default options, then
        // handed to the match chat one.
        game.Decorate = Online::DecorateWithMatchChat(Screens::DecorateWithGameScreens({}));
        Puzzle::RegisterPuzzleScenes(app, game);
        Player::VeskSave::LoadVeskConfig();
        Player::VeskSave::Init();
    }
    // SetUp does not call this, so a test that needs a signed-in player calls it itself.
    void SignIn(const std::string& fbId = "fb-me", const std::string& name = "Blue42") {
        Player::PlayerManager::SetFbId(fbId);
        Player::PlayerManager::SetUsername(name);
        Player::PlayerManager::SetCountryCode(std::string("VN"));
    }
    // Figures derive from the level, so rows can be told apart: level 4 gives an easy time of 40
    // and challenge values {4, 1, 12, 0}, the last being coins.
    static Player::PlayerData Record(const std::string& fbId, const std::string& name, int level = 1) {
        Player::PlayerData p;
        p.FbId = fbId;
        p.Username = name;
        p.CountryCode = "US";
        p.ModeEasy.Level = level;
        p.ModeEasy.Time = level * 10;
        p.ModeChallenge = {level, 1, level * 3, 0};
        p.OneId = "push-" + fbId;
        return p;
    }
    // Rows keep the order given, and the result can be passed to `link.Answer` as a response body.
    static nlohmann::ordered_json List(const std::vector<Player::PlayerData>& rows) {
        return JsonUtils::ToJson(Online::ResponseRank{rows});
    }

    ScriptedLink link;
    InvitingServices invites;
    Online::OnlineRankService ranks;
};

}  // namespace SocialTest
