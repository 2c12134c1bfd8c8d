// Every scene of the game, registered in one explicit list.
#pragma once

namespace Engine {
class App;
}

namespace VeskGame {
struct ServicesSettings;
}

// The loading scene also starts the services with these settings.
void RegisterScenes(Engine::App& app, const VeskGame::ServicesSettings& services);
