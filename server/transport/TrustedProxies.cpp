/*
 * Works out which address counts as the client's when connections may come through proxies. Parse
 * turns the configured addresses and prefixes into ranges over 16-byte addresses, with IPv4 held
 * in IPv4-mapped form so that one comparison serves both families. ClientAddress then follows the
 * forwarded list from its right end while the hops fall in those ranges.
 */
#include "server/transport/TrustedProxies.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace capsa::server {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<std::array<unsigned char, 16>> TrustedProxies::Bytes(std::string_view address) {
    if (address.empty() || address.size() > 45) return std::nullopt;
    std::string text(address);
    std::array<unsigned char, 16> out{};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        out[10] = out[11] = 0xff;
        std::memcpy(&out[12], &v4, 4);
        return out;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
        return out;
    }
    return std::nullopt;
}

std::optional<TrustedProxies> TrustedProxies::Parse(const std::vector<std::string>& cidrs, std::string& error) {
    TrustedProxies t;
    for (const auto& c : cidrs) {
        std::string_view s = c;
        auto slash = s.find('/');
        auto bytes = Bytes(s.substr(0, slash));
        const bool v4 = bytes && s.substr(0, slash).find(':') == std::string_view::npos;
        int prefix = v4 ? 32 : 128;
        if (bytes && slash != std::string_view::npos) {
            auto p = s.substr(slash + 1);
            auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), prefix);
            // Digits must fill the rest of the entry: "/8x" and a bare "/" fail, and one bad entry
            // fails the whole list.
            if (ec != std::errc() || end != p.data() + p.size() || prefix < 0 || prefix > (v4 ? 32 : 128)) bytes.reset();
        }
        if (!bytes) {
            error = "not an address or address/prefix: " + c;
            return std::nullopt;
        }
        Range r{*bytes, v4 ? prefix + 96 : prefix};
        t.ranges.push_back(r);
    }
    return t;
}

bool TrustedProxies::Trusts(const std::array<unsigned char, 16>& a) const {
    for (const auto& r : ranges) {
        int bits = r.Prefix, i = 0;
        bool match = true;
        for (; bits >= 8; bits -= 8, ++i)
            if (a[i] != r.Net[i]) { match = false; break; }
        // A /12 is kept as 108: 13 whole bytes, then 4 bits under mask 0xf0. At 128 no bits remain
        // and `i` is 16, past the array.
        if (match && bits > 0) {
            const unsigned char mask = static_cast<unsigned char>(0xff << (8 - bits));
            match = (a[i] & mask) == (r.Net[i] & mask);
        }
        if (match) return true;
    }
    return false;
}

bool TrustedProxies::Trusts(std::string_view address) const {
    auto b = Bytes(address);
    return b && Trusts(*b);
}

std::string TrustedProxies::ClientAddress(std::string_view peer, std::string_view forwarded) const {
    std::string client(peer);
    if (ranges.empty() || !Trusts(peer)) return client;
    // Right to left: each hop was added by the one after it; stop at the first we do not trust.
    while (!forwarded.empty()) {
        auto comma = forwarded.rfind(',');
        auto hop = Trim(comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1));
        forwarded = comma == std::string_view::npos ? std::string_view() : forwarded.substr(0, comma);
        auto bytes = Bytes(hop);
        // An empty or unreadable hop ends the walk, leaving the last address accepted.
        if (!bytes) break;
        // Set before the check, so the first hop outside the ranges is the answer; if all are
        // inside, the leftmost is.
        client = std::string(hop);
        if (!Trusts(*bytes)) break;
    }
    return client;
}

} // namespace capsa::server
