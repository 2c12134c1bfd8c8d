// Small scene components that sit with the game scene's state: which kind of screen a scene
// is, the intro that starts the score keeper afresh, and the outro that counts up the score
// and the high score.
#pragma once
#include "engine/core/Event.h"
#include "services/framework/Singletons.h"

#include <cstdint>

namespace Puzzle {

enum class ScreenType : int32_t { MenuScreen = 0, LeaderScreen = 1, MainGameScreen = 2 };

class ScreenContext : public Tavri::SingletonGame<ScreenContext> {
public:
    Puzzle::ScreenType ScreenType = Puzzle::ScreenType::MenuScreen;
    bool IsMenuScreen() const { return ScreenType == Puzzle::ScreenType::MenuScreen; }
    bool IsLeaderScreen() const { return ScreenType == Puzzle::ScreenType::LeaderScreen; }
    bool IsMainGameScreen() const { return ScreenType == Puzzle::ScreenType::MainGameScreen; }
};

// Starts the score keeper and the effect bank (SoundControl) afresh when its scene starts.
class IntroSceneLogic : public Tavri::MonoBase {
protected:
    void Start() override;
};

// A label that shows a number, counting toward it or at once (the counting label).
class IValueLabel {
public:
    virtual ~IValueLabel() = default;
    virtual void SetValue(int32_t newValue, bool immediate) = 0;
};

// Counts the last score and the high score up on their labels when its scene starts.
class OutroSceneLogic : public Tavri::MonoBase {
public:
    IValueLabel* ScoreLabel = nullptr;
    IValueLabel* HighScoreLabel = nullptr;

protected:
    void Start() override;
};

}  // namespace Puzzle
