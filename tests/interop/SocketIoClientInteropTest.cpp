// The game's socket.io client against the real npm socket.io server (tests/interop/
// client-fixture.js), and against a server that accepts and never answers.
#include <utility>  // before Asio (Boost 1.74)

#include "engine/net/SocketIoClient.h"
#include "tests/support/WaitUntil.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Engine::Net::Json;
using Engine::Net::SocketIoClient;
using namespace std::chrono_literals;

// The fixture server as a child process, stopped by its pid.
class NodeServer {
public:
    explicit NodeServer(int port = 0) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string env = "PORT=" + std::to_string(port);
            putenv(const_cast<char*>(env.c_str()));
            execl(CAPSA_NODE, CAPSA_NODE, CAPSA_CLIENT_FIXTURE, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out = fdopen(fds[0], "r");
        char line[256];
        if (out && std::fgets(line, sizeof line, out)) {
            std::smatch m;
            std::string text = line;
            if (std::regex_search(text, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) Port = std::stoi(m[1]);
        }
    }
    ~NodeServer() { Stop(); }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        if (out) std::fclose(out);
        out = nullptr;
    }
    int Port = 0;

private:
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Runs the client's dispatch (the game's per-frame step) until `done` or the time is up.
bool PumpUntil(SocketIoClient& client, const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        client.Dispatch();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

Engine::Net::SocketIoClientOptions Options(int port) {
    Engine::Net::SocketIoClientOptions o;
    o.Address = "127.0.0.1:" + std::to_string(port);
    o.ReconnectDelay = 0.1;
    o.ReconnectDelayMax = 0.5;
    o.ConnectTimeout = 2.0;
    return o;
}

TEST(SocketIoClientInterop, ConnectsAndTradesEventsAndAcknowledgementsBothWays) {
    NodeServer server;
    ASSERT_GT(server.Port, 0) << "the node fixture did not start";
    SocketIoClient client(Options(server.Port));
    client.SetAuth(Json{{"token", "t-1"}});
    std::atomic<int> opens{0};
    client.OnOpen = [&](const std::string&) { ++opens; };
    std::vector<std::string> seen;
    Json hello;
    client.On("hello", [&](const Json& b) { hello = b; });
    client.On("answered", [&](const Json& b) { seen.push_back("answered " + b.dump()); });
    std::vector<int> burst;
    client.On("seq", [&](const Json& b) { burst.push_back(b["i"].get<int>()); });
    client.OnWithAck("question", [&](const Json& b, const SocketIoClient::AckReply& reply) {
        reply(Json::array({b["n"].get<int>() * 2}));
    });
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return !hello.is_null(); }));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(hello["sid"], client.Sid()) << "the sid is the namespace's session id";
    EXPECT_EQ(hello["auth"].dump(), R"({"token":"t-1"})") << "the CONNECT auth payload reaches the server";

    Json echoed;
    client.EmitWithAck("echo", Json{{"x", 1}}, [&](const Json& args) { echoed = args; });
    client.Emit("ask", Json{{"n", 21}});
    client.Emit("burst", Json{{"count", 200}});
    ASSERT_TRUE(PumpUntil(client, [&] { return !echoed.is_null() && seen.size() == 1 && burst.size() == 200; }));
    EXPECT_EQ(echoed.dump(), R"([{"echoed":{"x":1}}])");
    EXPECT_EQ(seen, (std::vector<std::string>{R"(answered {"answer":42})"}));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(burst[static_cast<size_t>(i)], i) << "the server's events arrive in order";

    // The fixture pings every 0.2 s and drops a client after 0.4 s without a pong.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(opens, 1) << "pings are answered: the session stays up";
}

TEST(SocketIoClientInterop, ReconnectsWithANewSessionAfterAServerRestart) {
    auto server = std::make_unique<NodeServer>();
    ASSERT_GT(server->Port, 0);
    const int port = server->Port;
    SocketIoClient client(Options(port));
    std::atomic<int> closes{0};
    client.OnClose = [&] { ++closes; };
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }));
    const std::string first = client.Sid();

    server->Stop();
    ASSERT_TRUE(PumpUntil(client, [&] { return !client.IsConnected(); }));
    EXPECT_EQ(closes, 1);
    server = std::make_unique<NodeServer>(port);
    ASSERT_EQ(server->Port, port);
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }, 15s));
    EXPECT_NE(client.Sid(), first);
    EXPECT_EQ(client.OpenCount(), 2);
}

TEST(SocketIoClientInterop, AServerThatNeverAnswersTheHandshakeIsRetried) {
    namespace net = boost::asio;
    net::io_context io;
    net::ip::tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
    const int port = acceptor.local_endpoint().port();
    std::vector<net::ip::tcp::socket> held;  // accepted and never answered
    std::atomic<size_t> attempts{0};
    std::atomic<bool> stop{false};
    std::thread silent([&] {
        acceptor.non_blocking(true);
        while (!stop) {
            boost::system::error_code ec;
            net::ip::tcp::socket s(io);
            acceptor.accept(s, ec);
            if (!ec) {
                held.push_back(std::move(s));
                ++attempts;
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
    });
    auto options = Options(port);
    options.ConnectTimeout = 0.3;
    SocketIoClient client(options);
    std::atomic<int> opens{0};
    client.OnOpen = [&](const std::string&) { ++opens; };
    client.Connect();
    const bool retried = TestSupport::WaitUntil([&] { return attempts >= 2; }, 10s);
    stop = true;
    silent.join();
    EXPECT_TRUE(retried) << "each attempt times out and the client tries again (" << held.size() << " seen)";
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(opens, 0);
    client.Close();
}

TEST(ReconnectBackoff, DoublesFromOneSecondWithinHalfItselfAndStopsAtFive) {
    struct Case {
        int attempt;
        double random, side, expected;
    };
    for (const Case c : {Case{0, 0.0, 0.0, 1.0}, Case{1, 0.0, 0.0, 2.0}, Case{2, 0.0, 0.9, 4.0}, Case{3, 0.0, 0.0, 5.0},
                         Case{0, 0.99, 0.1, 0.505}, Case{0, 0.99, 0.9, 1.495}, Case{2, 1.0, 0.2, 2.0}, Case{10, 0.5, 0.1, 5.0}})
        EXPECT_NEAR(Engine::Net::ReconnectBackoff(c.attempt, 1.0, 5.0, 0.5, c.random, c.side), c.expected, 1e-9)
            << "attempt " << c.attempt;
}

TEST(ServerAddress, HostAndOptionalPort) {
    auto a = Engine::Net::ParseServerAddress("127.0.0.1:3000");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Host, "127.0.0.1");
    EXPECT_EQ(a->Port, "3000");
    EXPECT_EQ(Engine::Net::ParseServerAddress("game.example")->Port, "80");
    for (const char* bad : {"", ":3000", "host:", "host:0", "host:70000", "host:3x", "a/b:1"})
        EXPECT_FALSE(Engine::Net::ParseServerAddress(bad)) << bad;
}

}  // namespace
