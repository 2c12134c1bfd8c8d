// The platform log: single lines at log, warning and error level.
// Tests capture lines with Log::Capture instead of scraping stderr.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Log, Warning, Error };

class Log {
public:
    static void Info(std::string_view line);
    static void Warning(std::string_view line);
    static void Error(std::string_view line);
    static void Write(LogLevel level, std::string_view line);

    // Lowest level written to the console ("log", "warning", "error", "off").
    static void SetConsoleLevel(std::string_view level);

    struct Line {
        LogLevel Level;
        std::string Text;
    };

    // Collects every line written while it lives (nested captures all see the lines).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        const std::vector<Line>& Lines() const { return lines; }
        bool Contains(std::string_view text, LogLevel level) const;
        bool Contains(std::string_view text) const;
        int Count(LogLevel level) const;

    private:
        friend class Log;
        std::vector<Line> lines;
    };
};

}  // namespace Engine
