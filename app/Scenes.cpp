#include "app/Scenes.h"

#include "engine/core/App.h"

void RegisterScenes(Engine::App& app) {
    (void)app;
}
