/*
 * Answers size queries from an override while its width is above zero, otherwise from the open
 * renderer, and gives 0 by 0 with neither.
 */
#include "engine/render/Screen.h"

namespace Engine {
namespace {
WindowSize overrideSize;
WindowSize Current() {
    if (overrideSize.Width > 0) return overrideSize;
    if (auto* r = Renderer::Current()) return r->ScreenSize();
    return {};
}
}  // namespace

int Screen::Width() { return Current().Width; }
int Screen::Height() { return Current().Height; }
void Screen::SetOverride(int width, int height) { overrideSize = {width, height}; }
void Screen::ClearOverride() { overrideSize = {}; }

}  // namespace Engine
