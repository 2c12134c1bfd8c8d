// The single-player heads-up display's state: the level caption, the viruses left and the
// seconds played. The drawing reads TxtLevel and TxtVirus (and hears OnLabelsChanged); in an
// online match the HUD stands aside and the match panel counts instead.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "services/framework/Singletons.h"

#include <cstdint>
#include <string>

namespace Puzzle {

class GameLogic;

class HudManager : public Tavri::SingletonGame<HudManager> {
public:
    std::string TxtLevel;  // e.g. "12/130"
    std::string TxtVirus;  // viruses left
    int32_t TotalVirus = 0;
    // Whole seconds since the level started, pauses included; in a replay, the replay's own
    // seconds (its steps), whatever its speed and however it was paused or stepped.
    int32_t TotalTime = 0;
    Engine::Event<> OnLabelsChanged;

    void Init();
    // The seconds counter; a result popup ends it with StopAllRoutines.
    void StartTime();
    // One virus fewer.
    void UpdateVirus();
    void OnClickPause();

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    Engine::Routine countSeconds();
    Engine::Ref<GameLogic> replay;  // the game being played back, if it is one
};

}  // namespace Puzzle
