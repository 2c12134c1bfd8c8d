// The social screens drawn as the player sees them: the chat with text, emoji and own lines,
// the emoji picker, a phrase bubble on the match card, both leaderboards, the filled top cards
// and the challenge list. With CAPSA_SCREENSHOT_DIR set, each frame is kept as a PNG.
#include "engine/render/ImageDecode.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "online/ChallengePanel.h"
#include "online/OnlineScenes.h"
#include "online/RoomManager.h"
#include "online/social/LobbyChat.h"
#include "online/social/MatchChat.h"
#include "online/social/PopupRanks.h"
#include "puzzle/view/PresentedGameScene.h"
#include "server/web/AvatarImage.h"
#include "tests/online_social/SocialFixture.h"
#include "tests/support/DrawnFrame.h"

#include <cstdlib>

namespace SocialTest {
namespace {

// The scripted session, with the match cards of the real game.
struct DrawnLink : ScriptedLink {
    // Keeps the base recording in MyPhrases and also raises the event that the match cards listen
    // to. Without the event, a tapped phrase would be noted but no bubble would appear.
    void ShowMyPhrase(int id) override {
        ScriptedLink::ShowMyPhrase(id);
        Online::GameServerClient::Get().Events().OwnPhrase.Raise(id);  // as the session's link does
    }
};

// Runs the social screens with a renderer attached, so a test can check object state and also the
// pixels of a captured frame. Answers must be given through drawnLink: SetUp puts it in place of
// the fixture's own link, which the client no longer talks to afterwards.
class DrawnSocial : public SocialFixture {
protected:
    DrawnLink drawnLink;
    Engine::Renderer renderer;

    void SetUp() override {
        SocialFixture::SetUp();
        Online::GameServerClient::Get().SetLink(&drawnLink);
        Engine::Screen::ClearOverride();
        Engine::SpriteCollection::UseArtLibrary();
        PuzzleView::RegisterSpriteHints();
        auto game = PuzzleView::PresentedGameSceneOptions();
        game.Decorate = Screens::DecorateWithGameScreens(game.Decorate, {.PauseButton = false, .RouteSounds = false});
        // Each wrapper calls the previous decorator before adding its own part: game screens
        // first, then the match cards, then the phrase chat. The capture copies the current
        // function before the assignment replaces it; capturing game by reference would make the
        // lambda call itself without end.
        game.Decorate = [inner = game.Decorate](Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
            inner(scene, parts);
            Online::DecorateMatch(scene, parts);
        };
        game.Decorate = Online::DecorateWithMatchChat(game.Decorate);
        Puzzle::RegisterPuzzleScenes(app, game);
        // The match cards receive a bare phrase id, and this hook is how they turn it into text.
        Online::PlayerChallengeItem::PhraseText() = &Online::ChatPanel::GetChat;
        // The pictures the game server draws, decoded as a download would be.
        Online::AvatarCache::AddressTemplate() = "{id}";
        // With "{id}" as the whole template, the address handed to the downloader is the player id
        // itself. The picture is registered before done passes on its name, and done runs within
        // the call, so no waiting for a download is needed.
        Online::AvatarCache::SetDownloader([](const std::string& id, std::function<void(const std::string&)> done) {
            auto picture = Engine::DecodeImage(capsa::server::AvatarPng(id));
            // A failed assertion leaves this lambda, not the test, so done is not called and the
            // picture stays missing.
            ASSERT_TRUE(picture);
            Engine::SpriteCollection::Register("web:" + id, std::move(*picture));
            done("web:" + id);
        });
        ASSERT_TRUE(TestSupport::OpenHeadless(renderer, app, 720, 1280));
        SignIn();
    }
    void TearDown() override {
        // The renderer was opened on the fixture's app, so it closes before the fixture takes that
        // down.
        renderer.Close();
        SocialFixture::TearDown();
    }
    void Keep(const char* name) { EXPECT_TRUE(TestSupport::KeepScreenshot(renderer, name)) << name; }
    // The mean colour round a point of the layout in the last frame.
    Engine::Rgba8 At(Engine::Vec2 ui) {
        // Captures a frame on each call and converts the layout point to pixels first. The means
        // are cut to whole 8-bit values.
        const auto m = TestSupport::MeanAround(renderer.CaptureFrame(), renderer.UiToPixel(ui));
        return {uint8_t(m.r), uint8_t(m.g), uint8_t(m.b), 255};
    }
    // The path must name something that is on the screen, since the result is dereferenced
    // unchecked.
    Engine::Vec2 CentreOf(const std::string& path) { return *Engine::UiTest::Centre(app, path); }
};

// Unlike the helper of the chat tests, this takes the display name separately, and it gives the
// player's own lines another country than the rest, so two different flags can be drawn.
Online::ChatMessage ChatLine(const std::string& fbId, const std::string& name, const std::string& text, int type = 0,
                             int emoji = -1) {
    Online::ChatMessage m;
    m.FbId = fbId;
    m.UserName = name;
    m.Message = text;
    m.Type = type;
    m.EmotionId = emoji;
    m.CountryCode = fbId == "fb-me" ? "VN" : "US";
    return m;
}

TEST_F(DrawnSocial, TheChatShowsTextEmojiAndOwnLinesAndThePicker) {
    Load("MenuScene");
    Step(0.6);
    ASSERT_TRUE(ClickAndSettle("Canvas/ChatButton"));
    // The history is listed newest first, so the player's own line, first here, ends up as Line4
    // at the bottom, and "Good game everyone" becomes Line1.
    drawnLink.History(Online::ChatResponse{{ChatLine("fb-me", "Blue42", "Chúc mừng năm mới! 🎉"),
                                            ChatLine("fb-2", "Ann", "e", 1, 5),
                                            ChatLine("fb-3", "Linh", "Xin chào mọi người, ai chơi Hard không?"),
                                            ChatLine("fb-2", "Ann", "Good game everyone")}});
    Step(0.3);
    const std::string lines = "PopupChat/Dim/Box/ChatArea/Messages/Content/";
    const Engine::Rgba8 own = At(CentreOf(lines + "Line4/Bubble") + Engine::Vec2{150.f, 0.f});
    const Engine::Rgba8 other = At(CentreOf(lines + "Line1/Bubble") + Engine::Vec2{150.f, 0.f});
    // The channels are promoted to int, so the sum cannot wrap at 255. The margin of 30 asks for a
    // clear tint and not a rounding difference.
    EXPECT_GT(own.g, own.b + 30) << "the own line takes the green tint";
    EXPECT_GT(other.b, other.r) << "other lines keep the row colour";
    EXPECT_EQ(Engine::UiTest::Find(app, lines + "Line1/Avatar")->Get<Engine::UiImage>()->SpriteName(), "web:fb-2");
    Keep("chat.png");

    ASSERT_TRUE(ClickAndSettle("PopupChat/Dim/Box/ChatArea/Emoji", 0.3));
    ASSERT_TRUE(Shown("PopupChat/Dim/Box/ChatArea/EmojiPicker/Grid/Emoji1"));
    Keep("chat_emoji_picker.png");
}

TEST_F(DrawnSocial, LeaderboardsTopCardsAndTheChallengeList) {
    std::vector<Player::PlayerData> rows;
    const char* names[] = {"Ann", "Bảo", "Cid", "Dee", "Eko", "Fay"};
    const char* countries[] = {"US", "VN", "DE", "FR", "JP", "GB"};
    // Levels fall from 40 by 6 to 10 and scores from 9000 by 700 to 5500, so the rows arrive
    // already ranked.
    for (int i = 0; i < 6; ++i) {
        auto r = Record("fb-" + std::to_string(i), names[i], 40 - i * 6);
        r.CountryCode = countries[i];
        r.CountryName = "Country";
        r.ModeEasy.Score = 9000 - i * 700;
        rows.push_back(r);
    }
    rows[0].CountryName = "United States";
    Load("ModeScene");
    ASSERT_TRUE(drawnLink.Answer("top.ranks.response", JsonUtils::ToJson(Screens::ResponseTopPlayer{{rows[0], rows[1]}})));
    ASSERT_TRUE(drawnLink.Answer("topScore.ranks.response", JsonUtils::ToJson(Screens::ResponseTopScorePlayer{rows[0]})));
    Step(0.3);
    EXPECT_FALSE(Shown("Cards/Top2/Loading"));
    Keep("mode_top_cards.png");

    ranks.OpenRankings();
    Step(0.5);
    ASSERT_TRUE(drawnLink.Answer("list.ranks.response.1", List(rows)));
    Step(0.3);
    EXPECT_TRUE(Shown("PopupRanks/Dim/Box/List/Content/Row6"));
    Keep("ranks_single.png");

    Puzzle::GameContext::GameChallenge();
    Load("OnlineScene");
    Online::PopupRankChallenge::Instance()->Show();
    Step(0.5);
    ASSERT_TRUE(drawnLink.Answer("list.ranks.response.4", List(rows)));
    Step(0.3);
    // Three stars for each win: the first record's 40 gives 120.
    EXPECT_EQ(Text("PopupRankChallenge/Dim/Box/List/Content/Row1/Star"), "120");
    Keep("ranks_online.png");

    Puzzle::GameContext::GameEasy();
    drawnLink.Code = "012345";
    // The second record is fb-1, so Row2 must lose its button while Row1, which is fb-0, keeps it.
    drawnLink.ChallengeMeList().push_back("fb-1");
    Load("MenuScene");
    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/ChallengeMe"));
    ASSERT_TRUE(drawnLink.Answer("challenge.ranks.response", List(rows)));
    Step(0.3);
    EXPECT_FALSE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row2/Challenge")) << "already invited";
    EXPECT_TRUE(Shown("PopupChallengeMe/Dim/Box/List/Content/Row1/Challenge"));
    Keep("challenge_me.png");
}

TEST_F(DrawnSocial, APhraseShowsOnTheOwnCardForTwoAndAHalfSeconds) {
    Puzzle::GameContext::GameChallenge();
    // The room and both players are in place before the scene loads, with the signed-in id among
    // them so that one card can be recognised as the player's own.
    Online::RoomManager::RoomInfo() = "r_fb-me_10_3_2_012345";
    Online::RoomManager::PlayerRoomList() = std::vector<Online::PlayerRoomConfig>{
        {std::string("fb-me"), std::string("Blue42"), std::string("VN"), std::string("")},
        {std::string("fb-2"), std::string("Ann"), std::string("US"), std::string("sid-2")}};
    Load("MainGameScene");
    Step(1.0);
    ASSERT_TRUE(ClickAndSettle("MatchChatCanvas/MatchChat/ChatChallenge", 0.2));
    Keep("match_phrases.png");
    ASSERT_TRUE(Click("MatchChatCanvas/MatchChat/ChatPanel/Phrase1"));
    Step(0.2);
    auto* panel = Online::ChallengePanel::Instance();
    ASSERT_NE(panel->GetMine(), nullptr);
    auto* bubble = panel->GetMine()->PanelChat.Get();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->ActiveInHierarchy());
    // Phrase1 is index 1 of the phrase table, which starts at 0, so this is its second text.
    EXPECT_EQ(panel->GetMine()->TxtChat->GetText(), "I am the best");
    EXPECT_FALSE(panel->GetRival()->PanelChat->ActiveSelf()) << "only the sender's card speaks";
    Keep("match_phrase_bubble.png");
    // With the 0.2 s after the tap this looks at 2.2 s, and the 0.4 s below leads to 2.6 s, so the
    // two checks enclose the 2.5 s limit.
    Step(2.0);
    EXPECT_TRUE(bubble->ActiveSelf());
    Step(0.4);
    EXPECT_FALSE(bubble->ActiveSelf()) << "gone after 2.5 s";
}

}  // namespace
}  // namespace SocialTest
