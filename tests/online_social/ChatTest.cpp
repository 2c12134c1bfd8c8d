// The lobby chat, the emoji picker and the match's canned phrases over a scripted session, and
// the chat's text rules.
#include "online/social/ChatText.h"
#include "online/social/LobbyChat.h"
#include "online/social/MatchChat.h"
#include "tests/online_social/SocialFixture.h"

namespace SocialTest {
namespace {

using Json = nlohmann::ordered_json;
using Online::ChatMessage;

// Builds a message as the server would deliver it, with defaults for a plain text line: type 0 and
// emotion id -1, which stands for no emoji. The display name is derived from the id, so a row
// tells whose line it shows: id "a" gives "name-a".
ChatMessage Line(const std::string& fbId, const std::string& text, int type = 0, int emoji = -1) {
    ChatMessage m;
    m.FbId = fbId;
    m.UserName = "name-" + fbId;
    m.Message = text;
    m.Type = type;
    m.EmotionId = emoji;
    m.CountryCode = "VN";
    return m;
}

// Starts each test from a signed-in player in MenuScene. The tests then play both ends: clicks go
// through the user interface, History and Line on the scripted link deliver what the server would
// send, and Count and Last read what the client emitted.
class LobbyChat : public SocialFixture {
protected:
    const char* Area = "PopupChat/Dim/Box/ChatArea";
    void SetUp() override {
        SocialFixture::SetUp();
        SignIn();
        Load("MenuScene");
    }
    void Open() {
        Step(0.6);  // the chat button shows once the session is connected
        ASSERT_TRUE(ClickAndSettle("Canvas/ChatButton"));
    }
    // Rows are named by a running number that starts at 1 and is kept when older rows are dropped,
    // so this takes the arrival number of a line and not its position on the screen.
    std::string Message(int line) {
        return Text(std::string(Area) + "/Messages/Content/Line" + std::to_string(line) + "/Bubble/Text/Message");
    }
    int Lines() { return Online::PopupChat::Instance()->Grid->RowCount(); }
};

TEST_F(LobbyChat, TheButtonWaitsForTheConnectionAndTheHistoryShowsOldestFirstOnce) {
    // SetUp has already loaded the menu over a live connection, so the scene is loaded again once
    // the link is down. Without the second load the button could be left over from the connected
    // state.
    link.Connected = false;
    Load("MenuScene");
    Step(1.0);
    EXPECT_FALSE(Shown("Canvas/ChatButton"));
    link.Connected = true;
    Step(0.6);
    EXPECT_TRUE(Shown("Canvas/ChatButton"));

    ASSERT_TRUE(ClickAndSettle("Canvas/ChatButton"));
    EXPECT_TRUE(Shown(Area));
    ASSERT_EQ(link.Count("list.chats"), 1);
    // An empty history leaves the flag down: the next opening asks again.
    link.History(Online::ChatResponse{});
    Online::PopupChat::Instance()->Hide();
    Online::PopupChat::Instance()->Show();
    EXPECT_EQ(link.Count("list.chats"), 2);
    // Newest first from the server; two answers to the two requests add one history.
    const Online::ChatResponse history{{Line("c", "third"), Line("b", "Xin chào 👋"), Line("a", "first")}};
    link.History(history);
    link.History(history);
    Step(0.2);
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(Message(1), "first");
    EXPECT_EQ(Message(2), "Xin chào 👋");
    EXPECT_EQ(Message(3), "third");
    EXPECT_EQ(Text(std::string(Area) + "/Messages/Content/Line1/UserName"), "name-a");
    // Local y grows upwards, so a larger value means nearer the top of the list.
    auto y = [&](int line) {
        return Engine::UiTest::Find(app, std::string(Area) + "/Messages/Content/Line" + std::to_string(line))
            ->transform.LocalPosition.y;
    };
    EXPECT_GT(y(1), y(2));
    EXPECT_GT(y(2), y(3)) << "the oldest at the top";
    Online::PopupChat::Instance()->Hide();
    Online::PopupChat::Instance()->Show();
    EXPECT_EQ(link.Count("list.chats"), 2) << "fetched once per scene once it arrived";

    // A new line joins at the end; the player's own lines take the own colour.
    link.Line(Line("fb-me", "mine"));
    Step(0.1);
    EXPECT_EQ(Message(4), "mine");
    auto tint = [&](int line) {
        return Engine::UiTest::Find(app, std::string(Area) + "/Messages/Content/Line" + std::to_string(line) + "/Bubble")
            ->Get<Engine::UiImage>()
            ->Color;
    };
    // Reads the expected tint from a default-built item, so the check follows the item's own
    // default instead of repeating its colour numbers.
    const Engine::Color own = Online::ChatItem().MyColor;
    EXPECT_EQ(tint(4), own);
    EXPECT_NE(tint(1), own);
}

// A busy lobby cannot grow the list for ever: past the bound the oldest line goes.
TEST_F(LobbyChat, PastTheBoundTheOldestLineGoes) {
    Open();
    const int max = Online::PopupChat::MaxLines;
    // Opened before the loop, so that what is logged while the lines arrive falls within the
    // capture.
    Engine::Log::Capture log;
    for (int i = 1; i <= max + 5; ++i) link.Line(Line("a", "line " + std::to_string(i)));
    Step(0.2);
    EXPECT_EQ(Lines(), max);
    EXPECT_EQ(Message(6), "line 6") << "the first five went";
    EXPECT_EQ(Message(max + 5), "line " + std::to_string(max + 5));
    EXPECT_EQ(Text(std::string(Area) + "/Messages/Content/Line5/Bubble/Text/Message"), "<none>");
    EXPECT_TRUE(log.Contains("the oldest is dropped"));
}

TEST_F(LobbyChat, ALineIsSentOnceEveryThreeSecondsAndATooLongOneIsRefusedHere) {
    Open();
    ASSERT_TRUE(Engine::UiTest::Type(app, std::string(Area) + "/Input", "  Chúc mừng năm mới 🎉 "));
    ASSERT_TRUE(ClickAndSettle(std::string(Area) + "/Send", 0.1));
    ASSERT_EQ(link.Count("send.chats"), 1);
    // The typed text had spaces at both ends and goes out trimmed. Json is ordered_json, whose
    // objects compare as sequences, so the order of the members counts here as well as their names
    // and values. A text line carries emotion id -1 and type 0.
    EXPECT_EQ(link.Last("send.chats")->Body,
              (Json{{"FbId", "fb-me"}, {"UserName", "Blue42"}, {"Message", "Chúc mừng năm mới 🎉"}, {"EmotionId", -1},
                    {"Type", 0}, {"Data", 0}, {"RoomId", nullptr}, {"CountryCode", "VN"}}));
    EXPECT_EQ(Engine::UiTest::Find(app, std::string(Area) + "/Input")->Get<Engine::InputField>()->GetText(), "");
    EXPECT_EQ(Lines(), 0) << "the own line waits for the server's echo";
    EXPECT_FALSE(Shown(std::string(Area) + "/Send"));
    EXPECT_FALSE(Shown(std::string(Area) + "/Emoji"));
    // The click already used 0.1 s, so this checks at 2.8 s, just before the wait ends, and the
    // next step checks at 3.2 s, just after it.
    Step(2.7);
    EXPECT_FALSE(Shown(std::string(Area) + "/Send"));
    Step(0.4);
    EXPECT_TRUE(Shown(std::string(Area) + "/Send"));
    EXPECT_TRUE(Shown(std::string(Area) + "/Emoji"));

    // 301 letters (multi-byte ones) are refused with a message and kept for editing.
    std::string tooLong;
    // Each letter takes three bytes, so this is 301 letters in 903 bytes. The limit counts
    // letters: the 300 letters sent further down still take 900 bytes and are accepted.
    for (int i = 0; i < 301; ++i) tooLong += "ệ";
    auto* input = Engine::UiTest::Find(app, std::string(Area) + "/Input")->Get<Engine::InputField>();
    input->SetText(tooLong);
    ASSERT_TRUE(ClickAndSettle(std::string(Area) + "/Send", 0.1));
    EXPECT_EQ(link.Count("send.chats"), 1);
    EXPECT_EQ(Text(std::string(Area) + "/Notice"), Online::ChatText::TooLongText);
    EXPECT_EQ(input->GetText(), tooLong);
    input->SetText(tooLong.substr(0, tooLong.size() - 3));  // 300 letters go
    // Goes out directly after the refusal with no step in between, so a refused line must not
    // start the three-second wait. Sending also clears the notice.
    ASSERT_TRUE(ClickAndSettle(std::string(Area) + "/Send", 0.1));
    EXPECT_EQ(link.Count("send.chats"), 2);
    EXPECT_EQ(Text(std::string(Area) + "/Notice"), "");
    // Blank input sends nothing.
    Step(3.1);
    // The step above lets the wait of the previous line run out; otherwise the Send button would
    // be hidden and the click itself would fail. The field is blank after trimming, so the count
    // stays at 2.
    input->SetText("   ");
    ASSERT_TRUE(ClickAndSettle(std::string(Area) + "/Send", 0.1));
    EXPECT_EQ(link.Count("send.chats"), 2);
}

TEST_F(LobbyChat, EmojiPickerSendsAnEmojiLineAndStartsTheSameWait) {
    Open();
    ASSERT_TRUE(ClickAndSettle(std::string(Area) + "/Emoji", 0.1));
    EXPECT_TRUE(Shown(std::string(Area) + "/EmojiPicker"));
    EXPECT_TRUE(Shown(std::string(Area) + "/EmojiPicker/Grid/Emoji16"));
    ASSERT_TRUE(ClickAndSettle(std::string(Area) + "/EmojiPicker/Grid/Emoji3", 0.1));
    EXPECT_FALSE(Shown(std::string(Area) + "/EmojiPicker"));
    ASSERT_EQ(link.Count("send.chats"), 1);
    const Json& body = link.Last("send.chats")->Body;
    // An emoji line carries the fixed text "e". The picture is chosen by EmotionId, and type 1
    // tells it from a text line.
    EXPECT_EQ(body["Message"], "e");
    EXPECT_EQ(body["EmotionId"], 3);
    EXPECT_EQ(body["Type"], 1);
    EXPECT_FALSE(Shown(std::string(Area) + "/Send"));

    // Emoji lines show their picture; an id without one shows an empty bubble.
    link.Line(Line("x", "e", 1, 3));
    link.Line(Line("x", "e", 1, 99));
    Step(0.1);
    const std::string first = std::string(Area) + "/Messages/Content/Line1/Bubble/EmojiPanel/Emoji";
    EXPECT_TRUE(Shown(first));
    // The sprite name is formed from the id, 3 giving "e_3". Id 99 has no such picture, so below
    // its panel stays visible while the image inside it is hidden.
    EXPECT_EQ(Engine::UiTest::Find(app, first)->Get<Engine::UiImage>()->SpriteName(), "e_3");
    EXPECT_TRUE(Shown(std::string(Area) + "/Messages/Content/Line2/Bubble/EmojiPanel"));
    EXPECT_FALSE(Shown(std::string(Area) + "/Messages/Content/Line2/Bubble/EmojiPanel/Emoji"));
}

TEST_F(LobbyChat, SignedOutSeesTheLoginAndSendsNothing) {
    // SetUp signed the player in, so an empty id is what signs out here.
    Player::PlayerManager::SetFbId(std::string());
    Open();
    EXPECT_FALSE(Shown(Area));
    EXPECT_TRUE(Shown("PopupChat/Dim/Box/LoginPanel"));
    // Calls the handler directly because the chat area with its button is hidden. The handler has
    // to refuse a signed-out player by itself, not rely on the button being out of reach.
    Online::PopupChat::Instance()->OnClickSend();
    EXPECT_EQ(link.Count("send.chats"), 0);
    ASSERT_TRUE(ClickAndSettle("PopupChat/Dim/Box/LoginPanel/Login"));
    EXPECT_TRUE(Shown(Area));
    EXPECT_FALSE(Shown("PopupChat/Dim/Box/LoginPanel"));
    // Signing in from the chat also uploads the player's record, once.
    EXPECT_EQ(link.Count("put.ranks"), 1);
}

// ---- match phrases ----------------------------------------------------------------------------

class MatchPhrases : public SocialFixture {
protected:
    const char* Icon = "MatchChatCanvas/MatchChat/ChatChallenge";
    const char* Panel = "MatchChatCanvas/MatchChat/ChatPanel";
};

TEST_F(MatchPhrases, TheTableHoldsTheFourteenPhrasesExactly) {
    const std::vector<std::string> expected = {"Good Job", "I am the best", "See how i play!", "you should give up!",
                                               "I love you!", "You're great!", "You're awesome!",
                                               "I will give you a chance", "You have no chance!", "Stop that please!",
                                               "Will you marry me?", "Never give up", "OMG", "Do you like me?"};
    // Asserted before the loop, which indexes expected by id. A phrase travels as its bare index
    // in this table, so changing the order would make two players read different phrases for one
    // id.
    ASSERT_EQ(Online::ChatPanel::ChatDict.size(), expected.size());
    for (int id = 0; id < 14; ++id) EXPECT_EQ(Online::ChatPanel::GetChat(id), expected[size_t(id)]) << id;
    // The ids on either side of the range 0 to 13 give an empty text instead of reading outside
    // the table.
    EXPECT_EQ(Online::ChatPanel::GetChat(14), "");
    EXPECT_EQ(Online::ChatPanel::GetChat(-1), "");
}

TEST_F(MatchPhrases, APhraseGoesToBothCardsPathsAndTheCountdownBlocksThePanel) {
    Load("MainGameScene");
    EXPECT_FALSE(Shown(Icon)) << "single play has no phrase chat";
    Puzzle::GameContext::GameChallenge();
    // Challenge mode and the room name are both set before the second load. The same name must
    // come back in the chat.games body below.
    link.Room = "r_fb-me_10_3_2_012345";
    Load("MainGameScene");
    ASSERT_TRUE(Shown(Icon));
    ASSERT_TRUE(ClickAndSettle(Icon, 0.1));
    ASSERT_TRUE(Shown(Panel));
    EXPECT_EQ(Text(std::string(Panel) + "/Phrase10/Text"), "Will you marry me?");
    // A plain click without settling, so that the loop below starts sampling while the countdown
    // still reads "3".
    ASSERT_TRUE(Click(std::string(Panel) + "/Phrase10"));
    EXPECT_FALSE(Shown(Panel));
    // One tap takes two paths: the link is told to show the phrase on the player's own card, and
    // the id goes to the server with the room.
    EXPECT_EQ(link.MyPhrases, std::vector<int>{10});
    ASSERT_EQ(link.Count("chat.games"), 1);
    EXPECT_EQ(link.Last("chat.games")->Body, (Json{{"room", "r_fb-me_10_3_2_012345"}, {"id", 10}}));

    // "3", "2", "1", then empty, one second apart; the panel stays shut meanwhile.
    std::vector<std::string> seen;
    const std::string time = std::string(Icon) + "/Time";
    // Samples the label once a frame and records it when it changes, so repeated readings collapse
    // into one entry. It ends at the fourth distinct text or after 160 frames, which keeps a stuck
    // countdown from looping for ever.
    for (int i = 0; i < 4 * 40 && seen.size() < 4; ++i) {
        const std::string t = Text(time);
        if (seen.empty() || seen.back() != t) seen.push_back(t);
        // At this frame the loop is still running, so fewer than four texts have been seen and the
        // countdown is not over. The icon must swallow the click.
        if (i == 40) {
            ASSERT_TRUE(Click(Icon));
            EXPECT_FALSE(Shown(Panel)) << "refused during the countdown";
        }
        Frames(1);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "2", "1", ""}));
    ASSERT_TRUE(ClickAndSettle(Icon, 0.1));
    EXPECT_TRUE(Shown(Panel));
    ASSERT_TRUE(ClickAndSettle(Icon, 0.1));
    EXPECT_FALSE(Shown(Panel)) << "the icon closes an open panel";
}

// ---- text rules ------------------------------------------------------------------------------

TEST(ChatText, Utf8IsCheckedAndCountedInLetters) {
    // The expected length is compared for valid texts alone, so the zeros in the invalid rows are
    // fillers. "Tiếng Việt" is 10 letters in 14 bytes and the two emoji are 2 letters in 8 bytes.
    // Of the invalid ones, C0 AF is a two-byte form of "/", ED A0 80 would be U+D800 and F4 90 80
    // 80 would be U+110000.
    struct Case {
        const char* text;
        bool valid;
        size_t length;
    };
    const Case cases[] = {
        {"hello", true, 5},
        {"Tiếng Việt", true, 10},
        {"🎉👋", true, 2},
        {"\xC3", false, 0},              // cut short
        {"\xC0\xAF", false, 0},          // overlong
        {"\xED\xA0\x80", false, 0},      // a surrogate
        {"\xF4\x90\x80\x80", false, 0},  // past U+10FFFF
        {"a\xFFz", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Online::ChatText::IsValidUtf8(c.text), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(Online::ChatText::Length(c.text), c.length) << c.text;
        }
    }
    EXPECT_EQ(Online::ChatText::Refusal("\xC3"), std::string(Online::ChatText::NotTextText));
    // Tabs and line breaks are trimmed at both ends like spaces, while the space between the
    // letters stays.
    EXPECT_EQ(Online::ChatText::Trimmed(" \t a b \n"), "a b");
}

}  // namespace
}  // namespace SocialTest
