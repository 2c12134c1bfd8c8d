/*
 * Puts the scene's camera into the current renderer and turns the puzzle's sound requests into
 * calls on the sound shortcuts. GameCamera saves the old view on waking and restores it on
 * destruction, so the two must run as a pair. PuzzleSoundPlayer keeps its once-only flag in the
 * run's state, where Install and Installed both read it.
 */
#include "puzzle/view/PresentationBridges.h"

#include "engine/core/App.h"
#include "engine/render/Renderer.h"
#include "services/sound/SoundManager.h"
#include "services/sound/SoundUtils.h"

namespace PuzzleView {

void GameCamera::Awake() {
    MonoBase::Awake();
    Engine::Renderer* r = Engine::Renderer::Current();
    // With no renderer nothing is saved and applied stays false, so OnDestroy will not write
    // unsaved defaults into a renderer that is there later.
    if (!r) return;
    oldCenter = r->Camera.Center;
    oldSize = r->Camera.OrthographicSize;
    oldClear = r->ClearColor;
    r->Camera = {Center, OrthographicSize};
    r->ClearColor = ClearColor;
    applied = true;
}

void GameCamera::OnDestroy() {
    Engine::Renderer* r = Engine::Renderer::Current();
    if (!r || !applied) return;
    r->Camera = {oldCenter, oldSize};
    r->ClearColor = oldClear;
}

void PuzzleSoundPlayer::Play(Puzzle::PuzzleSound sound) {
    using Puzzle::PuzzleSound;
    using Tavri::SoundUtils;
    switch (sound) {
        case PuzzleSound::Music: SoundUtils::Music(); break;
        case PuzzleSound::StopAllMusic:
            // Asks the manager itself; with no instance the request is dropped.
            if (auto* manager = Tavri::SoundManager::Instance()) manager->StopAllMusic();
            break;
        case PuzzleSound::Eat: SoundUtils::Eat(); break;
        case PuzzleSound::Yeah: SoundUtils::Yeah(); break;
        case PuzzleSound::Explosion: SoundUtils::Explosion(); break;
        case PuzzleSound::MovePill: SoundUtils::MovePill(); break;
        case PuzzleSound::RotatePill: SoundUtils::RotatePill(); break;
        case PuzzleSound::Click: SoundUtils::Click(); break;
    }
}

namespace {
struct SoundsInstalled {
    bool Done = false;
};
}  // namespace

void PuzzleSoundPlayer::Install() {
    bool& done = Engine::RunStateOf<SoundsInstalled>().Done;
    // A second subscription would play each request twice.
    if (done) return;
    done = true;
    // For the whole run: never unsubscribed, the run's events go with it.
    Puzzle::PuzzleEvents::Sound().Subscribe([](Puzzle::PuzzleSound s) { Play(s); });
}

bool PuzzleSoundPlayer::Installed() { return Engine::RunStateOf<SoundsInstalled>().Done; }

}  // namespace PuzzleView
