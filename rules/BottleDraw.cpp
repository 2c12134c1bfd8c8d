/*
 * Turns a seed into viruses and capsules through DrawStream, a generator whose stream number picks
 * one of many separate sequences. VirusDraw and CapsuleSequence pass the same seed with different
 * stream numbers. The constants, the order of the draws and the number of draws all shape the
 * result, so changing one deals different bottles and breaks recorded games.
 */
#include "rules/BottleDraw.h"

namespace Rules {
namespace {
constexpr uint64_t Multiplier = 6364136223846793005ULL;
// Stream numbers: fixed, part of the rules.
constexpr uint64_t VirusStream = 0x7669727573ULL;     // "virus"
constexpr uint64_t CapsuleStream = 0x70696c6cULL;     // "pill"
}  // namespace

std::string_view ColourName(Colour c) {
    switch (c) {
        case Colour::Red: return "red";
        case Colour::Blue: return "blue";
        case Colour::Yellow: return "yellow";
    }
    return "red";
}

char ColourLetter(Colour c) {
    switch (c) {
        case Colour::Red: return 'r';
        case Colour::Blue: return 'b';
        case Colour::Yellow: return 'y';
    }
    return '?';
}

// The increment is forced odd, which the generator needs for its full period. The seed goes in
// between two steps, so it is mixed before the first number is handed out.
DrawStream::DrawStream(uint64_t seed, uint64_t streamId) : inc((streamId << 1u) | 1u) {
    Next();
    state += seed;
    Next();
}

uint32_t DrawStream::Next() {
    const uint64_t old = state;
    state = old * Multiplier + inc;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    // Rotates right by rot; the mask turns the left shift of 32 at rot 0 into 0, as shifting by
    // the full width is undefined.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int DrawStream::Below(int n) {
    if (n <= 0) return 0;
    const auto span = static_cast<uint32_t>(n);
    // The largest multiple of span that fits: for 10 it is 4294967290, so the six values from
    // there up are drawn again.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    uint32_t r;
    do r = Next(); while (r >= limit);
    return static_cast<int>(r % span);
}

VirusDraw::VirusDraw(uint32_t seed) : stream(seed, VirusStream) {}

CellDraw VirusDraw::NextCell(int width, int rows) {
    const int x = stream.Below(width);
    const int y = stream.Below(rows);
    return {x, y};
}

Colour VirusDraw::NextColour() { return static_cast<Colour>(stream.Below(3)); }

CapsuleSequence::CapsuleSequence(uint32_t seed) : stream(seed, CapsuleStream) {}

CapsuleColours CapsuleSequence::Next() {
    ++dealt;
    const auto head = static_cast<Colour>(stream.Below(3));
    const auto tail = static_cast<Colour>(stream.Below(3));
    return {head, tail};
}

}  // namespace Rules
