// How capsa-server logs: readable text (the default) or one JSON object per line, to standard
// error or a file that SIGHUP reopens (after a log rotation), and the settings SIGHUP reloads.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace capsa::server {

enum class LogFormat { Text, Json };

// Installs the default logger. `file` empty: standard error. False (with `error`) when the
// file cannot be opened.
bool SetUpLogging(LogFormat format, const std::string& file, const std::string& level, std::string& error);
// Opens the log file again under its name (a no-op for standard error).
void ReopenLog();

// Watches SIGHUP on a thread of its own and calls `onHangUp` there for each one, until the
// watcher is destroyed. Call BlockHangUp() first thing in main, before any thread starts, so
// that only the watcher ever receives the signal.
void BlockHangUp();
class HangUpWatcher {
public:
    explicit HangUpWatcher(std::function<void()> onHangUp);
    ~HangUpWatcher();
    HangUpWatcher(const HangUpWatcher&) = delete;
    HangUpWatcher& operator=(const HangUpWatcher&) = delete;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace capsa::server
