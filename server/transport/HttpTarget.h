// The request target of an HTTP request: path and decoded query. Plain bytes in, no
// network stack, so it can be tested and fuzzed on its own.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace capsa::server {

struct Target {
    std::string Path;
    std::unordered_map<std::string, std::string> Query;   // a repeated key keeps its last value
};

// 0–15 for a hex digit, else -1.
int HexValue(char c);
// %XX and '+' decoded; a '%' without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view s);
Target ParseTarget(std::string_view target);
// Empty when the key is missing.
std::string QueryValue(const Target& t, const char* key);

} // namespace capsa::server
