/*
 * Builds loggers from a remembered format and file name and installs them as spdlog's default, at
 * start-up and again on reopening. Both paths share those settings under one mutex and differ in
 * where the level comes from. SIGHUP is blocked through the inherited thread mask and collected by
 * a polling thread, so the callback runs in ordinary thread context, not in a signal handler.
 */
#include "server/LogSetup.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace capsa::server {
namespace {

// The message as the body of a JSON string: quotes, backslashes and control bytes escaped.
class JsonMessage final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        for (char c : std::string_view(msg.payload.data(), msg.payload.size())) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and be taken for
            // control bytes without this cast.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                dest.push_back('\\');
                dest.push_back(c);
            } else if (u < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", u);
                dest.append(hex, hex + 6);
            } else {
                dest.push_back(c);
            }
        }
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<JsonMessage>(); }
};

std::mutex logMutex;
std::string logFile;
LogFormat logFormat = LogFormat::Text;

std::unique_ptr<spdlog::formatter> Formatter(LogFormat format) {
    auto f = std::make_unique<spdlog::pattern_formatter>();
    if (format == LogFormat::Json) {
        // The flag is registered before set_pattern, which looks custom flags up while it compiles
        // the pattern.
        f->add_flag<JsonMessage>('*').set_pattern(
            R"({"time":"%Y-%m-%dT%H:%M:%S.%e%z","level":"%l","logger":"%n","thread":%t,"message":"%*"})");
    }
    return f;
}

std::shared_ptr<spdlog::logger> MakeLogger(std::string& error) {
    std::shared_ptr<spdlog::sinks::sink> sink;
    if (logFile.empty()) {
        sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    } else {
        try {
            sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile);
        } catch (const spdlog::spdlog_ex& e) {
            error = e.what();
            return nullptr;
        }
    }
    auto logger = std::make_shared<spdlog::logger>("capsa-server", sink);
    logger->set_formatter(Formatter(logFormat));
    return logger;
}

} // namespace

bool SetUpLogging(LogFormat format, const std::string& file, const std::string& level, std::string& error) {
    std::lock_guard lock(logMutex);
    logFormat = format;
    logFile = file;
    auto logger = MakeLogger(error);
    if (!logger) return false;
    logger->set_level(spdlog::level::from_str(level));
    spdlog::set_default_logger(std::move(logger));
    return true;
}

void ReopenLog() {
    std::lock_guard lock(logMutex);
    if (logFile.empty()) return;
    std::string error;
    // A new logger starts at its own default level, so the running level is carried over.
    auto level = spdlog::default_logger()->level();
    auto logger = MakeLogger(error);
    // The old logger stays installed when the file cannot be opened, and this message goes through
    // it.
    if (!logger) {
        spdlog::error("cannot reopen the log {}: {}", logFile, error);
        return;
    }
    logger->set_level(level);
    spdlog::set_default_logger(std::move(logger));
}

void BlockHangUp() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    // Threads started later inherit this mask, and sigtimedwait needs the signal blocked to
    // collect it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct HangUpWatcher::State {
    std::atomic<bool> stop{false};
    std::thread thread;
};

HangUpWatcher::HangUpWatcher(std::function<void()> onHangUp) : state(std::make_unique<State>()) {
    state->thread = std::thread([s = state.get(), fn = std::move(onHangUp)] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        const timespec wait{0, 200 * 1000 * 1000};
        while (!s->stop.load()) {
            // The 200 ms timeout bounds how long a stop request goes unnoticed while no signal
            // arrives.
            if (sigtimedwait(&set, nullptr, &wait) == SIGHUP) fn();
        }
    });
}

HangUpWatcher::~HangUpWatcher() {
    state->stop = true;
    // The thread holds a raw pointer to state, so it must end before state is freed.
    state->thread.join();
}

} // namespace capsa::server
