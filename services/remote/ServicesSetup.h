// Puts the services on the first scene: the configuration fetcher with its settings and the
// advert mediator's scene defaults. The fetcher then runs once per run.
#pragma once
#include "services/remote/ServicesSettings.h"

namespace Engine {
class Scene;
}

namespace VeskGame {

void AddServices(Engine::Scene& scene, const ServicesSettings& settings);

}  // namespace VeskGame
