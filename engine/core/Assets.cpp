/*
 * Chooses the assets folder and turns relative resource paths into files inside it. ReadText goes
 * through Find, which checks the path with IsSafeRelative before joining it to Root().
 */
#include "engine/core/Assets.h"

#include "engine/core/Log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef CAPSA_ASSETS_DIR
#define CAPSA_ASSETS_DIR "assets"
#endif

namespace Engine {
namespace {
std::filesystem::path& OverrideRoot() {
    static std::filesystem::path root;
    return root;
}

// An installed game keeps its assets in ../share/capsa/assets beside its bin folder; a build
// tree uses the sources' folder.
std::filesystem::path InstalledRoot() {
    // Worked out once per process. An executable at /usr/bin/game gives /usr/share/capsa/assets,
    // accepted only if it contains a settings folder; otherwise the empty path tells Root to move
    // on.
    static const std::filesystem::path root = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::filesystem::path();
        auto candidate = exe.parent_path().parent_path() / "share" / "capsa" / "assets";
        return std::filesystem::is_directory(candidate / "settings", ec) ? candidate : std::filesystem::path();
    }();
    return root;
}
}  // namespace

std::filesystem::path Assets::Root() {
    // An empty variable counts as unset. This and the SetRoot folder are read on each call, so
    // later changes take effect.
    if (const char* env = std::getenv("CAPSA_ASSETS"); env && *env) return env;
    if (!OverrideRoot().empty()) return OverrideRoot();
    if (auto installed = InstalledRoot(); !installed.empty()) return installed;
    return CAPSA_ASSETS_DIR;
}

void Assets::SetRoot(std::filesystem::path root) { OverrideRoot() = std::move(root); }

bool Assets::IsSafeRelative(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos ||
        p.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        auto seg = p.substr(start, end - start);
        // Only a whole segment of two dots is refused: "a/../b" fails, while "a..b" passes.
        if (seg == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> Assets::Find(std::string_view resourcePath) {
    if (!IsSafeRelative(resourcePath)) {
        Log::Warning("Refused resource path outside the assets: " + std::string(resourcePath));
        return std::nullopt;
    }
    const auto base = Root() / std::string(resourcePath);
    for (const char* ext : {"", ".json", ".txt"}) {
        auto candidate = base;
        // Appends rather than replaces an extension, so "a.b" is tried as "a.b", "a.b.json" and
        // "a.b.txt".
        candidate += ext;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> Assets::ReadText(std::string_view resourcePath) {
    auto file = Find(resourcePath);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    // An empty file yields an empty string, not nullopt, because the stream state is not checked
    // after the copy.
    s << in.rdbuf();
    return s.str();
}

}  // namespace Engine
