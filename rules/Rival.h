// The computer rival of VS CPU: it plays its own session of the race's bottle through the five
// inputs a player has, within the human limits of its strength (time to decide, presses a
// second, when it drops, how far it looks ahead, how often it picks a worse place).
#pragma once
#include "rules/Replay.h"
#include "rules/Session.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Rules {

enum class Strength : uint8_t { Beginner = 0, Casual = 1, Skilled = 2, Expert = 3 };
inline constexpr int StrengthCount = 4;

// "beginner", "casual", "skilled", "expert": the names options and saved records use.
std::string_view StrengthName(Strength strength);
// Any case; none for an unknown name.
std::optional<Strength> ParseStrength(std::string_view name);

class Rival {
public:
    // A strength as human limits, in simulation steps (240 a second).
    struct Limits {
        int32_t DecideSteps = 0;      // from a capsule's release to its first press
        int32_t DecideJitter = 0;     // up to this much longer, capsule by capsule
        int32_t PressGap = 0;         // between two moves or turns
        int32_t DropDelay = 0;        // from the capsule's last move to its first soft drop
        int32_t DropGap = 0;          // between two soft drops; 0: it lets the capsule fall
        bool LooksAhead = false;      // plans again with the "next" capsule once the preview shows it
        int32_t MistakePermille = 0;  // capsules out of 1000 placed worse than it could
        int32_t MistakeDepth = 1;     // how far down its list such a placement may come
    };
    static Limits LimitsOf(Strength strength);

    // `luck` seeds the rival's own choices (its mistakes), apart from the bottle's seed.
    Rival(Strength strength, const SessionConfig& bottle, uint32_t luck);
    // A player of other limits (a benchmark's reference); `label` is what Level() names.
    Rival(Strength label, const Limits& limits, const SessionConfig& bottle, uint32_t luck);
    ~Rival();
    Rival(Rival&&) noexcept;
    Rival& operator=(Rival&&) noexcept;

    // One simulation step: the rival presses what its limits allow at this step, then its
    // session advances. Nothing once the game has ended.
    void Advance();

    const Session& Board() const { return session; }
    Strength Level() const { return strength; }
    bool Ended() const { return session.Ended(); }
    // Every press that reached the capsule, with its step: what a recorder would have kept.
    const std::vector<TimedInput>& Presses() const;
    // The game so far as a replay, to verify as the server would (replays keep no bottle shape:
    // only a game on the standard bottle re-plays).
    Replay Record() const;

private:
    struct Mind;
    Strength strength;
    Session session;
    std::unique_ptr<Mind> mind;
};

}  // namespace Rules
