// Cost of one relayed match event inside the server, without the network: decoding the
// client's packet, the hub's checks and routing, and encoding the rival's packet.
#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/SocketIoPacket.h"
#include "server/GameHub.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace capsa::server;

namespace {

class NullPeer : public Peer {
public:
    explicit NullPeer(std::string id) : Peer(std::move(id)) {}
    void SendPacket(std::string sioText) override { benchmark::DoNotOptimize(sioText.data()); }
    void Disconnect() override {}
};

const std::string eventText = R"(2["eat.monster.games",{"room":"r_1234567890_12_1_2_012345","monster":17}])";

void BM_DecodeEvent(benchmark::State& state) {
    capsa::sio::SioDecoder decoder;
    for (auto _ : state) {
        capsa::sio::SioPacket p;
        auto r = decoder.FeedText(eventText, p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeEvent);

void BM_HubRelay(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "capsa-relay-bench";
    std::filesystem::create_directories(dir);
    Storage storage((dir / "b.db").string());
    Metrics metrics;
    HubOptions options;
    options.EventsPerSecond = 1e12;
    options.EventBurst = 1e12;
    GameHub hub(storage, metrics, options);
    auto a = std::make_shared<NullPeer>("a"), b = std::make_shared<NullPeer>("b");
    hub.OnConnect(a);
    hub.OnConnect(b);
    std::string room = "r_1234567890_12_1_2_012345";
    auto body = [&](const char* fb) {
        return Json::array({Json{{"room", room}, {"player", {{"FbId", fb}}}, {"maxPlayers", 2}}});
    };
    hub.OnEvent(a, "create.rooms", body("1234567890"), {});
    hub.OnEvent(b, "join.rooms", body("other"), {});
    Json args = Json::array({Json{{"room", room}, {"monster", 17}}});
    for (auto _ : state) hub.OnEvent(a, "eat.monster.games", args, {});
    state.SetItemsProcessed(state.iterations());
    storage.Close();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HubRelay);

void BM_DecodeRouteEncode(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "capsa-relay-bench2";
    std::filesystem::create_directories(dir);
    Storage storage((dir / "b.db").string());
    Metrics metrics;
    HubOptions options;
    options.EventsPerSecond = 1e12;
    options.EventBurst = 1e12;
    GameHub hub(storage, metrics, options);
    auto a = std::make_shared<NullPeer>("a"), b = std::make_shared<NullPeer>("b");
    hub.OnConnect(a);
    hub.OnConnect(b);
    std::string room = "r_1234567890_12_1_2_012345";
    auto body = [&](const char* fb) {
        return Json::array({Json{{"room", room}, {"player", {{"FbId", fb}}}, {"maxPlayers", 2}}});
    };
    hub.OnEvent(a, "create.rooms", body("1234567890"), {});
    hub.OnEvent(b, "join.rooms", body("other"), {});
    capsa::sio::SioDecoder decoder;
    const std::string frame = "4" + eventText;
    for (auto _ : state) {
        auto e = capsa::sio::DecodeEioText(frame);
        capsa::sio::SioPacket p;
        decoder.FeedText(e->Data, p);
        Json args = std::move(*p.Data);
        std::string name = args[0].get<std::string>();
        args.erase(args.begin());
        hub.OnEvent(a, name, std::move(args), p.Id);
    }
    state.SetItemsProcessed(state.iterations());
    storage.Close();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DecodeRouteEncode);

} // namespace

BENCHMARK_MAIN();
