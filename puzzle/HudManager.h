// The single-player heads-up display's state: the level caption, the viruses left and the
// seconds played. The drawing reads TxtLevel and TxtVirus (and hears OnLabelsChanged); in an
// online match the HUD stands aside and the match panel counts instead.
#pragma once
#include "engine/core/Event.h"
#include "services/framework/Singletons.h"

#include <cstdint>
#include <string>

namespace Puzzle {

class HudManager : public Tavri::SingletonGame<HudManager> {
public:
    std::string TxtLevel;  // e.g. "12/130"
    std::string TxtVirus;  // viruses left
    int32_t TotalVirus = 0;
    int32_t TotalTime = 0;  // whole seconds since the level started, pauses included
    Engine::Event<> OnLabelsChanged;

    void Init();
    // The seconds counter; a result popup ends it with StopAllRoutines.
    void StartTime();
    // One virus fewer.
    void UpdateVirus();
    void OnClickPause();

protected:
    void Start() override;

private:
    Engine::Routine countSeconds();
};

}  // namespace Puzzle
