// The drawn player pictures: a real PNG of the asked size, the same for one id, distinct
// across ids, and the request paths that name an id.
#include "server/web/AvatarImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using capsa::server::AvatarIdFromPath;
using capsa::server::AvatarPng;

// Reads four bytes with the highest first, the order PNG uses for lengths, sizes and checksums.
// Every char goes through uint8_t before it is widened, because char may be signed and a byte such
// as 0x89 would then fill the upper bits with ones. The caller makes sure that four bytes lie at
// `at`.
uint32_t U32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
           uint32_t(uint8_t(s[at + 3]));
}

// Width, height and the unfiltered RGBA rows of a PNG made of IHDR, one IDAT and IEND.
struct Decoded {
    uint32_t W = 0, H = 0;
    std::vector<uint8_t> Rgba;
};
// Checks the container while unpacking it. The checks are EXPECTs, so a bad picture is reported
// and the walk goes on; an ASSERT would not compile in a function that returns a value.
Decoded Decode(const std::string& png) {
    Decoded d;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    size_t at = 8;
    std::string idat;
    // A chunk is a length (4 bytes), a type (4), `len` bytes of data and a checksum (4), so a step
    // is 12 + len. The loop runs as long as a length and a type still fit.
    while (at + 8 <= png.size()) {
        const uint32_t len = U32(png, at);
        const std::string type = png.substr(at + 4, 4);
        // The checksum covers the type and the data but not the length, hence the start at the
        // type and the 4 extra bytes.
        const std::string body = png.substr(at + 4, 4 + len);
        EXPECT_EQ(U32(png, at + 8 + len), crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))) << type;
        if (type == "IHDR") {
            d.W = U32(png, at + 8);
            d.H = U32(png, at + 12);
        }
        if (type == "IDAT") idat += png.substr(at + 8, len);
        at += 12 + len;
    }
    // Every row carries one filter byte before its pixels: 80 wide gives 321 bytes a row, and 80
    // rows give 25680.
    std::vector<uint8_t> raw(size_t(d.H) * (d.W * 4 + 1));
    uLongf size = uLongf(raw.size());
    // `size` goes in as the room available and comes out as the bytes written, so the comparison
    // below catches data that is too short.
    EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())), Z_OK);
    EXPECT_EQ(size, raw.size());
    for (uint32_t y = 0; y < d.H; ++y) {
        EXPECT_EQ(raw[y * (d.W * 4 + 1)], 0) << "row " << y << " unfiltered";
        d.Rgba.insert(d.Rgba.end(), raw.begin() + y * (d.W * 4 + 1) + 1, raw.begin() + (y + 1) * (d.W * 4 + 1));
    }
    return d;
}

TEST(AvatarImage, IsARoundPngOfTheAskedSizeDrawnFromTheIdAlone) {
    const Decoded a = Decode(AvatarPng("fb-1001"));
    EXPECT_EQ(a.W, 80u);
    EXPECT_EQ(a.H, 80u);
    // An ASSERT, since the lines below index into the pixels.
    ASSERT_EQ(a.Rgba.size(), 80u * 80u * 4u);
    EXPECT_EQ(a.Rgba[3], 0) << "the corner lies outside the badge";
    // Column 40 of row 40: pixel 3240, whose alpha is byte 3240 * 4 + 3 = 12963.
    EXPECT_EQ(a.Rgba[(40 * 80 + 40) * 4 + 3], 255) << "the middle is opaque";
    EXPECT_EQ(AvatarPng("fb-1001"), AvatarPng("fb-1001"));
    EXPECT_EQ(Decode(AvatarPng("x", 1000)).W, 256u) << "sizes are clamped";
}

TEST(AvatarImage, NeighbouringIdsLookDifferent) {
    std::set<std::vector<uint8_t>> pictures;
    std::set<uint32_t> middles;  // the colour of the middle pixel
    for (int i = 0; i < 40; ++i) {
        const Decoded d = Decode(AvatarPng("player-" + std::to_string(i)));
        pictures.insert(d.Rgba);
        // Column 20 of row 20: pixel 1620, so its red is byte 6480.
        const size_t m = (20 * 80 + 20) * 4;
        middles.insert(uint32_t(d.Rgba[m]) << 16 | uint32_t(d.Rgba[m + 1]) << 8 | d.Rgba[m + 2]);
    }
    EXPECT_EQ(pictures.size(), 40u);
    EXPECT_GE(middles.size(), 10u) << "colours spread, not just a pattern bit";
}

TEST(AvatarImage, RequestPathsNameAnId) {
    struct Case {
        const char* path;
        bool ok;
        const char* id;
    };
    const Case cases[] = {
        {"/avatar/fb-1", true, "fb-1"},
        {"/avatar/fb-1.png", true, "fb-1"},
        {"/avatar/Nguy%E1%BB%85n%20V", true, "Nguy\xE1\xBB\x85n V"},
        {"/avatar/", false, ""},
        {"/avatar/a/b", false, ""},
        {"/avatar/%4", false, ""},
        {"/avatar/%zz", false, ""},
        {"/avatars/x", false, ""},
        {"/config.json", false, ""},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so an id left by the case before cannot pass for this one's.
        std::string id;
        EXPECT_EQ(AvatarIdFromPath(c.path, id), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.path;
        }
    }
    std::string id;
    EXPECT_FALSE(AvatarIdFromPath("/avatar/" + std::string(65, 'a'), id)) << "ids are at most 64 bytes";
    EXPECT_TRUE(AvatarIdFromPath("/avatar/" + std::string(64, 'a'), id));
}

}  // namespace

namespace {

TEST(AvatarImage, TheRouteAnswersPngForAnIdAndNotFoundOtherwise) {
    capsa::server::HttpRoutes routes;
    capsa::server::AddAvatarRoute(routes);
    auto get = [&](const std::string& path) {
        const capsa::server::Target where = capsa::server::ParseTarget(path);
        const auto* handler = routes.Find(where.Path);
        // Not an ASSERT, as the lambda returns a value; the empty reply below keeps a missing
        // handler from being called.
        EXPECT_NE(handler, nullptr) << path;
        return handler ? (*handler)({"GET", where, "127.0.0.1", {}}) : capsa::server::HttpReply{};
    };
    // The escaped space is decoded, and the query leaves both the id and the picture unchanged.
    const auto ok = get("/avatar/fb%201?size=80");
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.ContentType, "image/png");
    EXPECT_EQ(ok.Body, AvatarPng("fb 1"));
    // The route is still found for these paths, so the 404 is the handler's own answer.
    EXPECT_EQ(get("/avatar/").Status, 404);
    EXPECT_EQ(get("/avatar/a/b").Status, 404);
}

}  // namespace
