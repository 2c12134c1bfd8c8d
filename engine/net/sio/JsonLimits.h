// Guards applied before JSON text from the network is parsed: nlohmann's copy and
// dump recurse once per nesting level, so deep documents must never reach it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace capsa::sio {

constexpr int DefaultMaxJsonDepth = 64;

// True when no array/object nests deeper than maxDepth (strings are skipped properly).
bool JsonDepthWithin(std::string_view text, int maxDepth);

// Parses text when it is well formed (no raw NUL byte anywhere) and within maxDepth;
// empty optional otherwise.
std::optional<nlohmann::ordered_json> ParseJsonLimited(std::string_view text, int maxDepth = DefaultMaxJsonDepth);

} // namespace capsa::sio
