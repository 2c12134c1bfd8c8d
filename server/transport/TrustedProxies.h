// Balancers whose word on the client's address we take: behind one, every connection comes
// from the balancer, so per-address limits and /geo must judge the address it forwards
// (X-Forwarded-For). Anyone else's header is ignored, so a client cannot pick its address.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::server {

class TrustedProxies {
public:
    // "10.0.0.0/8", "192.168.1.7", "::1/128"; nullopt (and `error`) when it is none of those.
    static std::optional<TrustedProxies> Parse(const std::vector<std::string>& cidrs, std::string& error);
    bool Empty() const { return ranges.empty(); }
    bool Trusts(std::string_view address) const;
    // The client's address: `peer` itself unless it is trusted; then, reading X-Forwarded-For
    // (`forwarded`: every such header's value, joined with commas) from the right, the first
    // hop that is not trusted. A malformed hop ends the walk there: the hop before it (one that
    // a trusted proxy added) is taken.
    std::string ClientAddress(std::string_view peer, std::string_view forwarded) const;

private:
    struct Range {
        std::array<unsigned char, 16> Net{};   // IPv4 as IPv4-mapped IPv6
        int Prefix = 0;
    };
    static std::optional<std::array<unsigned char, 16>> Bytes(std::string_view address);
    bool Trusts(const std::array<unsigned char, 16>& a) const;
    std::vector<Range> ranges;
};

} // namespace capsa::server
