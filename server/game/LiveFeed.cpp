// The spectators' read-only view of the running matches.
#include "server/game/GameHub.h"

#include <charconv>
#include <chrono>
#include <shared_mutex>

namespace capsa::server {

namespace {

// The room string ends in _<viruses>_<mode>_2_<code>; the maker's id before it may hold '_'.
int VirusesOf(std::string_view str) {
    // Three cuts drop the code, the 2 and the mode, working from the right so that underscores in
    // the maker's id do no harm: "a_b_40_1_2_xyz" becomes "a_b_40", and the last cut leaves "40".
    // Too few fields give 0.
    for (int field = 0; field < 3; ++field) {
        auto cut = str.rfind('_');
        if (cut == std::string_view::npos) return 0;
        str = str.substr(0, cut);
    }
    auto cut = str.rfind('_');
    if (cut == std::string_view::npos) return 0;
    auto digits = str.substr(cut + 1);
    int n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole field must be a number: "40x", an empty field or a value too large for int gives
    // 0.
    return ec == std::errc{} && end == digits.data() + digits.size() ? n : 0;
}

// A missing or non-string value becomes empty text instead of an exception.
std::string TextOf(const Json& config, const char* key) {
    auto it = config.find(key);
    return it != config.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

} // namespace

std::vector<GameHub::LiveMatch> GameHub::LiveMatches() {
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
    std::vector<LiveMatch> out;
    std::shared_lock lk(m);
    for (const auto& [str, room] : rooms) {
        if (!room->Playing || room->Seats.size() < 2) continue;
        LiveMatch match;
        match.Code = room->Code;
        match.Viruses = VirusesOf(room->Str);
        // The clock is read before the lock is taken, so a match that started while this thread
        // waited would otherwise show a negative time.
        match.RunningMs = std::max<int64_t>(0, now - room->StartedMs.load(std::memory_order_relaxed));
        for (size_t i = 0; i < room->Seats.size() && i < 2; ++i) {
            const auto& seat = room->Seats[i];
            // Left is indexed by seat position, as RelayMonster writes it; it is atomic because
            // relays may store to it under the same shared lock.
            match.Seats.push_back({TextOf(seat.Config, "Username"), TextOf(seat.Config, "CountryCode"),
                                   room->Left[i].load(std::memory_order_relaxed)});
        }
        out.push_back(std::move(match));
    }
    return out;
}

} // namespace capsa::server
