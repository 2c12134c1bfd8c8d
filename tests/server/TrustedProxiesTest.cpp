/*
 * Checks how a list of address ranges is parsed, and how the parsed list picks the client's
 * address out of a peer address and a forwarded header. Both tests are tables of inputs and
 * expected results. The second goes through a helper that parses its ranges and reports a parse
 * error as a test failure.
 */
#include "server/transport/TrustedProxies.h"

#include <gtest/gtest.h>

using capsa::server::TrustedProxies;

namespace {
// EXPECT is used because ASSERT cannot return from a function with a result. After a failed parse
// the caller gets an empty list, which trusts nobody, instead of dereferencing an empty optional.
TrustedProxies Make(std::vector<std::string> cidrs) {
    std::string error;
    auto t = TrustedProxies::Parse(cidrs, error);
    EXPECT_TRUE(t) << error;
    return t ? *t : TrustedProxies{};
}
}  // namespace

TEST(TrustedProxies, RangesParseOrAreRefused) {
    const struct {
        const char* Text;
        bool Ok;
    } cases[] = {
        {"10.0.0.0/8", true}, {"192.168.1.7", true}, {"::1/128", true}, {"fd00::/8", true}, {"0.0.0.0/0", true},
        {"10.0.0.0/33", false}, {"::/129", false}, {"10.0.0.0/", false}, {"10.0.0.0/8x", false}, {"10.0.0", false},
        {"example.org", false}, {"", false}, {"10.0.0.0/-1", false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(TrustedProxies::Parse({c.Text}, error).has_value(), c.Ok) << c.Text;
        if (!c.Ok) {
            EXPECT_NE(error.find(c.Text), std::string::npos) << "the error names the bad range";
        }
    }
}

TEST(TrustedProxies, TheClientIsTheRightMostUntrustedHopOfATrustedPeer) {
    const auto t = Make({"10.0.0.0/8", "127.0.0.1", "::1"});
    const struct {
        const char* Peer;
        const char* Forwarded;
        const char* Client;
    } cases[] = {
        {"203.0.113.9", "198.51.100.1", "203.0.113.9"},            // an untrusted peer's header counts for nothing
        {"127.0.0.1", "", "127.0.0.1"},                             // no header: the peer
        {"127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"127.0.0.1", "1.2.3.4, 198.51.100.1", "198.51.100.1"},     // the client wrote 1.2.3.4 itself
        {"127.0.0.1", "198.51.100.1, 10.1.2.3", "198.51.100.1"},    // an inner balancer's hop is skipped
        {"127.0.0.1", "10.9.9.9, 10.1.2.3", "10.9.9.9"},            // all trusted: the left-most
        {"127.0.0.1", "198.51.100.1,garbage", "127.0.0.1"},         // a malformed last hop: nothing past it
        {"127.0.0.1", "garbage, 198.51.100.1", "198.51.100.1"},
        {"::1", " 2001:db8::5 ", "2001:db8::5"},
        {"::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},      // an IPv4-mapped peer is the same peer
        {"127.0.0.2", "198.51.100.1", "127.0.0.2"},                 // /32: a neighbour is not trusted
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.ClientAddress(c.Peer, c.Forwarded), c.Client) << c.Peer << " / " << c.Forwarded;
    EXPECT_EQ(TrustedProxies{}.ClientAddress("127.0.0.1", "198.51.100.1"), "127.0.0.1") << "none trusted by default";
}
