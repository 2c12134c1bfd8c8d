/*
 * Shows the linked panel at start in single play, if it still exists.
 */
#include "screens/flow/HeaderPanel.h"

#include "engine/core/GameObject.h"
#include "puzzle/GameContext.h"

namespace Screens {

void HeaderPanel::Start() {
    if (Puzzle::GameContext::IsChallenge()) return;
    if (auto* p = Panel.Get()) p->SetActive(true);
}

}  // namespace Screens
