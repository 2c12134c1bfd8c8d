// Where the puzzle hands over to parts built above it: sounds, result popups, the online match
// panel. The puzzle raises these; the sound bank, the screens and the online match subscribe
// (and unsubscribe when they go away). Listeners run synchronously, in subscription order.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Event.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Puzzle {

// One entry per sound shortcut the puzzle plays.
enum class PuzzleSound : int32_t {
    Music,         // the game's music track, at scene start
    StopAllMusic,  // before the won sequence's cheer
    Eat,           // once per cleared batch
    Yeah,          // level won
    Explosion,     // level lost, the bottle explodes
    MovePill,      // on-screen move buttons and their repeats
    RotatePill,    // on-screen rotate button
    Click,         // the pause button
};

// The popups the game scene opens.
enum class PuzzlePopup : int32_t {
    Win,            // reads GlobalGameManager Score and HudManager TotalTime, saves progress
    Lose,
    WinChallenge,   // online match won
    LoseChallenge,  // online match lost
    Pause,          // sets GameManager::GameState() to PAUSE; its resume sets PLAY
};

// One batch of cleared cells, for the presentation's rewards.
struct ClearedCell {
    int X = 0, Y = 0;
    std::string Colour;
    bool Virus = false;
};
struct ClearedBatch {
    std::vector<ClearedCell> Cells;
    int32_t Points = 0;
    int Chain = 1;  // 1: cleared by the capsule's lock; 2, 3 ...: the cascades after it
};

class PuzzleEvents {
public:
    static constexpr std::string_view PoolName = "Pools";

    static Engine::Event<PuzzleSound>& Sound() { return Instance().sound; }
    static Engine::Event<PuzzlePopup>& Popup() { return Instance().popup; }
    // A virus cleared during an online match (the match panel lowers and sends the count).
    static Engine::Event<>& ChallengeVirusEaten() { return Instance().challengeVirusEaten; }
    // A blocked entry in an online match: tell the server and the opponent, before the popup.
    static Engine::Event<>& ChallengeLose() { return Instance().challengeLose; }
    // An advert banner at a placement ("game" at scene start).
    static Engine::Event<std::string_view>& ShowBanner() { return Instance().showBanner; }
    // The game scene was asked for a level without a row and sends the player elsewhere.
    static Engine::Event<int>& NoSuchLevel() { return Instance().noSuchLevel; }
    // A batch was cleared and scored (after its tiles died).
    static Engine::Event<const ClearedBatch&>& Cleared() { return Instance().cleared; }

    static void Play(PuzzleSound s) { Sound().Raise(s); }
    static void Show(PuzzlePopup p) { Popup().Raise(p); }

private:
    // The running App's events: a run's listeners go with it.
    static PuzzleEvents& Instance() { return Engine::RunStateOf<PuzzleEvents>(); }
    Engine::Event<PuzzleSound> sound;
    Engine::Event<PuzzlePopup> popup;
    Engine::Event<> challengeVirusEaten;
    Engine::Event<> challengeLose;
    Engine::Event<std::string_view> showBanner;
    Engine::Event<int> noSuchLevel;
    Engine::Event<const ClearedBatch&> cleared;
};

// Unsubscribes when it goes out of scope, so a listener never outlives its owner.
template <class... Args>
class ScopedSubscription {
public:
    ScopedSubscription() = default;
    ScopedSubscription(Engine::Event<Args...>& e, typename Engine::Event<Args...>::Listener fn)
        : event(&e), id(e.Subscribe(std::move(fn))) {}
    ScopedSubscription(ScopedSubscription&& o) noexcept : event(o.event), id(o.id) { o.event = nullptr; }
    ScopedSubscription& operator=(ScopedSubscription&& o) noexcept {
        if (this != &o) {
            Reset();
            event = o.event;
            id = o.id;
            o.event = nullptr;
        }
        return *this;
    }
    ~ScopedSubscription() { Reset(); }
    void Reset() {
        if (event) event->Unsubscribe(id);
        event = nullptr;
    }

private:
    Engine::Event<Args...>* event = nullptr;
    typename Engine::Event<Args...>::Id id = 0;
};

}  // namespace Puzzle
