// What a node pays for a raced match beyond its relays: a real three-minute match (two players
// racing one seeded bottle) fed to capsa-server's hub as the clients stream it, each side's
// `input.games` batches of a quarter second decoded from their wire text and re-played as they
// arrive, then the loser's result. Measured over whole matches, both sides; nothing extrapolated.
#include "bench/rules/ThreeMinuteMatch.h"
#include "engine/net/sio/SocketIoPacket.h"
#include "rules/Bot.h"
#include "rules/Replay.h"
#include "rules/Rules.h"
#include "server/game/GameHub.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using capsa::server::Json;

// Stands in for a connected client: packets the hub sends are counted and dropped, so no network
// cost enters the measurement. The count shows afterwards whether the hub sent this peer anything.
class QuietPeer : public capsa::server::Peer {
public:
    explicit QuietPeer(std::string id) : Peer(std::move(id)) {}
    void SendPacket(std::string) override { ++sent; }
    void SendBinaryPacket(std::string, std::vector<std::string>) override { ++sent; }
    void Disconnect() override {}
    size_t sent = 0;
};

// One side's stream as its client sends it: a text frame per quarter second that has inputs.
std::vector<std::pair<int64_t, std::string>> Frames(const Rules::Replay& side, const std::string& room) {
    std::vector<std::pair<int64_t, std::string>> frames;
    size_t i = 0;
    while (i < side.Inputs.size()) {
        // First step of the next 60-step window: step 59 gives 60, step 60 gives 120. It is
        // greater than the current input's step, so the inner loop takes at least one input and
        // the outer loop ends. Windows without inputs give no frame.
        const int64_t end = (side.Inputs[i].Step / 60 + 1) * 60;
        Json batch = Json::array();
        for (; i < side.Inputs.size() && side.Inputs[i].Step < end; ++i)
            batch.push_back(Json::array({side.Inputs[i].Step, static_cast<int>(side.Inputs[i].What)}));
        // Stamped with the window's end, when its last input is already known; the replay below
        // uses this as the arrival time.
        frames.emplace_back(end, capsa::sio::EncodeEventText("input.games", Json{{"room", room}, {"inputs", batch}}));
    }
    return frames;
}

void BM_HubReplaysAThreeMinuteMatch(benchmark::State& state) {
    // Static, so the match is played out once even if the library calls this function again.
    static const BenchMatch::Sides sides = BenchMatch::ThreeMinuteMatch(4);
    const auto dir = std::filesystem::temp_directory_path() / ("capsa-match-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // The enclosing block destroys the hub and then the storage before the directory is
        // removed below.
        capsa::server::Storage storage((dir / "s.db").string());
        capsa::server::Metrics metrics;
        capsa::server::HubOptions options;
        // The same seed the recorded match was made with, so its inputs meet the bottle they were
        // played on.
        options.SeedSource = [] { return 4u; };
        options.EventsPerSecond = 1e6;   // the bench's pace is not a client's
        options.EventBurst = 1e6;
        capsa::server::GameHub hub(storage, metrics, options);
        double now = 0;
        // Captured by reference: assigning `now` moves the hub's time, so three minutes of play
        // pass without waiting.
        hub.SetClock([&] { return now; });
        int match = 0;
        size_t frames = 0;
        double bytes = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Fresh ids and a fresh room for each match, so none meets the state of an earlier
            // one; match 0 plays in "r_h0_50_0_2_100000".
            const std::string code = std::to_string(100000 + match % 900000);
            const std::string host = "h" + std::to_string(match), guest = "g" + std::to_string(match);
            const std::string room = "r_" + host + "_50_0_2_" + code;
            auto a = std::make_shared<QuietPeer>(host), b = std::make_shared<QuietPeer>(guest);
            hub.Admit(a, Json{{"FbId", host}, {"races", 1}});
            hub.OnConnect(a);
            hub.Admit(b, Json{{"FbId", guest}, {"races", 1}});
            hub.OnConnect(b);
            const Json player = {{"Username", "x"}, {"CountryCode", "US"}};
            Json ja = player, jb = player;
            ja["FbId"] = host;
            jb["FbId"] = guest;
            hub.OnEvent(a, "create.rooms", Json::array({Json{{"room", room}, {"player", ja}, {"maxPlayers", 2}}}), {});
            hub.OnEvent(b, "join.rooms", Json::array({Json{{"room", room}, {"player", jb}, {"maxPlayers", 2}}}), {});
            // The host streams the losing side, which is why `a` reports the loss below. Encoding
            // is the clients' work and stays untimed.
            const auto fa = Frames(sides.Loser, room), fb = Frames(sides.Winner, room);
            const double start = now;
            state.ResumeTiming();
            // The two streams interleaved in time, as they reach the node.
            size_t ia = 0, ib = 0;
            while (ia < fa.size() || ib < fb.size()) {
                // Merges by window end, `a` first on a tie: ends 60, 180 for `a` and 60, 120 for
                // `b` go a60, b60, b120, a180. Once one stream runs out, the other is drained.
                const bool takeA = ib >= fb.size() || (ia < fa.size() && fa[ia].first <= fb[ib].first);
                const auto& [end, text] = takeA ? fa[ia++] : fb[ib++];
                now = start + static_cast<double>(end) / Rules::StepsPerSecond;
                auto packet = capsa::sio::DecodeSioText(text);
                if (!packet || !packet->Data) state.SkipWithError("a frame that does not decode");
                // The decoded data is the event array, name first; the hub takes the name
                // separately, so only the payload is passed on.
                Json args = Json::array({(*packet->Data)[1]});
                hub.OnEvent(takeA ? a : b, "input.games", std::move(args), {});
                bytes += static_cast<double>(text.size());
            }
            // Sent after both streams are through, so the hub has every input before the result.
            hub.OnEvent(a, "lose.games", Json::array({Json{{"room", room}}}), {});
            state.PauseTiming();
            frames += fa.size() + fb.size();
            if (b->sent == 0 || metrics.RacesForfeited.load() != 0) state.SkipWithError("the match was not decided as played");
            hub.OnDisconnect(a, "done");
            hub.OnDisconnect(b, "done");
            now += 1;
            ++match;
            // The timer must be running again when the loop's body ends, since the library stops
            // it itself after the last iteration.
            state.ResumeTiming();
        }
        const double seconds = static_cast<double>(sides.Loser.EndStep) / Rules::StepsPerSecond;
        state.counters["match_s"] = seconds;
        state.counters["frames_per_match"] = static_cast<double>(frames) / static_cast<double>(match);
        // Per second of match time, not of measured time; text frames only.
        state.counters["stream_B_per_s_both"] = bytes / static_cast<double>(match) / seconds;
        state.counters["inputs_both"] = static_cast<double>(sides.Loser.Inputs.size() + sides.Winner.Inputs.size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HubReplaysAThreeMinuteMatch)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
