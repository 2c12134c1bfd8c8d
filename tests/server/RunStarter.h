// Runs one of the test service starters (tests/support/throwaway-*) on a folder and
// returns what it printed; throws with that output when it fails.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace capsa::server::test {

inline std::string RunStarter(const std::string& script, const char* command, const std::filesystem::path& folder) {
    const std::string line = script + " " + command + " '" + folder.string() + "' 2>&1";
    FILE* p = popen(line.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + line);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) {
        const std::string name = std::filesystem::path(script).filename().string();
        throw std::runtime_error(name + " " + command + " failed: " + out);
    }
    return out;
}

} // namespace capsa::server::test
