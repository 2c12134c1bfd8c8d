// Where the game's shipped resources live, and safe lookup of a resource by its path.
// Resource paths are relative ("config", "text/levels.json"); anything that could step out of
// the assets folder is refused.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class Assets {
public:
    // $CAPSA_ASSETS, else the folder set with SetRoot, else the source tree's assets/ (built in).
    static std::filesystem::path Root();
    static void SetRoot(std::filesystem::path root);

    // The file for a resource path; tries the path as given, then with ".json" and ".txt".
    static std::optional<std::filesystem::path> Find(std::string_view resourcePath);
    static std::optional<std::string> ReadText(std::string_view resourcePath);

    // True for a relative path of plain segments (no "..", no root, no backslash, no NUL).
    static bool IsSafeRelative(std::string_view resourcePath);
};

}  // namespace Engine
