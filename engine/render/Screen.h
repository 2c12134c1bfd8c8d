// The screen's size in pixels as the game's layout helpers see it: the open renderer's screen,
// or a size set for tests.
#pragma once
#include "engine/render/Renderer.h"

namespace Engine {

class Screen {
public:
    static int Width();
    static int Height();
    static void SetOverride(int width, int height);
    static void ClearOverride();
};

}  // namespace Engine
