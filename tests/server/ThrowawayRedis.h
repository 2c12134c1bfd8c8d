// A redis-server of the test's own, started through tests/support/throwaway-redis in a
// temporary folder on a free loopback port, and stopped by its pid with the object.
#pragma once

#include "TempDir.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace capsa::server::test {

class ThrowawayRedis {
public:
    ThrowawayRedis() {
        chmod(dir.path.c_str(), 0755);   // the service runs as an unprivileged user
        auto out = Run("start");
        const auto at = out.find("url=");
        if (at == std::string::npos) throw std::runtime_error("throwaway-redis printed no url: " + out);
        url = out.substr(at + 4, out.find(' ', at) - at - 4);
    }
    ~ThrowawayRedis() {
        try {
            Run("stop");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    ThrowawayRedis(const ThrowawayRedis&) = delete;
    ThrowawayRedis& operator=(const ThrowawayRedis&) = delete;

    const std::string& Url() const { return url; }

private:
    std::string Run(const char* command) {
        const std::string line = std::string(CAPSA_THROWAWAY_REDIS) + " " + command + " '" + (dir.path / "redis").string() + "' 2>&1";
        FILE* p = popen(line.c_str(), "r");
        if (!p) throw std::runtime_error("cannot run " + line);
        std::string out;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        if (pclose(p) != 0) throw std::runtime_error("throwaway-redis " + std::string(command) + " failed: " + out);
        return out;
    }

    TempDir dir{"capsa-redis"};
    std::string url;
};

} // namespace capsa::server::test
