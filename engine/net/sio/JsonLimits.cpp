#include "engine/net/sio/JsonLimits.h"

namespace capsa::sio {

bool JsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > maxDepth) return false;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return true;
}

std::optional<nlohmann::ordered_json> ParseJsonLimited(std::string_view text, int maxDepth) {
    if (!JsonDepthWithin(text, maxDepth)) return std::nullopt;
    // nlohmann stops at a NUL byte as at the end of the text, so "1\0<anything>" would read
    // as 1. No JSON text holds a raw NUL (in strings it must be escaped): refuse it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

} // namespace capsa::sio
