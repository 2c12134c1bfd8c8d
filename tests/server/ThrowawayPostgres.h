// A PostgreSQL cluster of the test process's own, started through
// tests/support/throwaway-postgres in a temporary folder on a free loopback port, and
// stopped by its pid when the process ends. Each test takes a fresh database of it.
#pragma once

#include "RunStarter.h"
#include "TempDir.h"

#include <pqxx/pqxx>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace capsa::server::test {

class ThrowawayPostgres {
public:
    // The one cluster of this process, started on first use; throws when it cannot start.
    static ThrowawayPostgres& Shared() {
        static ThrowawayPostgres cluster;
        return cluster;
    }

    ~ThrowawayPostgres() {
        try {
            Run("stop");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }

    // postgresql://capsa:PASSWORD@127.0.0.1:PORT/capsa
    const std::string& Url() const { return url; }

    // A new, empty database; its URL.
    std::string NewDatabase() {
        static std::atomic<int> next{0};
        const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(next++);
        pqxx::connection c(url);
        pqxx::nontransaction tx(c);
        tx.exec("CREATE DATABASE " + tx.quote_name(name));
        return url.substr(0, url.rfind('/') + 1) + name;
    }

    // Plays a crash of the database server (SIGKILL), then starts it again on the same
    // port with the same data.
    void Kill() { Run("kill"); }
    void Start() { url = Parse(Run("start")); }

private:
    ThrowawayPostgres() {
        // The service runs as an unprivileged user, who must reach the folder.
        chmod(dir.path.c_str(), 0755);
        // Should this process die without its destructors (a crash), a watchdog of its own
        // stops the cluster (also one still starting) and removes the folder.
        const std::string folder = "\"" + dir.path.string() + "\"";
        const std::string watchdog = "setsid bash -c 'while kill -0 " + std::to_string(getpid()) +
                                     " 2>/dev/null; do sleep 1; done; for i in $(seq 30); do " +
                                     CAPSA_THROWAWAY_POSTGRES + " stop " + folder + "/pg; [ -f " + folder +
                                     "/pg/data/postmaster.pid ] || break; sleep 1; done; rm -rf " + folder +
                                     "' </dev/null >/dev/null 2>&1 &";
        if (std::system(watchdog.c_str()) != 0) std::fprintf(stderr, "no watchdog for the PostgreSQL test cluster\n");
        Start();
    }

    std::string Run(const char* command) { return RunStarter(CAPSA_THROWAWAY_POSTGRES, command, dir.path / "pg"); }

    static std::string Parse(const std::string& out) {
        const auto at = out.find("url=");
        if (at == std::string::npos) throw std::runtime_error("throwaway-postgres printed no url: " + out);
        return out.substr(at + 4, out.find(' ', at) - at - 4);
    }

    TempDir dir{"capsa-pg"};
    std::string url;
};

} // namespace capsa::server::test
