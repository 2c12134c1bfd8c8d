// Time formatting for the game's clocks and the documents-folder path.
#pragma once
#include <string>
#include <string_view>

namespace Screens {

class StringUtils {
public:
    // "hh:mm:ss" of the duration: hours 0..23 (whole days dropped), each part two digits at least.
    static std::string ConvertSecondToTimer(int second);
    // "mm:ss": the hours are dropped entirely.
    static std::string ConvertSecondToTimer1(int second);
    // "01h:02m:05s" for 3725 s, hours as above; the seconds are rounded to whole milliseconds first.
    static std::string ConvertSecondToTimerDouble(double second);
    // The data path less its last 5 characters, cut at its last "/", then "/Documents".
    static std::string GetiPhoneDocumentsPath(std::string_view dataPath);
    // The same for the game's own data folder.
    static std::string GetiPhoneDocumentsPath();
};

}  // namespace Screens
