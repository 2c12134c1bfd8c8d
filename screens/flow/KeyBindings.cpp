/*
 * Holds the keys of the remappable buttons in Engine::Input and mirrors them as one text in
 * PlayerPrefs. Load sets the defaults and lays the stored text over them only if Decode accepts it
 * whole; Assign changes the live keys, then stores what Encode reads back from Input. Actions is
 * the list these functions walk, so adding a button there also makes texts stored earlier
 * incomplete, and Load then falls back to the defaults.
 */
#include "screens/flow/KeyBindings.h"

#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"

#include <algorithm>
#include <set>

namespace Screens::KeyBindings {

using Engine::Input;
using Engine::Key;

const std::vector<Action>& Actions() {
    static const std::vector<Action> actions = {{Input::MoveLeft, "Move left"},
                                                {Input::MoveRight, "Move right"},
                                                {Input::MoveDown, "Drop"},
                                                {Input::RotateLeft, "Rotate left"},
                                                {Input::RotateRight, "Rotate right"}};
    return actions;
}

bool Assignable(Key key) {
    return key != Key::Unknown && key != Key::Escape && key != Key::AppBack && key != Key::Count;
}

namespace {

std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // The <= keeps empty pieces: "a;" gives "a" and "", and an empty text gives one empty piece,
    // which Decode refuses for want of a '='.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(by, start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void store() {
    if (!Engine::PlayerPrefs::SetString(PrefKey, Encode()))
        Engine::Log::Warning("Keys: the remapped keys could not be stored; they last until the game closes");
}

}  // namespace

std::string Encode() {
    std::string out;
    for (const Action& a : Actions()) {
        if (!out.empty()) out += ';';
        out += std::string(a.Button) + '=';
        const auto keys = Input::KeysOf(a.Button);
        for (size_t i = 0; i < keys.size(); ++i) out += (i ? "+" : "") + Input::KeyName(keys[i]);
    }
    return out;
}

bool Decode(std::string_view text, std::vector<std::pair<std::string, std::vector<Key>>>& out) {
    // On a false return `out` may still hold the entries read before the bad one, so use it only
    // after true.
    out.clear();
    std::set<std::string_view> known;
    for (const Action& a : Actions()) known.insert(a.Button);
    std::set<std::string_view> seenButtons;
    // One set for all buttons: "MoveLeft=X;MoveRight=X" fails at the second X.
    std::set<Key> seenKeys;
    for (std::string_view entry : Split(text, ';')) {
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string_view button = entry.substr(0, eq);
        if (!known.count(button) || !seenButtons.insert(button).second) return false;
        std::vector<Key> keys;
        for (std::string_view name : Split(entry.substr(eq + 1), '+')) {
            const Key k = Input::KeyFromName(name);
            if (!Assignable(k) || !seenKeys.insert(k).second) return false;
            keys.push_back(k);
        }
        out.emplace_back(std::string(button), std::move(keys));
    }
    // Unknown and repeated buttons were refused above, so an equal count means each action is
    // present exactly once.
    return out.size() == Actions().size();
}

void Load() {
    // The defaults go in first, so both early returns below leave a working set.
    for (const Action& a : Actions()) Input::SetKeys(a.Button, Input::DefaultKeysOf(a.Button));
    if (!Engine::PlayerPrefs::HasKey(PrefKey)) return;
    const std::string text = Engine::PlayerPrefs::GetString(PrefKey);
    std::vector<std::pair<std::string, std::vector<Key>>> keys;
    if (!Decode(text, keys)) {
        Engine::Log::Warning("Keys: the stored keys \"" + text.substr(0, 200) + "\" are not a usable set; the default keys are used");
        return;
    }
    for (auto& [button, list] : keys) Input::SetKeys(button, std::move(list));
}

void Assign(std::string_view button, Key key) {
    if (!Assignable(key)) return;
    // Read before anything changes, because the loop may hand the old first key to another button.
    const auto old = Input::KeysOf(button);
    for (const Action& a : Actions()) {
        if (a.Button == button) continue;
        auto keys = Input::KeysOf(a.Button);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
        // With X and Up on another button, assigning X here leaves it Up; with X alone, it is
        // emptied and takes this button's old first key.
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
        // The other button takes this one's old key rather than none.
        if (keys.empty() && !old.empty() && old.front() != key) keys.push_back(old.front());
        Input::SetKeys(a.Button, keys);
    }
    Input::SetKeys(button, {key});
    store();
}

void Reset() {
    for (const Action& a : Actions()) Input::SetKeys(a.Button, Input::DefaultKeysOf(a.Button));
    Engine::PlayerPrefs::DeleteKey(PrefKey);
}

std::string Describe(std::string_view button) {
    std::string out;
    for (Key k : Input::KeysOf(button)) out += (out.empty() ? "" : " / ") + Input::KeyName(k);
    return out.empty() ? "-" : out;
}

}  // namespace Screens::KeyBindings
