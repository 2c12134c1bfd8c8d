// Every scene of the game, registered in one explicit list.
#pragma once

namespace Engine {
class App;
}

void RegisterScenes(Engine::App& app);
