// What a seed deals: the cells and colours of the viruses, and the colours of the capsules in
// order. Each has its own stream, so how far one is drawn never changes the other; both boards
// of a match built from one seed start alike and get the same capsules whatever the players do.
// Integer arithmetic only, with our own generator, so every build and library deals the same.
#pragma once
#include <cstdint>
#include <string_view>

namespace Rules {

enum class Colour : uint8_t { Red = 0, Blue = 1, Yellow = 2 };

// "red", "blue", "yellow": the board's tile values.
std::string_view ColourName(Colour c);
// 'r', 'b', 'y': one letter for logs and digests.
char ColourLetter(Colour c);

// A small permuted congruential generator (32-bit output, 64-bit state).
class DrawStream {
public:
    DrawStream(uint64_t seed, uint64_t stream);
    uint32_t Next();
    // Uniform in [0, n); 0 when n <= 0. Rejection keeps it free of bias.
    int Below(int n);

private:
    uint64_t state = 0;
    uint64_t inc = 1;
};

struct CellDraw {
    int X = 0;
    int Y = 0;
};

// The virus stream: a cell in the band, then (once the cell is taken) its colour.
class VirusDraw {
public:
    explicit VirusDraw(uint32_t seed);
    CellDraw NextCell(int width, int rows);
    Colour NextColour();

private:
    DrawStream stream;
};

struct CapsuleColours {
    Colour Head = Colour::Red;
    Colour Tail = Colour::Red;
};

// The capsule stream: the n-th call gives the n-th capsule of the level.
class CapsuleSequence {
public:
    explicit CapsuleSequence(uint32_t seed);
    CapsuleColours Next();
    uint32_t Dealt() const { return dealt; }

private:
    DrawStream stream;
    uint32_t dealt = 0;
};

}  // namespace Rules
