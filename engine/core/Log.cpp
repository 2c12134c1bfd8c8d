/*
 * Turns each message into a single line, copies it to every live capture, then hands it to a
 * console logger on stderr. The captures sit in a shared list guarded by one mutex, which they
 * enter on construction and leave on destruction. The console level filters only the console, so a
 * capture also sees lines the console drops.
 */
#include "engine/core/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace Engine {
namespace {

// Built on first use, so logging from another file's static initialiser finds it ready.
std::mutex& CaptureMutex() {
    static std::mutex m;
    return m;
}
std::vector<Log::Capture*>& Captures() {
    static std::vector<Log::Capture*> c;
    return c;
}

std::shared_ptr<spdlog::logger> Console() {
    // Created once: spdlog refuses a second logger registered under the same name.
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("capsa");
        l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        l->set_level(spdlog::level::info);
        return l;
    }();
    return logger;
}

}  // namespace

void Log::Info(std::string_view line) { Write(LogLevel::Log, line); }
void Log::Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Log::Error(std::string_view line) { Write(LogLevel::Error, line); }

void Log::Write(LogLevel level, std::string_view line) {
    // One line per call: a multi-line text would break log readers that go line by line.
    std::string text(line);
    std::replace(text.begin(), text.end(), '\n', ' ');
    {
        std::lock_guard lock(CaptureMutex());
        for (auto* c : Captures()) c->lines.push_back({level, text});
    }
    // Runs after the capture lock is released. The text is passed as a message, not as a format
    // string, so braces in it are printed as they are.
    switch (level) {
        case LogLevel::Log: Console()->info(text); break;
        case LogLevel::Warning: Console()->warn(text); break;
        case LogLevel::Error: Console()->error(text); break;
    }
}

void Log::SetConsoleLevel(std::string_view level) {
    if (level == "off") Console()->set_level(spdlog::level::off);
    else if (level == "error") Console()->set_level(spdlog::level::err);
    else if (level == "warning" || level == "warn") Console()->set_level(spdlog::level::warn);
    else Console()->set_level(spdlog::level::info);
}

Log::Capture::Capture() {
    std::lock_guard lock(CaptureMutex());
    Captures().push_back(this);
}

Log::Capture::~Capture() {
    std::lock_guard lock(CaptureMutex());
    auto& c = Captures();
    // Removed by address, not from the end, so captures may end in any order.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

// The level must match exactly: asking for Warning does not find an Error line.
bool Log::Capture::Contains(std::string_view text, LogLevel level) const {
    return std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
        return l.Level == level && l.Text.find(text) != std::string::npos;
    });
}

bool Log::Capture::Contains(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& l) { return l.Text.find(text) != std::string::npos; });
}

int Log::Capture::Count(LogLevel level) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.Level == level; }));
}

}  // namespace Engine
