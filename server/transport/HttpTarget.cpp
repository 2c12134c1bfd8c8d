/*
 * Splits a request target into path and query and decodes the query's percent escapes. ParseTarget
 * cuts out the raw pairs first and runs PercentDecode on each key and value afterwards, so an
 * escaped '&' or '=' stays part of its text. QueryValue then looks up the decoded keys.
 */
#include "server/transport/HttpTarget.h"

namespace capsa::server {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a '/'.
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

Target ParseTarget(std::string_view target) {
    Target t;
    size_t q = target.find('?');
    // Without a '?' `q` is npos and the whole target is the path, which is kept undecoded.
    t.Path.assign(target.substr(0, q));
    if (q == std::string_view::npos) return t;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        // "a&b=1=2" gives a = "" and b = "1=2": only the first '=' splits.
        if (eq == std::string_view::npos) t.Query[PercentDecode(pair)] = "";
        else t.Query[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return t;
}

std::string QueryValue(const Target& t, const char* key) {
    auto it = t.Query.find(key);
    return it == t.Query.end() ? std::string() : it->second;
}

} // namespace capsa::server
