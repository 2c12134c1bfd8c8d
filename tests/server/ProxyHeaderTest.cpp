#include "server/transport/ProxyHeader.h"

#include <gtest/gtest.h>

#include <string>

using capsa::server::ProxyHeader;
using Result = ProxyHeader::Result;

namespace {

const std::string Signature("\r\n\r\n\0\r\nQUIT\n", 12);

// A header with `verCmd` and `fam`, a declared length, and `body` (which may be shorter).
std::string Header(unsigned char verCmd, unsigned char fam, size_t length, const std::string& body) {
    std::string h = Signature;
    h += static_cast<char>(verCmd);
    h += static_cast<char>(fam);
    h += static_cast<char>(length >> 8);
    h += static_cast<char>(length & 0xff);
    return h + body;
}

std::string V4Block(std::string src) {   // source, destination 127.0.0.1, ports 50000 -> 3000
    return src + std::string("\x7f\x00\x00\x01\xc3\x50\x0b\xb8", 8);
}

const std::string Src4("\x08\x08\x08\x08", 4);   // 8.8.8.8
const std::string Src6 = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01";   // 2001:db8::1
const std::string Mapped = std::string(10, '\0') + "\xff\xff" + std::string("\xc0\x00\x02\x07", 4);   // 192.0.2.7

}  // namespace

TEST(ProxyHeader, ClientAddressesAndTheHeadersLength) {
    const std::string v6Block = Src6 + std::string(15, '\0') + "\x01" + "\xc3\x50\x0b\xb8";
    const std::string mappedBlock = Mapped + Mapped + "\xc3\x50\x0b\xb8";
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Source;
        size_t Length;
    } cases[] = {
        {"TCP over IPv4", Header(0x21, 0x11, 12, V4Block(Src4)), "8.8.8.8", 28},
        {"UDP over IPv4 names a client too", Header(0x21, 0x12, 12, V4Block(Src4)), "8.8.8.8", 28},
        {"TCP over IPv6", Header(0x21, 0x21, 36, v6Block), "2001:db8::1", 52},
        {"IPv4-mapped IPv6 counts as IPv4", Header(0x21, 0x21, 36, mappedBlock), "192.0.2.7", 52},
        {"TLVs after the addresses are skipped", Header(0x21, 0x11, 12 + 7, V4Block(Src4) + std::string("\x04\x00\x04uniq", 7)),
         "8.8.8.8", 35},
        {"LOCAL (a health check): the peer speaks for itself", Header(0x20, 0x11, 12, V4Block(Src4)), "", 28},
        {"LOCAL with no block", Header(0x20, 0x00, 0, ""), "", 16},
        {"UNSPEC: no address", Header(0x21, 0x00, 0, ""), "", 16},
        {"UNIX sockets: no address", Header(0x21, 0x31, 216, std::string(216, 'u')), "", 232},
    };
    for (const auto& c : cases) {
        // HTTP right behind it stays out of the header's length.
        auto h = ProxyHeader::Parse(c.Bytes + "GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(h.Outcome, Result::Ok) << c.Name << ": " << h.Error;
        EXPECT_EQ(h.Source, c.Source) << c.Name;
        EXPECT_EQ(h.Length, c.Length) << c.Name;
    }
}

TEST(ProxyHeader, HostileOrBrokenHeadersAreBadAndNamed) {
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Why;
    } cases[] = {
        {"version 1 in binary form", Header(0x11, 0x11, 12, V4Block(Src4)), "version 1"},
        {"version 3", Header(0x31, 0x11, 12, V4Block(Src4)), "version 3"},
        {"an unknown command", Header(0x22, 0x11, 12, V4Block(Src4)), "command 2"},
        {"an unknown family", Header(0x21, 0x41, 12, V4Block(Src4)), "family 4"},
        {"an unknown transport", Header(0x21, 0x13, 12, V4Block(Src4)), "transport 3"},
        {"an address with no transport", Header(0x21, 0x10, 12, V4Block(Src4)), "no transport"},
        {"an IPv4 block too short for its addresses", Header(0x21, 0x11, 4, Src4), "IPv4 block of 4"},
        {"an IPv6 block too short", Header(0x21, 0x21, 12, V4Block(Src4)), "IPv6 block of 12"},
        {"a UNIX block too short", Header(0x21, 0x31, 12, V4Block(Src4)), "UNIX block of 12"},
        {"a length past the cap, refused before it is read", Header(0x21, 0x11, 0xffff, ""), "65551 bytes"},
    };
    for (const auto& c : cases) {
        auto h = ProxyHeader::Parse(c.Bytes);
        EXPECT_EQ(h.Outcome, Result::Bad) << c.Name;
        EXPECT_NE(h.Error.find(c.Why), std::string::npos) << c.Name << ": " << h.Error;
        EXPECT_TRUE(h.Source.empty()) << c.Name;
    }
}

TEST(ProxyHeader, PrefixesWaitForMoreAndOtherBytesAreNotAHeader) {
    const std::string whole = Header(0x21, 0x11, 12, V4Block(Src4));
    // Every cut short of the whole header asks for more, the signature's own prefixes included.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(ProxyHeader::Parse(whole.substr(0, n)).Outcome, Result::NeedMore) << n << " bytes";
    EXPECT_EQ(ProxyHeader::Parse(whole).Outcome, Result::Ok);
    for (const std::string& other : {std::string("GET /healthz HTTP/1.1\r\n"), std::string("\x16\x03\x01\x02\x00", 5),
                                    std::string("PROXY TCP4 8.8.8.8 127.0.0.1 1 2\r\n"), std::string("\r\n\r\nGET"),
                                    Signature.substr(0, 11) + "X"})
        EXPECT_EQ(ProxyHeader::Parse(other).Outcome, Result::NotProxy) << other;
}
