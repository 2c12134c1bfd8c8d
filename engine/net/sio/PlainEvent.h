// The fast path for small, flat Socket.IO events: read and written as text, without a
// JSON tree, when they come in the one spelling a client of ours sends. Anything else is
// left to the full decoder (SocketIoPacket.h), which judges it.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace capsa::sio {

// The arguments array (`["name",...]`) of a main-namespace EVENT without an ack id
// (`2[...`); none for every other packet.
std::optional<std::string_view> PlainEventArgs(std::string_view text);

// `["<name>",{"<textKey>":"<text>","<intKey>":<int>}]` exactly: no spaces, no escapes in
// the text (printable ASCII only), the integer in plain form and within int. The shape's
// fixed parts are put together once, so that a read is two compares and a scan.
struct TextIntEvent {
    std::string_view Text;
    int Value = 0;
};
class TextIntEventShape {
public:
    TextIntEventShape(std::string_view name, std::string_view textKey, std::string_view intKey);
    std::optional<TextIntEvent> Read(std::string_view args) const;

private:
    std::string head;     // ["<name>",{"<textKey>":"
    std::string middle;   // ","<intKey>":
};

// `2["<name>",{"<textKey>":"<text>"[,"<intKey>":<value>]}]`; none when the text would
// need escaping (the caller then encodes through the JSON writer). `name` and the keys
// are the caller's own constants and are not escaped.
std::optional<std::string> WriteTextIntEvent(std::string_view name, std::string_view textKey, std::string_view text,
                                             std::string_view intKey = {}, int value = 0);

// They run once per relayed event: defined here, so that they inline.
namespace detail {

// The integer of a JSON number in plain form that fits an int; none for anything else
// (a fraction, an exponent, leading zeros, "-0", out of range).
inline std::optional<int> PlainInt(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    std::string_view digits = negative ? s.substr(1) : s;
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && (digits.size() > 1 || negative))) return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

inline bool NeedsNoEscape(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; });
}

} // namespace detail

inline std::optional<std::string_view> PlainEventArgs(std::string_view text) {
    if (text.size() > 2 && text[0] == '2' && text[1] == '[') return text.substr(1);
    return std::nullopt;
}

inline TextIntEventShape::TextIntEventShape(std::string_view name, std::string_view textKey, std::string_view intKey) {
    head.append("[\"").append(name).append("\",{\"").append(textKey).append("\":\"");
    middle.append("\",\"").append(intKey).append("\":");
}

inline std::optional<TextIntEvent> TextIntEventShape::Read(std::string_view args) const {
    if (!args.starts_with(head) || !args.ends_with("}]")) return std::nullopt;
    args.remove_prefix(head.size());
    args.remove_suffix(2);
    const size_t quote = args.find('"');
    if (quote == std::string_view::npos) return std::nullopt;
    const std::string_view text = args.substr(0, quote);
    // Printable ASCII without escapes: the text is the string itself.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; }))
        return std::nullopt;
    args.remove_prefix(quote);
    if (!args.starts_with(middle)) return std::nullopt;
    const auto value = detail::PlainInt(args.substr(middle.size()));
    if (!value) return std::nullopt;
    return TextIntEvent{text, *value};
}

inline std::optional<std::string> WriteTextIntEvent(std::string_view name, std::string_view textKey, std::string_view text,
                                             std::string_view intKey, int value) {
    if (!detail::NeedsNoEscape(text)) return std::nullopt;
    std::string out;
    out.reserve(16 + name.size() + textKey.size() + text.size() + intKey.size());
    out.append("2[\"").append(name).append("\",{\"").append(textKey).append("\":\"").append(text);
    out += '"';
    if (!intKey.empty()) {
        out += ",\"";
        out += intKey;
        out += "\":";
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    }
    out += "}]";
    return out;
}

} // namespace capsa::sio
