/*
 * Hashes an id to 64 bits, takes the hue, the tile offset and the tile pattern from different
 * parts of that number, paints an RGBA buffer pixel by pixel and packs it as a PNG with zlib. The
 * route handler first decodes the id from the path and draws only if that succeeds. Nothing is
 * cached or shared between calls, so a change to the hash, a bit slice or a colour constant
 * changes the pictures of existing ids.
 */
#include "server/web/AvatarImage.h"
#include "server/transport/HttpTarget.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace capsa::server {

namespace {

uint64_t Fnv1a(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    // Unsigned, because a sign-extended byte of 0x80 or more would flip the upper bits of h too,
    // and the result would depend on the platform's char.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Spread the low bits, which short ids barely change.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

struct Rgb {
    uint8_t r, g, b;
};

// h is in degrees and may exceed 360, while s and l are 0..1. For example (0, 0.55, 0.80) gives c
// = 0.22, x = 0 and m = 0.69, hence the bytes 232, 176, 176.
Rgb FromHsl(double h, double s, double l) {
    const double c = (1.0 - std::abs(2.0 * l - 1.0)) * s;
    const double hp = std::fmod(h, 360.0) / 60.0;
    const double x = c * (1.0 - std::abs(std::fmod(hp, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else if (hp < 5) r = x, b = c;
    else r = c, b = x;
    const double m = l - c / 2.0;
    auto to8 = [m](double v) { return static_cast<uint8_t>(std::clamp((v + m) * 255.0 + 0.5, 0.0, 255.0)); };
    return {to8(r), to8(g), to8(b)};
}

// PNG stores its integers high byte first, whatever the host's byte order.
void PutU32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length counts the data alone, but the CRC covers the type as well, so both are joined before
// the sum is taken. type must hold at least four characters.
void Chunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutU32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// rgba must hold w * h * 4 bytes, rows from top to bottom. Each row gets a filter byte in front,
// so an 80 by 80 picture is 80 * 321 = 25680 bytes before compression.
std::string EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    std::string raw;
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 4 + 1));
    for (int y = 0; y < h; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * w * 4]), static_cast<size_t>(w) * 4);
    }
    // Goes in as the room available and comes back as the bytes used, which the resize below cuts
    // the buffer to.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, static_cast<uint32_t>(w));
    PutU32(header, static_cast<uint32_t>(h));
    header += '\x08';  // 8 bits per channel
    header += '\x06';  // RGBA
    // Compression method, filter method and no interlacing; they complete the 13 bytes IHDR must
    // have.
    header += std::string(3, '\0');
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

} // namespace

std::string AvatarPng(std::string_view id, int size) {
    size = std::clamp(size, 16, 256);
    const uint64_t h = Fnv1a(id);
    const double hue = static_cast<double>(h % 360);
    const Rgb back = FromHsl(hue, 0.55, 0.80);
    // 150 to 209 degrees away from the badge's hue, so the tiles contrast with it. The sum can
    // reach 568, which FromHsl wraps to 208.
    const Rgb tile = FromHsl(hue + 150.0 + static_cast<double>((h >> 9) % 60), 0.60, 0.42);
    const Rgb ring = FromHsl(hue, 0.45, 0.55);
    // 15 bits: columns 0..2 of five rows; columns 3 and 4 mirror 1 and 0.
    uint32_t bits = static_cast<uint32_t>(h >> 20) & 0x7FFF;
    // The mask has five bits set, so a sparse pattern ends up with at least five.
    if (__builtin_popcount(bits) < 4) bits |= 0x2A5;  // never an almost empty badge

    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    const double c = (size - 1) / 2.0, radius = size / 2.0 - 0.5;
    // The pattern fills the middle 60 percent: at size 80 a cell is 9.6 pixels and the grid runs
    // from x = 16 to 63.
    const double cell = size * 0.6 / 5.0, origin = size * 0.2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            // Pixels outside the circle keep the buffer's zeros and so stay transparent.
            if (d > radius) continue;
            Rgb colour = d > radius - size * 0.05 ? ring : back;
            // floor, not a plain cast: at size 80, x = 10 gives -0.625, which a cast would round
            // to column 0 and so widen the first column.
            const int col = static_cast<int>(std::floor((x - origin) / cell));
            const int row = static_cast<int>(std::floor((y - origin) / cell));
            if (col >= 0 && col < 5 && row >= 0 && row < 5) {
                const int half = col < 3 ? col : 4 - col;
                // Three bits a row: row 2, column 4 mirrors to half 0 and reads bit 6.
                if (bits & (1u << (row * 3 + half))) colour = tile;
            }
            // Soft edge over the last pixel of the circle.
            const double alpha = std::clamp(radius - d + 0.5, 0.0, 1.0);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = static_cast<uint8_t>(alpha * 255.0 + 0.5);
        }
    }
    return EncodePng(size, size, rgba);
}

// id is written only on success. The suffix goes before decoding, and a bare ".png" is kept as an
// id. A raw slash is refused while "%2F" decodes to one, and the 64-byte limit applies to the
// decoded bytes.
bool AvatarIdFromPath(std::string_view path, std::string& id) {
    constexpr std::string_view prefix = "/avatar/";
    if (path.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = path.substr(prefix.size());
    if (rest.size() > 4 && rest.substr(rest.size() - 4) == ".png") rest.remove_suffix(4);
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            if (i + 2 >= rest.size()) return false;
            const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (rest[i] == '/') {
            return false;
        } else {
            out += rest[i];
        }
    }
    if (out.empty() || out.size() > 64) return false;
    id = std::move(out);
    return true;
}

void AddAvatarRoute(HttpRoutes& routes) {
    routes.GetPrefix("/avatar/", [](const HttpRequestInfo& request) {
        std::string id;
        if (!AvatarIdFromPath(request.Where.Path, id)) return HttpReply{404, "text/plain", "not found\n"};
        return HttpReply{200, "image/png", AvatarPng(id)};
    });
}

} // namespace capsa::server
