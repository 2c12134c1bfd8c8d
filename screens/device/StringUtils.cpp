#include "screens/device/StringUtils.h"

#include "engine/core/Assets.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Screens {
namespace {

struct Parts {
    int64_t Hours, Minutes, Seconds;  // components of the duration, each with the duration's sign
};

Parts Split(int64_t totalMilliseconds) {
    const int64_t totalSeconds = totalMilliseconds / 1000;  // towards zero, like a duration's parts
    return {(totalSeconds / 3600) % 24, (totalSeconds / 60) % 60, totalSeconds % 60};
}

// At least two digits; a negative part keeps its sign in front ("-05").
std::string Two(int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

}  // namespace

std::string StringUtils::ConvertSecondToTimer(int second) {
    const Parts p = Split(int64_t{second} * 1000);
    return Two(p.Hours) + ":" + Two(p.Minutes) + ":" + Two(p.Seconds);
}

std::string StringUtils::ConvertSecondToTimer1(int second) {
    const Parts p = Split(int64_t{second} * 1000);
    return Two(p.Minutes) + ":" + Two(p.Seconds);
}

std::string StringUtils::ConvertSecondToTimerDouble(double second) {
    // Out-of-range or not-a-number durations read as zero rather than overflowing.
    double ms = std::round(second * 1000.0);
    if (!std::isfinite(ms) || std::abs(ms) > 9.2e18) ms = 0.0;
    const Parts p = Split(static_cast<int64_t>(ms));
    return Two(p.Hours) + "h:" + Two(p.Minutes) + "m:" + Two(p.Seconds) + "s";
}

std::string StringUtils::GetiPhoneDocumentsPath(std::string_view dataPath) {
    // A path too short to cut, or without a "/", keeps what there is instead of failing.
    std::string_view p = dataPath.size() > 5 ? dataPath.substr(0, dataPath.size() - 5) : std::string_view{};
    const size_t slash = p.rfind('/');
    if (slash != std::string_view::npos) p = p.substr(0, slash);
    return std::string(p) + "/Documents";
}

std::string StringUtils::GetiPhoneDocumentsPath() { return GetiPhoneDocumentsPath(Engine::Assets::Root().string()); }

}  // namespace Screens
