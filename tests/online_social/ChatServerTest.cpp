// The lobby chat against capsa-server on a free loopback port: the game's own session and chat
// popup on one side, a second socket.io client on the other. Lines in Vietnamese and emoji
// reach both and come back in the history oldest first; the longest line the client lets
// through is one the server takes.
#include "engine/net/SocketIoClient.h"
#include "online/SocketManager.h"
#include "online/social/ChatText.h"
#include "online/social/LobbyChat.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/online_social/SocialFixture.h"

namespace SocialTest {
namespace {

using namespace std::chrono_literals;

class ChatServer : public SocialFixture {
protected:
    std::unique_ptr<E2e::Child> server;
    E2e::fs::path dir;
    std::string port;
    std::unique_ptr<Engine::Net::SocketIoClient> other;
    std::vector<Online::ChatMessage> otherHeard;

    void SetUp() override {
        SocialFixture::SetUp();
        dir = E2e::fs::temp_directory_path() / ("capsa-chat-" + std::to_string(getpid()));
        E2e::fs::remove_all(dir);
        E2e::fs::create_directories(dir);
        port = E2e::StartServer(CAPSA_SERVER_BIN, dir, server);
        ASSERT_FALSE(port.empty()) << server->Err();
        Online::GameServerClient::Get().SetLink(nullptr);  // the session's own link, not the fixture's script
        Engine::GameObject& host = app.ActiveScene().Spawn("SocketManager");
        host.Add<Online::SocketManager>().StartSession("127.0.0.1:" + port);

        Engine::Net::SocketIoClientOptions o;
        o.Address = "127.0.0.1:" + port;
        other = std::make_unique<Engine::Net::SocketIoClient>(o);
        other->On("send.chats.response", [this](const Engine::Net::Json& body) {
            otherHeard.push_back(JsonUtils::FromJson<Online::ChatMessage>(body).value_or({}));
        });
        other->Connect();
        ASSERT_TRUE(RealUntil([&] { return Online::SocketManager::IsConnected().load() && other->IsConnected(); }, 10.0));
        SignIn("fb-chat", "Linh");
    }
    void TearDown() override {
        other.reset();
        server.reset();
        E2e::fs::remove_all(dir);
        SocialFixture::TearDown();
    }
    // Frames paced at real time (the server paces chat by the clock too), until `done` or `seconds`.
    bool RealUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            app.Step(Frame);
            if (other) other->Dispatch();
            std::this_thread::sleep_for(25ms);
        }
        return true;
    }
    Online::PopupChat* Chat() { return Online::PopupChat::Instance(); }
    void Send(const std::string& text) {
        Chat()->Input->SetText(text);
        Chat()->OnClickSend();
    }
    std::string Line(int n) {
        return Text("PopupChat/Dim/Box/ChatArea/Messages/Content/Line" + std::to_string(n) + "/Bubble/Text/Message");
    }
};

TEST_F(ChatServer, LinesReachEveryClientAndTheHistoryComesBackOldestFirst) {
    Load("MenuScene");
    ASSERT_TRUE(RealUntil([&] { return Shown("Canvas/ChatButton"); }, 5.0));
    ASSERT_TRUE(ClickAndSettle("Canvas/ChatButton", 0.1));
    const std::string first = "Xin chào, chơi không? 👋🎉";
    Send(first);
    ASSERT_TRUE(RealUntil([&] { return Chat()->Grid->RowCount() == 1 && otherHeard.size() == 1; }, 5.0));
    EXPECT_EQ(Line(1), first) << "the own line comes back from the server";
    EXPECT_EQ(otherHeard[0].Message, first);
    EXPECT_EQ(otherHeard[0].UserName, "Linh");

    // The longest line the client sends is one the server takes, 300 letters of two bytes.
    std::string longest;
    for (int i = 0; i < int(Online::ChatText::MaxChatLength); ++i) longest += "ư";
    ASSERT_TRUE(RealUntil([&] { return Shown("PopupChat/Dim/Box/ChatArea/Send"); }, 5.0));
    Send(longest);
    ASSERT_TRUE(RealUntil([&] { return otherHeard.size() == 2 && Chat()->Grid->RowCount() == 2; }, 5.0));
    EXPECT_EQ(otherHeard[1].Message, longest);

    // A new scene: the history, newest first on the wire, shows oldest at the top.
    Load("MenuScene");
    ASSERT_TRUE(RealUntil([&] { return Shown("Canvas/ChatButton"); }, 5.0));
    ASSERT_TRUE(ClickAndSettle("Canvas/ChatButton", 0.1));
    ASSERT_TRUE(RealUntil([&] { return Chat()->_isGetList; }, 5.0));
    ASSERT_EQ(Chat()->Grid->RowCount(), 2);
    EXPECT_EQ(Line(1), first);
    EXPECT_EQ(Line(2), longest);

    // A line received while the game scene is active is never shown.
    Load("MainGameScene");
    other->Emit("send.chats", JsonUtils::ToJson(Online::ChatMessage{std::string("fb-o"), std::string("O"),
                                                                   std::string("not for the game"), -1, 0, 0,
                                                                   std::nullopt, std::nullopt}));
    ASSERT_TRUE(RealUntil([&] { return otherHeard.size() == 3; }, 5.0));
    RealUntil([] { return false; }, 0.3);
    Load("MenuScene");
    ASSERT_TRUE(RealUntil([&] { return Shown("Canvas/ChatButton"); }, 5.0));
    ASSERT_TRUE(ClickAndSettle("Canvas/ChatButton", 0.1));
    ASSERT_TRUE(RealUntil([&] { return Chat()->_isGetList; }, 5.0));
    EXPECT_EQ(Chat()->Grid->RowCount(), 3) << "the history has it; no live line was kept for later";
}

}  // namespace
}  // namespace SocialTest
