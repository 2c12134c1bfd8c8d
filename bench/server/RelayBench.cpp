// Cost of one relayed match event inside the server, without the network: decoding the
// client's packet, the hub's checks and routing, and encoding the rival's packet.
#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/SocketIoPacket.h"
#include "server/game/GameHub.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

using namespace capsa::server;

namespace {

class NullPeer : public Peer {
public:
    explicit NullPeer(std::string id) : Peer(std::move(id)) {}
    void SendPacket(std::string sioText) override { benchmark::DoNotOptimize(sioText.data()); }
    void SendBinaryPacket(std::string sioText, std::vector<std::string>) override { SendPacket(std::move(sioText)); }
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

// A hub with two players seated in one room, on a throw-away database of its own.
struct PairedHub {
    static constexpr const char* Room = "r_1234567890_12_1_2_012345";
    std::filesystem::path dir;
    Storage storage;
    Metrics metrics;
    GameHub hub;
    std::shared_ptr<NullPeer> a = std::make_shared<NullPeer>("a"), b = std::make_shared<NullPeer>("b");

    PairedHub()
        : dir(MakeDir()), storage((dir / "b.db").string()), hub(storage, metrics, Unlimited()) {
        hub.OnConnect(a);
        hub.OnConnect(b);
        auto body = [](const char* fb) {
            return Json::array({Json{{"room", Room}, {"player", {{"FbId", fb}}}, {"maxPlayers", 2}}});
        };
        hub.OnEvent(a, "create.rooms", body("1234567890"), {});
        hub.OnEvent(b, "join.rooms", body("other"), {});
    }
    ~PairedHub() {
        storage.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static std::filesystem::path MakeDir() {
        auto d = std::filesystem::temp_directory_path() /
                 ("capsa-relay-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(d);
        return d;
    }
    static HubOptions Unlimited() {
        HubOptions options;  // the bench is one very fast client
        options.EventsPerSecond = 1e12;
        options.EventBurst = 1e12;
        return options;
    }
};

void BM_HubRelay(benchmark::State& state) {
    PairedHub h;
    Json args = Json::array({Json{{"room", PairedHub::Room}, {"monster", 17}}});
    for (auto _ : state) h.hub.OnEvent(h.a, "eat.monster.games", args, {});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HubRelay);

void BM_DecodeRouteEncode(benchmark::State& state) {
    PairedHub h;
    capsa::sio::SioDecoder decoder;
    const std::string frame = "4" + eventText;
    for (auto _ : state) {
        auto e = capsa::sio::DecodeEioText(frame);
        capsa::sio::SioPacket p;
        decoder.FeedText(e->Data, p);
        Json args = std::move(*p.Data);
        std::string name = args[0].get<std::string>();
        args.erase(args.begin());
        h.hub.OnEvent(h.a, name, std::move(args), p.Id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRouteEncode);

// The same event as the transport hands it over: the game's own text, read without a tree.
void BM_RelayText(benchmark::State& state) {
    PairedHub h;
    const std::string_view args = std::string_view(eventText).substr(1);   // after the packet type
    for (auto _ : state) h.hub.OnEventText(h.a, args);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayText);

}  // namespace

BENCHMARK_MAIN();
