#include "app/Scenes.h"

#include "engine/core/App.h"
#include "puzzle/MainGameScene.h"

void RegisterScenes(Engine::App& app) {
    Puzzle::RegisterPuzzleScenes(app);
}
