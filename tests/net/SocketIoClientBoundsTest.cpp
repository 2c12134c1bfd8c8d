// The game's socket.io client against a scripted server on loopback that misbehaves: a binary
// event whose attachment never comes, a flood of events, acknowledgements that come late or
// not at all. The client holds a bounded amount and its session goes on.
#include <utility>  // before Asio (Boost 1.74)

#include "engine/core/Log.h"
#include "engine/net/SocketIoClient.h"
#include "tests/support/WaitUntil.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using Engine::Net::Json;
using Engine::Net::SocketIoClient;
using namespace std::chrono_literals;

using Ws = websocket::stream<tcp::socket>;

// Accepts connections one after another; each gets the Engine.IO open packet and the CONNECT
// answer (sid "s<n>"), then its part of the script, then is held until the client goes.
class ScriptedServer {
public:
    using Script = std::function<void(Ws& ws, int connection)>;
    // The CONNECT answer's JSON for connection n; by default {"sid": "s<n>"}.
    using Answer = std::function<std::string(int connection)>;

    explicit ScriptedServer(Script script, Answer answer = {})
        : acceptor(io, {net::ip::make_address("127.0.0.1"), 0}) {
        Port = acceptor.local_endpoint().port();
        acceptor.non_blocking(true);
        thread = std::thread([this, script = std::move(script), answer = std::move(answer)] {
            for (int n = 1; !stop; ) {
                boost::system::error_code ec;
                tcp::socket socket(io);
                acceptor.accept(socket, ec);
                if (ec) {
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                socket.non_blocking(false);
                Ws ws(std::move(socket));
                ws.accept(ec);
                if (ec) continue;
                ws.text(true);
                ws.write(net::buffer(std::string(
                    R"(0{"sid":"e)" + std::to_string(n) +
                    R"(","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})")), ec);
                boost::beast::flat_buffer connect;
                ws.read(connect, ec);
                if (ec) continue;
                ws.write(net::buffer("40" + (answer ? answer(n) : R"({"sid":"s)" + std::to_string(n) + R"("})")), ec);
                script(ws, n);
                ++n;
                // Held until the client closes it (or the script did).
                for (boost::beast::flat_buffer b; !ec && !stop; b.clear()) ws.read(b, ec);
            }
        });
    }
    ~ScriptedServer() {
        stop = true;
        thread.join();
    }
    static void Text(Ws& ws, const std::string& text) {
        ws.text(true);
        ws.write(net::buffer(text));
    }
    static void Binary(Ws& ws, const std::string& bytes) {
        ws.binary(true);
        ws.write(net::buffer(bytes));
        ws.text(true);
    }
    static std::string Read(Ws& ws) {
        boost::beast::flat_buffer b;
        ws.read(b);
        return boost::beast::buffers_to_string(b.data());
    }

    int Port = 0;

private:
    net::io_context io;
    tcp::acceptor acceptor;
    std::atomic<bool> stop{false};
    std::thread thread;
};

Engine::Net::SocketIoClientOptions Options(int port) {
    Engine::Net::SocketIoClientOptions o;
    o.Address = "127.0.0.1:" + std::to_string(port);
    o.ReconnectDelay = 0.05;
    o.ReconnectDelayMax = 0.1;
    o.RandomizationFactor = 0;
    o.ConnectTimeout = 2.0;
    return o;
}

bool PumpUntil(SocketIoClient& client, const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return TestSupport::WaitUntil([&] {
        client.Dispatch();
        return done();
    }, limit);
}

TEST(SocketIoClientBounds, ABinaryEventWithoutItsAttachmentLosesThatPacketNotTheSession) {
    ScriptedServer server([](Ws& ws, int) {
        ScriptedServer::Text(ws, R"(451-["lost",{"_placeholder":true,"num":0}])");
        ScriptedServer::Text(ws, "2");  // a ping between is no packet: the attachment may still come
        ScriptedServer::Text(ws, R"(42["after",{"n":1}])");
        ScriptedServer::Text(ws, R"(451-["bin",{"_placeholder":true,"num":0}])");
        ScriptedServer::Binary(ws, "\x01\x02");
        ScriptedServer::Text(ws, R"(42["after",{"n":2}])");
    });
    SocketIoClient client(Options(server.Port));
    std::vector<int> after;
    int lost = 0, bin = 0;
    client.On("after", [&](const Json& b) { after.push_back(b["n"].get<int>()); });
    client.On("lost", [&](const Json&) { ++lost; });
    client.On("bin", [&](const Json& b) { bin += b.is_binary() ? 1 : 0; });
    Engine::Log::Capture log;
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return after.size() == 2; })) << "later text packets are read";
    EXPECT_EQ(after, (std::vector<int>{1, 2}));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(bin, 1) << "a whole binary event still decodes";
    EXPECT_EQ(client.OpenCount(), 1) << "the session was not dropped for it";
    EXPECT_TRUE(log.Contains("attachments never came"));
    client.Close();
}

// A recovering server counts in its answer the kept events that follow; only a recovery's
// count marks events as missed, and a count that is no count marks none (or, past the queue
// bound, no more than the queue holds).
TEST(SocketIoClientBounds, TheMissedCountOfARecoveredAnswerIsTakenOnlyWhenItIsOne) {
    const struct {
        const char* name;
        const char* second;   // the second CONNECT answer
        std::vector<bool> missed;
    } cases[] = {
        {"two of three", R"({"sid":"s1","pid":"p1","missed":2})", {true, true, false}},
        {"none", R"({"sid":"s1","pid":"p1","missed":0})", {false, false, false}},
        {"absent", R"({"sid":"s1","pid":"p1"})", {false, false, false}},
        {"a string", R"({"sid":"s1","pid":"p1","missed":"2"})", {false, false, false}},
        {"negative", R"({"sid":"s1","pid":"p1","missed":-2})", {false, false, false}},
        {"a fraction", R"({"sid":"s1","pid":"p1","missed":1.5})", {false, false, false}},
        {"past the bound", R"({"sid":"s1","pid":"p1","missed":18446744073709551615})", {true, true, true}},
        {"not a recovery", R"({"sid":"s2","pid":"p2","missed":2})", {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(
            [](Ws& ws, int connection) {
                if (connection == 1) {
                    ScriptedServer::Text(ws, R"(42["seq",{"i":0},"7"])");   // an offset to present
                    ws.close(websocket::close_code::normal);
                    return;
                }
                for (int i = 1; i <= 3; ++i)
                    ScriptedServer::Text(ws, R"(42["seq",{"i":)" + std::to_string(i) + "},\"" + std::to_string(7 + i) + "\"]");
            },
            [&c](int connection) { return connection == 1 ? std::string(R"({"sid":"s1","pid":"p1"})") : std::string(c.second); });
        SocketIoClient client(Options(server.Port));   // a count past the queue bound is taken as the bound
        std::vector<bool> missed;
        client.On("seq", [&](const Json& b) {
            if (b["i"].get<int>() > 0) missed.push_back(client.Missed());
        });
        client.Connect();
        ASSERT_TRUE(PumpUntil(client, [&] { return missed.size() == 3; })) << missed.size();
        EXPECT_EQ(missed, c.missed);
        EXPECT_FALSE(client.Missed()) << "only while a missed event's handlers run";
        client.Close();
    }
}

TEST(SocketIoClientBounds, AFloodKeepsTheNewestEventsWithinTheQueueBound) {
    std::atomic<bool> written{false};
    ScriptedServer server([&](Ws& ws, int) {
        for (int i = 0; i < 300; ++i) ScriptedServer::Text(ws, R"(42["seq",{"i":)" + std::to_string(i) + "}]");
        ws.close(websocket::close_code::normal);  // the client has read all once it sees the close
        written = true;
    });
    auto options = Options(server.Port);
    options.MaxQueued = 100;
    options.Reconnect = false;
    SocketIoClient client(options);
    std::atomic<int> closes{0};
    client.OnClose = [&] { ++closes; };
    std::vector<int> seen;
    client.On("seq", [&](const Json& b) { seen.push_back(b["i"].get<int>()); });
    Engine::Log::Capture log;
    client.Connect();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return closes == 1; }, 10s)) << "no dispatch meanwhile";
    client.Dispatch();
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.front(), 200) << "the oldest went";
    EXPECT_EQ(seen.back(), 299);
    EXPECT_TRUE(log.Contains("received events dropped"));
    client.Close();
}

TEST(SocketIoClientBounds, AcknowledgementsOfAClosedConnectionAreDroppedNotAnsweredLater) {
    ScriptedServer server([](Ws& ws, int connection) {
        if (connection == 1) {
            (void)ScriptedServer::Read(ws);  // the event, never acknowledged
            ws.close(websocket::close_code::normal);
            return;
        }
        // A server that answers an id of the old connection on the new one.
        ScriptedServer::Text(ws, R"(430["late"])");
        ScriptedServer::Text(ws, R"(42["marker",{}])");
    });
    SocketIoClient client(Options(server.Port));
    int answered = 0, markers = 0;
    client.On("marker", [&](const Json&) { ++markers; });
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }));
    client.EmitWithAck("put", Json{{"x", 1}}, [&](const Json&) { ++answered; });
    ASSERT_TRUE(PumpUntil(client, [&] { return markers == 1; }));
    EXPECT_EQ(client.OpenCount(), 2);
    EXPECT_EQ(answered, 0) << "the old connection's acknowledgement was dropped at the close";
    client.Close();
}

TEST(SocketIoClientBounds, PastTheBoundTheOldestAwaitedAcknowledgementIsDropped) {
    ScriptedServer server([](Ws& ws, int) {
        for (int i = 0; i < 3; ++i) (void)ScriptedServer::Read(ws);
        for (int id = 0; id < 3; ++id) ScriptedServer::Text(ws, "43" + std::to_string(id) + "[true]");
    });
    auto options = Options(server.Port);
    options.MaxPendingAcks = 2;
    SocketIoClient client(options);
    std::vector<int> answered;
    client.Connect();
    ASSERT_TRUE(PumpUntil(client, [&] { return client.IsConnected(); }));
    Engine::Log::Capture log;
    for (int i = 0; i < 3; ++i) client.EmitWithAck("put", Json{{"i", i}}, [&, i](const Json&) { answered.push_back(i); });
    ASSERT_TRUE(PumpUntil(client, [&] { return answered.size() == 2; }));
    std::this_thread::sleep_for(100ms);
    client.Dispatch();
    EXPECT_EQ(answered, (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.Contains("the oldest is dropped"));
    client.Close();
}

}  // namespace
