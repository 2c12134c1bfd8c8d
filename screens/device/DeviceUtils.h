// Screen-shape tests for the two device families that get their own layout: tall phones with
// a notch and tablets. Exact portrait pixel sizes only; anything else, landscape included, is
// neither.
#pragma once

namespace Screens {

class DeviceUtils {
public:
    static bool IsIphoneX();
    static bool IsIpad();
    static bool IsIphoneX(int width, int height);
    static bool IsIpad(int width, int height);
};

}  // namespace Screens
