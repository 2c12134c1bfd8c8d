#include "rules/Rival.h"

#include <array>
#include <cctype>

namespace Rules {

namespace {
constexpr std::array<std::string_view, StrengthCount> Names{"beginner", "casual", "skilled", "expert"};
}

std::string_view StrengthName(Strength strength) { return Names[static_cast<size_t>(strength)]; }

std::optional<Strength> ParseStrength(std::string_view name) {
    for (size_t i = 0; i < Names.size(); ++i) {
        const std::string_view n = Names[i];
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t c = 0; c < n.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(name[c])) == n[c];
        if (same) return static_cast<Strength>(i);
    }
    return std::nullopt;
}

// Not yet a player: it lets every capsule fall where it is released.
struct Rival::Mind {};

Rival::Rival(Strength inStrength, const SessionConfig& bottle, uint32_t)
    : strength(inStrength), session(bottle), mind(std::make_unique<Mind>()) {}
Rival::~Rival() = default;
Rival::Rival(Rival&&) noexcept = default;
Rival& Rival::operator=(Rival&&) noexcept = default;

void Rival::Advance() {
    if (!session.Ended()) session.Advance();
}

}  // namespace Rules
