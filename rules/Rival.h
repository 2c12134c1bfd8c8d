// The computer rival of VS CPU: it plays its own session of the race's bottle through the five
// inputs a player has, within the human limits of its strength (time to decide, presses a
// second, when it drops, how far it looks ahead, how often it picks a worse place).
#pragma once
#include "rules/Session.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace Rules {

enum class Strength : uint8_t { Beginner = 0, Casual = 1, Skilled = 2, Expert = 3 };
inline constexpr int StrengthCount = 4;

// "beginner", "casual", "skilled", "expert": the names options and saved records use.
std::string_view StrengthName(Strength strength);
// Any case; none for an unknown name.
std::optional<Strength> ParseStrength(std::string_view name);

class Rival {
public:
    // `luck` seeds the rival's own choices (its mistakes), apart from the bottle's seed.
    Rival(Strength strength, const SessionConfig& bottle, uint32_t luck);
    ~Rival();
    Rival(Rival&&) noexcept;
    Rival& operator=(Rival&&) noexcept;

    // One simulation step: the rival presses what its limits allow at this step, then its
    // session advances. Nothing once the game has ended.
    void Advance();

    const Session& Board() const { return session; }
    Strength Level() const { return strength; }
    bool Ended() const { return session.Ended(); }

private:
    struct Mind;
    Strength strength;
    Session session;
    std::unique_ptr<Mind> mind;
};

}  // namespace Rules
