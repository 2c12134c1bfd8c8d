// A headless app (its run state starts clean) with an in-memory preference store and a fixed
// seed, plus helpers to lay out boards by hand.
#pragma once
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/store/PlayerPrefs.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GameboardLogic.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/PuzzleEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace PuzzleTest {

constexpr float Frame = 1.f / 40.f;

// Records what a tile was last told to show.
class RecordingDisplay : public Engine::Component, public Puzzle::IGameTileDisplay {
public:
    Puzzle::TILE_DISPLAY_TYPE Last = Puzzle::TILE_DISPLAY_TYPE::NONE;
    std::string LastValue;
    int Calls = 0;
    void UpdateDisplay(Puzzle::TILE_DISPLAY_TYPE displayType, const std::string& tileValue) override {
        Last = displayType;
        LastValue = tileValue;
        ++Calls;
    }
};

class PuzzleTestBase : public ::testing::Test {
protected:
    PuzzleTestBase() {
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
        Engine::Random::Seed(1234);
        sounds = Puzzle::ScopedSubscription<Puzzle::PuzzleSound>(
            Puzzle::PuzzleEvents::Sound(), [this](Puzzle::PuzzleSound s) { Sounds.push_back(s); });
        popups = Puzzle::ScopedSubscription<Puzzle::PuzzlePopup>(
            Puzzle::PuzzleEvents::Popup(), [this](Puzzle::PuzzlePopup p) { Popups.push_back(p); });
    }
    ~PuzzleTestBase() override { Engine::PlayerPrefs::Use(nullptr); }

    int CountSounds(Puzzle::PuzzleSound s) const {
        int n = 0;
        for (auto x : Sounds) n += x == s;
        return n;
    }

    // A tile on the board at (x, y), not partnered; "r", "b", "y" pick the colour.
    Puzzle::GameboardTile* Put(Puzzle::GameboardLogic& board, int x, int y, char colour, bool enemy = false) {
        auto& go = app.ActiveScene().Spawn("Tile");
        go.Add<RecordingDisplay>();
        auto& tile = go.Add<Puzzle::GameboardTile>();
        tile.Init({x, y, 0}, nullptr, nullptr, enemy);
        tile.TileValue = colour == 'r' ? "red" : colour == 'b' ? "blue" : "yellow";
        if (!board.SetAtXY(x, y, &tile)) ADD_FAILURE() << "cell taken or invalid: " << x << "," << y;
        return &tile;
    }
    // A capsule on the board: the two halves partnered.
    std::pair<Puzzle::GameboardTile*, Puzzle::GameboardTile*> PutPill(Puzzle::GameboardLogic& board, int x0, int y0,
                                                                       char c0, int x1, int y1, char c1) {
        auto* a = Put(board, x0, y0, c0);
        auto* b = Put(board, x1, y1, c1);
        a->SetRelatedTile(b);
        b->SetRelatedTile(a);
        return {a, b};
    }

    Engine::App app;
    std::vector<Puzzle::PuzzleSound> Sounds;
    std::vector<Puzzle::PuzzlePopup> Popups;

private:
    Puzzle::ScopedSubscription<Puzzle::PuzzleSound> sounds;
    Puzzle::ScopedSubscription<Puzzle::PuzzlePopup> popups;
};

}  // namespace PuzzleTest
