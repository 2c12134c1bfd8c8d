// A child process of a test (the game server, a game) with its output in files, stopped only
// by its own pid.
#pragma once
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace E2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with its output in files; stopped only by its own pid.
class Child {
public:
    Child(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) : out(outFile), err(errFile) {
        // An earlier run's output must not be read as this one's.
        fs::remove(outFile);
        fs::remove(errFile);
        pid = fork();
        if (pid == 0) {
            const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            Wait(5s);
        }
    }
    std::string Out() const { return ReadFile(out); }
    std::string Err() const { return ReadFile(err); }
    void Signal(int sig) { kill(pid, sig); }
    // The exit code, or -1 when it is still running after `limit`.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!exited) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(20ms);
        }
        return code;
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    pid_t pid = -1;
    fs::path out, err;
    bool exited = false;
    int code = -1;
};

// capsa-server on a free loopback port with its database and output in `dir`: returns its
// port once it says it listens, or "" when it did not within 10 s. `extra` options come last,
// so they win over these (a later flag wins).
inline std::string StartServer(const std::string& bin, const fs::path& dir, std::unique_ptr<Child>& server,
                               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{bin, "--bind", "127.0.0.1", "--port", "0", "--db", (dir / "server.db").string(),
                                  "--log-level", "warn"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<Child>(args, dir / "server.out", dir / "server.err");
    std::string port;
    server->WaitFor(
        [&] {
            const std::string text = server->Out();
            std::smatch m;
            if (!std::regex_search(text, m, std::regex(R"(listening on https?://127\.0\.0\.1:(\d+))"))) return false;
            port = m[1].str();   // while `text` still lives
            return true;
        },
        10s);
    return port;
}

}  // namespace E2e
