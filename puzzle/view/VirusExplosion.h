// The burst left where a tile was removed. It comes from the effect pool and gives itself back
// after timeDestroy seconds of game time; switched off earlier, it forgets the wait.
#pragma once
#include "engine/core/Routine.h"
#include "services/framework/MonoBase.h"

#include <string>

namespace PuzzleView {

class VirusExplosion : public Tavri::MonoBase {
public:
    float timeDestroy = 0.35f;
    std::string PoolName = "Pools";
    std::string Clip;  // restarted on every spawn when set

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Routine giveBack();
    Engine::RoutineHandle waiting;
};

}  // namespace PuzzleView
