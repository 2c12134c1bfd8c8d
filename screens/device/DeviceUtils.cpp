/*
 * Classifies a screen by looking up its exact pixel width and height in two fixed lists. The
 * versions without arguments read the current screen size at each call and pass it to the ones
 * that take a size.
 */
#include "screens/device/DeviceUtils.h"

#include "engine/render/Screen.h"

#include <array>
#include <utility>

namespace Screens {
namespace {
constexpr std::array<std::pair<int, int>, 3> TallPhones{{{1125, 2436}, {1242, 2688}, {828, 1792}}};
constexpr std::array<std::pair<int, int>, 4> Tablets{{{1536, 2048}, {2048, 2732}, {1668, 2224}, {768, 1024}}};

template <size_t N>
bool Listed(const std::array<std::pair<int, int>, N>& sizes, int w, int h) {
    // Width and height must match within one entry: 1125 by 2436 is found, 1125 by 2688 is not.
    for (auto& [sw, sh] : sizes)
        if (sw == w && sh == h) return true;
    return false;
}
}  // namespace

bool DeviceUtils::IsIphoneX(int width, int height) { return Listed(TallPhones, width, height); }
bool DeviceUtils::IsIpad(int width, int height) { return Listed(Tablets, width, height); }
bool DeviceUtils::IsIphoneX() { return IsIphoneX(Engine::Screen::Width(), Engine::Screen::Height()); }
bool DeviceUtils::IsIpad() { return IsIpad(Engine::Screen::Width(), Engine::Screen::Height()); }

}  // namespace Screens
