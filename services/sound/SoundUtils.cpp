/*
 * Turns named game events into calls on the live SoundManager, which is looked up anew for each
 * call and applies its own sound and music switches.
 */
#include "services/sound/SoundUtils.h"

#include "services/sound/SoundManager.h"

#include <algorithm>
#include <string>

namespace Tavri {

namespace {
void Effect(const char* clip) {
    if (auto* m = SoundManager::Instance()) m->PlaySound(clip);
}
}  // namespace

void SoundUtils::Click() { Effect("button"); }
void SoundUtils::Eat() { Effect("eat"); }
// A chain below 2 is silent and anything above 5 is capped: 3 plays "combo_3", 7 plays "combo_5".
void SoundUtils::Combo(int chain) {
    if (chain < 2) return;
    Effect(("combo_" + std::to_string(std::min(chain, 5))).c_str());
}
void SoundUtils::MovePill() { Effect("move_pill"); }
void SoundUtils::RotatePill() { Effect("move_pill"); }
void SoundUtils::GameOver() { Effect("game_over"); }
void SoundUtils::Win() { Effect("win"); }
void SoundUtils::Wood() { Effect("wood"); }
void SoundUtils::Explosion() { Effect("explosion"); }
void SoundUtils::Yeah() { Effect("yeah"); }

void SoundUtils::Music() {
    if (auto* m = SoundManager::Instance()) m->PlayMusic(MUSIC, m->volumeMusic, false);
}

void SoundUtils::ReplayMusic() {
    if (auto* m = SoundManager::Instance()) m->ReplayMusic(MUSIC);
}

}  // namespace Tavri
