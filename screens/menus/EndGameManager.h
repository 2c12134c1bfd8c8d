// The end screen after the last level of a difficulty.
#pragma once
#include "services/framework/MonoBase.h"

namespace Screens {

class EndGameManager : public Tavri::MonoBase {
public:
    void OnClickMenu();
    void OnClickMoreGame();  // the click only: the promoted games live elsewhere
};

}  // namespace Screens
