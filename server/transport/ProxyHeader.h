// HAProxy's PROXY protocol, version 2: the binary header a balancer sends ahead of a
// connection's own bytes, naming the client it carries. Taken only from trusted balancers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace capsa::server {

struct ProxyHeader {
    enum class Result {
        NotProxy,   // the bytes do not start with the header's signature
        NeedMore,   // a prefix of a header: read on
        Ok,         // `Length` bytes make the header
        Bad,        // a signature, then nonsense: the connection is closed
    };
    Result Outcome = Result::NotProxy;
    size_t Length = 0;
    std::string Source;   // the client's address; empty for LOCAL (a balancer's own check) or UNSPEC
    std::string Error;    // why it is Bad

    static constexpr size_t SignatureSize = 12;
    static constexpr size_t MaxLength = 16 + 1024;   // addresses and a few TLVs; more is refused

    static ProxyHeader Parse(std::string_view bytes);
};

} // namespace capsa::server
