// The request target of an HTTP request (path and query) as the server reads it before
// anything else. What it reads must be what a fully percent-encoded target of the same
// path and query reads as, and percent-decoding must undo percent-encoding.
#include "fuzz/FuzzCheck.h"
#include "server/transport/HttpTarget.h"

#include <string>

using capsa::server::ParseTarget;
using capsa::server::PercentDecode;

namespace {

std::string EncodeAll(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = capsa::fuzz::AsText(data, size);

    const auto target = ParseTarget(input);
    FUZZ_CHECK(target.Path == input.substr(0, input.find('?')));
    for (const auto& [key, value] : target.Query)
        if (key.find('\0') == std::string::npos) FUZZ_CHECK(capsa::server::QueryValue(target, key.c_str()) == value);

    if (target.Path.find('?') == std::string::npos) {
        std::string encoded = target.Path;
        char sep = '?';
        for (const auto& [key, value] : target.Query) {
            encoded += sep;
            encoded += EncodeAll(key) + "=" + EncodeAll(value);
            sep = '&';
        }
        const auto again = ParseTarget(encoded);
        FUZZ_CHECK(again.Path == target.Path);
        FUZZ_CHECK(again.Query == target.Query);
    }

    FUZZ_CHECK(PercentDecode(EncodeAll(input)) == input);
    FUZZ_CHECK(PercentDecode(input).size() <= input.size());
    return 0;
}
