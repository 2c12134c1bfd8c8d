// The game's socket.io client against the real npm socket.io server (tests/interop/
// client-fixture.js), and against a server that accepts and never answers.
#include <utility>  // before Asio (Boost 1.74)

#include "engine/net/SocketIoClient.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/WaitUntil.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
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

// The fixture server (or with `argv`, another server that prints its loopback address
// first) as a child process, stopped by its pid.
class NodeServer {
public:
    // Returns once the child has printed its first line or closed its stdout. When the pipe fails,
    // the program cannot be run, or the line holds no address, Port stays 0, which is why the
    // tests assert on it first.
    explicit NodeServer(int port = 0, std::vector<std::string> argv = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string env = "PORT=" + std::to_string(port);
            // putenv keeps the pointer instead of copying, so env has to stay in scope until the
            // exec below copies the environment into the new program.
            putenv(const_cast<char*>(env.c_str()));
            if (!argv.empty()) {
                std::vector<char*> args;
                for (auto& a : argv) args.push_back(a.data());
                args.push_back(nullptr);
                execv(args[0], args.data());
                _exit(127);
            }
            execl(CAPSA_NODE, CAPSA_NODE, CAPSA_CLIENT_FIXTURE, static_cast<char*>(nullptr));
            _exit(127);
        }
        // While the parent still held this write end, a child that died before printing would
        // leave fgets waiting instead of giving it end of file.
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
    // Returns after the child is reaped, so its listening socket is gone before a second server
    // starts on the same port. The pid set to -1 makes a later call, such as the destructor's, do
    // nothing.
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
    // Held open as long as the server runs: with the read end closed, anything it printed later
    // would fail to write.
    FILE* out = nullptr;
};

// Runs the client's dispatch (the game's per-frame step) until `done` or the time is up.
bool PumpUntil(SocketIoClient& client, const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // done is asked again after each dispatch and before the clock, so a condition met by the last
    // dispatch still counts. Handlers given to On run inside Dispatch on this thread, which is why
    // they can fill plain vectors, while the OnOpen and OnClose counters are atomic.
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
        // The reply takes an array of arguments. The server asks with n = 21, gets [42] and
        // reports it in the answered event checked below.
        reply(Json::array({b["n"].get<int>() * 2}));
    });
    client.Connect();
    // hello is sent by the server over the open socket, so by the time it is dispatched the
    // session id and the open count are set.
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
    // Nothing dispatches during the 1.5 s, more than three times the 0.4 s limit, so the pongs
    // have to go out without the game's frame step.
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
    // Without this wait IsConnected could still be true for the old connection, and the wait after
    // the restart would pass at once.
    ASSERT_TRUE(PumpUntil(client, [&] { return !client.IsConnected(); }));
    EXPECT_EQ(closes, 1);
    // The new server is built before the assignment destroys the old one, so it is the Stop above,
    // not the destructor, that frees the port.
    server = std::make_unique<NodeServer>(port);
    ASSERT_EQ(server->Port, port);
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }, 15s));
    EXPECT_NE(client.Sid(), first);
    EXPECT_EQ(client.OpenCount(), 2);
}

// The fixture runs with connection state recovery: a cut connection comes back to its
// socket, with every event sent while it was away, once and in order.
TEST(SocketIoClientInterop, ACutConnectionComesBackToItsSocketWithWhatItMissed) {
    NodeServer server;
    ASSERT_GT(server.Port, 0);
    auto options = Options(server.Port);
    options.ReconnectDelay = 2.0;   // eager retries must not wait for this
    SocketIoClient client(options);
    std::vector<Json> answers;
    // This handler gets the CONNECT answer of each connection: answers[0] is the first, answers[1]
    // the one after the cut.
    client.On("connect", [&](const Json& b) { answers.push_back(b); });
    std::vector<int> seq;
    client.On("seq", [&](const Json& b) { seq.push_back(b["i"].get<int>()); });
    Json hello;
    std::vector<Json> hellos;
    client.On("hello", [&](const Json& b) {
        hello = b;
        hellos.push_back(b);
    });
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return !hello.is_null(); }));
    const std::string sid = client.Sid();
    EXPECT_FALSE(client.Recovered());
    EXPECT_TRUE(hello["node"].is_null()) << "a first connection names no node";

    client.SetEager(true);
    const auto cut = std::chrono::steady_clock::now();
    client.Emit("cutAndBurst", Json{{"count", 20}});
    // At least 20, not exactly: a repeated event must not keep the wait from ending, and the exact
    // count is checked after 100 ms more have let duplicates arrive.
    ASSERT_TRUE(PumpUntil(client, [&] { return answers.size() == 2 && seq.size() >= 20; }))
        << answers.size() << " answers, " << seq.size() << " events; " << (answers.empty() ? "" : answers.back().dump());
    EXPECT_LT(std::chrono::steady_clock::now() - cut, 1500ms) << "the first retry goes at once";
    EXPECT_EQ(client.Sid(), sid);
    EXPECT_TRUE(client.Recovered());
    EXPECT_EQ(answers[1].value("recovered", false), true);
    std::this_thread::sleep_for(100ms);
    client.Dispatch();
    ASSERT_EQ(seq.size(), 20u) << "nothing twice";
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seq[static_cast<size_t>(i)], i);
    // Back for its socket, the client named the node its session id came from.
    ASSERT_EQ(hellos.size(), 2u);
    EXPECT_EQ(hellos[1]["recovered"], true);
    EXPECT_EQ(hellos[1]["node"], "nx") << hellos[1].dump();
}

// Through a proxy that takes the network away: what the game queues while down goes out in
// order once the socket is back; a plain emit while down is dropped, as before.
TEST(SocketIoClientInterop, QueuedEventsGoOutInOrderWhenTheSocketIsBack) {
    NodeServer server;
    ASSERT_GT(server.Port, 0);
    TestSupport::FaultProxy proxy(server.Port);
    ASSERT_GT(proxy.Port(), 0);
    SocketIoClient client(Options(proxy.Port()));
    client.SetEager(true);
    std::vector<int> said;
    client.On("said", [&](const Json& b) { said.push_back(b["n"].get<int>()); });
    Json hello;
    client.On("hello", [&](const Json& b) { hello = b; });
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return !hello.is_null(); }));
    const std::string sid = client.Sid();

    // Down before the cut: in the other order an eager retry could slip through the proxy and
    // bring the socket back before anything is queued.
    proxy.SetDown(true);
    proxy.CutAll(TestSupport::FaultProxy::Cut::Reset);
    ASSERT_TRUE(PumpUntil(client, [&] { return !client.IsConnected(); }));
    client.Emit("say", Json{{"n", 100}});   // not queued
    for (int n = 1; n <= 3; ++n) client.EmitQueued("say", Json{{"n", n}});
    std::this_thread::sleep_for(300ms);   // a few eager retries refused meanwhile
    proxy.SetDown(false);
    ASSERT_TRUE(PumpUntil(client, [&] { return said.size() >= 3; }));
    EXPECT_EQ(client.Sid(), sid);
    EXPECT_TRUE(client.Recovered());
    std::this_thread::sleep_for(100ms);
    client.Dispatch();
    EXPECT_EQ(said, (std::vector<int>{1, 2, 3}));
}

// A silent cut (no FIN, no reset) is noticed by the client's heartbeat watch; capsa-server
// gives the socket back whether it noticed first (held) or not (taken over).
TEST(SocketIoClientInterop, ASilentCutIsNoticedByTheHeartbeatAndRecovered) {
    // mkdtemp writes the real name over the X's, so this is a writable array and not a pointer to
    // a literal.
    char dir[] = "/tmp/capsa-sio-interop-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    NodeServer server(0, {CAPSA_SERVER, "--port", "0", "--db", std::string(dir) + "/s.db", "--log-level", "warn",
                          "--ping-interval", "200", "--ping-timeout", "5000"});
    ASSERT_GT(server.Port, 0);
    TestSupport::FaultProxy proxy(server.Port);
    SocketIoClient client(Options(proxy.Port()));
    client.SetEager(true);
    std::vector<Json> answers;   // a CONNECT answer per connection
    client.On("connect", [&](const Json& b) { answers.push_back(b); });
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return !answers.empty(); }));
    const std::string sid = client.Sid();
    proxy.CutAll(TestSupport::FaultProxy::Cut::Silent);
    // Noticed within the heartbeat window (a ping every 0.2 s, 5 s to answer), then back.
    ASSERT_TRUE(PumpUntil(client, [&] { return answers.size() == 2; }, 8s));
    EXPECT_EQ(proxy.Accepted(), 2u);
    EXPECT_EQ(client.Sid(), sid);
    EXPECT_TRUE(client.Recovered());
    EXPECT_EQ(answers[1].value("recovered", false), true);
    server.Stop();
    std::filesystem::remove_all(dir);
}

// A server restart is no recovery: a new socket, and what was queued for the old one goes.
TEST(SocketIoClientInterop, AfterAServerRestartQueuedEventsAreDropped) {
    auto server = std::make_unique<NodeServer>();
    ASSERT_GT(server->Port, 0);
    const int port = server->Port;
    SocketIoClient client(Options(port));
    std::vector<int> said;
    client.On("said", [&](const Json& b) { said.push_back(b["n"].get<int>()); });
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }));
    const std::string first = client.Sid();
    server->Stop();
    ASSERT_TRUE(PumpUntil(client, [&] { return !client.IsConnected(); }));
    client.EmitQueued("say", Json{{"n", 1}});
    server = std::make_unique<NodeServer>(port);
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }, 15s));
    EXPECT_NE(client.Sid(), first);
    EXPECT_FALSE(client.Recovered());
    // The second say is a marker: if the queued 1 had been kept it would have been sent too, so
    // said holding just 2 proves the drop.
    client.Emit("say", Json{{"n", 2}});
    ASSERT_TRUE(PumpUntil(client, [&] { return !said.empty(); }));
    std::this_thread::sleep_for(100ms);
    client.Dispatch();
    EXPECT_EQ(said, std::vector<int>{2});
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
        // A blocking accept would not see stop, and the join below would hang when no further
        // connection came.
        acceptor.non_blocking(true);
        while (!stop) {
            boost::system::error_code ec;
            net::ip::tcp::socket s(io);
            acceptor.accept(s, ec);
            if (!ec) {
                // Letting the socket go out of scope would close it, and the client would see a
                // hang-up instead of silence.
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
    // Stored, not asserted: an ASSERT returning here would destroy a thread that is still
    // joinable, which ends the process. The join also comes before held is read, since the thread
    // grows it without a lock.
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
    // random scales the jitter and side picks its sign: attempt 0 with 0.99 gives 1 - 0.495 =
    // 0.505 or, for side 0.9, 1.495. The cap comes after the jitter: attempt 10 gives 1024 - 256 =
    // 768, cut to 5, where jitter on a capped 5 would give 3.75.
    for (const Case c : {Case{0, 0.0, 0.0, 1.0}, Case{1, 0.0, 0.0, 2.0}, Case{2, 0.0, 0.9, 4.0}, Case{3, 0.0, 0.0, 5.0},
                         Case{0, 0.99, 0.1, 0.505}, Case{0, 0.99, 0.9, 1.495}, Case{2, 1.0, 0.2, 2.0}, Case{10, 0.5, 0.1, 5.0}})
        EXPECT_NEAR(Engine::Net::ReconnectBackoff(c.attempt, 1.0, 5.0, 0.5, c.random, c.side), c.expected, 1e-9)
            << "attempt " << c.attempt;
}

TEST(NodeKey, TheNodePrefixOfASessionIdWhenItIsPlain) {
    // The key is what stands before the first dot, as node-2_b.x.y shows. It is empty when there
    // is no dot, nothing before it, a character such as a space, & or % in it, or a prefix of 34
    // characters.
    const std::pair<const char*, const char*> cases[] = {
        {"n1.abcDEF", "n1"}, {"node-2_b.x.y", "node-2_b"}, {"abcdef", ""}, {".abc", ""},
        {"n 1.abc", ""}, {"n&x=1.abc", ""}, {"a%20b.c", ""}, {"", ""},
        {"0123456789012345678901234567890123.x", ""},   // longer than any node name
    };
    for (const auto& [sid, key] : cases) EXPECT_EQ(Engine::Net::NodeKey(sid), key) << sid;
}

TEST(ServerAddress, HostAndOptionalPort) {
    auto a = Engine::Net::ParseServerAddress("127.0.0.1:3000");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Host, "127.0.0.1");
    EXPECT_EQ(a->Port, "3000");
    EXPECT_EQ(Engine::Net::ParseServerAddress("game.example")->Port, "80");
    // Host and port must both be there once a colon is, and the port must be a plain number: 0 is
    // refused, and so is 70000, above the highest TCP port, 65535. A slash before the colon is
    // refused too.
    for (const char* bad : {"", ":3000", "host:", "host:0", "host:70000", "host:3x", "a/b:1"})
        EXPECT_FALSE(Engine::Net::ParseServerAddress(bad)) << bad;
}

}  // namespace
