#include "rules/Placement.h"

#include <algorithm>
#include <limits>

namespace Rules {

std::optional<int64_t> JudgePlacement(const Session& before, const Session& after) {
    if (after.CurrentPhase() == Phase::Lost) return std::nullopt;
    if (after.CurrentPhase() == Phase::Won) return std::numeric_limits<int64_t>::max();
    return int64_t{before.VirusesLeft() - after.VirusesLeft()} * 1000 + after.Score() -
           int64_t{after.StackHeight()} * 10 - after.Holes() * 20 + int64_t{after.Alignment()} * 30;
}

std::optional<int64_t> JudgeBottle(const Session& before, const Session& after) {
    if (after.CurrentPhase() == Phase::Lost) return std::nullopt;
    if (after.CurrentPhase() == Phase::Won) return std::numeric_limits<int64_t>::max();
    // The weights were tuned by racing seeded bottles (bench/rival).
    int64_t v = int64_t{before.VirusesLeft() - after.VirusesLeft()} * 1000;
    const int w = after.Width(), h = after.Height();
    // The tiles a virus still needs to make four: on top of it, or beside it where the row has
    // room (harder: each half there needs something under it).
    auto need = [&](int x, int y) {
        const uint8_t c = after.ColourAt(x, y);
        int lo = y, hi = y;
        while (after.ColourAt(x, lo - 1) == c) --lo;
        while (after.ColourAt(x, hi + 1) == c) ++hi;
        const int up = std::max(0, 4 - (hi - lo + 1));
        int left = x, right = x;
        while (after.ColourAt(left - 1, y) == c) --left;
        while (after.ColourAt(right + 1, y) == c) ++right;
        int room = right - left + 1;
        for (int xx = left - 1; xx >= 0 && after.ColourAt(xx, y) == 0; --xx) ++room;
        for (int xx = right + 1; xx < w && after.ColourAt(xx, y) == 0; ++xx) ++room;
        const int across = room >= 4 ? 2 + 2 * std::max(0, 4 - (right - left + 1)) : up;
        return std::min(up, across);
    };
    for (int x = 0; x < w; ++x) {
        int top = 0;
        for (int y = 0; y < h; ++y)
            if (after.ColourAt(x, y)) top = y + 1;
        for (int y = 0; y < top; ++y) {
            const uint8_t c = after.ColourAt(x, y);
            if (!c) {
                v -= 2;   // a hole under a tile
                continue;
            }
            const bool virus = after.VirusAt(x, y);
            if (virus) v -= int64_t{need(x, y)} * 224;
            else v -= 11;   // every half left is height to clear
            // What lies on a tile: its own colour builds a run, another buries it.
            if (const uint8_t above = after.ColourAt(x, y + 1); above == c) v += virus ? 49 : 29;
            else if (above) v -= virus ? 43 : 50;
            if (after.ColourAt(x + 1, y) == c) v += 12;
        }
        if (top > 14) v -= int64_t{top - 14} * (top - 14) * 17;
        // The capsule comes in over the middle: a stack there blocks the way to the sides, and
        // at the entry it ends the game.
        if (x >= w / 2 - 2 && x <= w / 2 + 1 && top > 11) v -= int64_t{top - 11} * (top - 11) * 7;
        if ((x == w / 2 - 1 || x == w / 2) && top >= h - 6) v -= 2000;
    }
    return v;
}

}  // namespace Rules
