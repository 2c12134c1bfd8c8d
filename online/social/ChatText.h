// The lobby chat's text rules, shared by the input and the tests: lines are UTF-8 and at most
// MaxChatLength code points (the game server refuses longer ones, so the client says so
// instead of sending a line that would vanish).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Online {

class ChatText {
public:
    static constexpr size_t MaxChatLength = 300;
    static constexpr const char* TooLongText = "Your message is too long (at most 300 characters).";
    static constexpr const char* NotTextText = "Your message could not be read as text.";

    static bool IsValidUtf8(std::string_view text);
    // Code points of valid UTF-8 text.
    static size_t Length(std::string_view text);
    // The text without leading and trailing spaces, tabs and line breaks.
    static std::string Trimmed(std::string_view text);
    // Why a line cannot be sent; none when it can.
    static std::optional<std::string> Refusal(std::string_view text);
};

}  // namespace Online
