// A redis-server of the test's own, started through tests/support/throwaway-redis in a
// temporary folder on a free loopback port, and stopped by its pid with the object.
#pragma once

#include "RunStarter.h"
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
        const auto pidAt = out.find("pid=");
        if (pidAt != std::string::npos) pid = std::stoi(out.substr(pidAt + 4));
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
    // The redis-server process, for tests that stop it (SIGSTOP) as a stall would.
    int Pid() const { return pid; }

private:
    std::string Run(const char* command) { return RunStarter(CAPSA_THROWAWAY_REDIS, command, dir.path / "redis"); }

    TempDir dir{"capsa-redis"};
    std::string url;
    int pid = 0;
};

} // namespace capsa::server::test
