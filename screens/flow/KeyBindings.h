// The player's keyboard keys for the game's buttons, kept in the settings store: one key per
// button once remapped, a reset to the defaults, and the gamepad's buttons never touched.
#pragma once
#include "engine/input/Input.h"

#include <string>
#include <string_view>
#include <vector>

namespace Screens::KeyBindings {

inline constexpr const char* PrefKey = "KeyBindings";

struct Action {
    std::string_view Button;  // an Engine::Input button name
    const char* Caption;
};
// The remappable buttons, in the order the settings list them.
const std::vector<Action>& Actions();

// Keys a button may take: not Escape or the back key (they leave screens), not Unknown.
bool Assignable(Engine::Key key);
// The stored keys over the defaults. A stored text that names no key, repeats a key or leaves
// a button without one is set aside for the defaults, and said once in the log.
void Load();
// `key` becomes `button`'s only key; a button that had it gets `button`'s old first key
// instead, so no button is left without one. Stored at once.
void Assign(std::string_view button, Engine::Key key);
// The defaults back, and nothing stored.
void Reset();
// "X / Up": the keys of `button` as the settings show them.
std::string Describe(std::string_view button);

// The stored form ("MoveLeft=Left;RotateRight=X+Up") of the current keys, and its reading
// (false when it is not a complete, unambiguous set).
std::string Encode();
bool Decode(std::string_view text, std::vector<std::pair<std::string, std::vector<Engine::Key>>>& out);

}  // namespace Screens::KeyBindings
