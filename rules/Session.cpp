/*
 * Runs one game in fixed steps: the viruses are placed one at a time, then capsules are released,
 * fall, lock, clear and cascade until the bottle is won or lost. Advance is the clock and Apply
 * takes the presses, which act at the step the next Advance will run. Both reach Lock when a
 * capsule can go no lower, and SettleOrNext then releases the next one or ends the game. The grid
 * holds only what has settled; the capsule in play stays apart until Lock writes it. Replays rely
 * on the same config and timed inputs giving the same game, so the order of draws and passes
 * matters.
 */
#include "rules/Session.h"

#include <algorithm>
#include <cstdlib>

namespace Rules {

// Steps from one automatic fall to the next. At 240 steps a second Normal waits 240 * 7 / 10 =
// 168; the multiplication comes first because 7 / 10 alone is 0 in integers.
int32_t FallSteps(Mode mode) {
    switch (mode) {
        case Mode::Easy: return StepsPerSecond;
        case Mode::Normal: return StepsPerSecond * 7 / 10;
        case Mode::Hard: return StepsPerSecond / 2;
        case Mode::Challenge: return StepsPerSecond;
    }
    return StepsPerSecond;
}

// Rounding never builds up, because each call works from the total time and not from its own
// frame. At 240 steps a second, three frames of 10 ms make 2.4, 4.8 and 7.2 steps due, so they
// return 2, 2 and 3. Whole seconds are multiplied apart from the rest to keep the products small.
int64_t FixedStepClock::Frame(int64_t frameNanos) {
    if (frameNanos <= 0) return 0;
    totalNanos += frameNanos;
    // Exact: the steps due since the start, less those already given.
    const int64_t due = totalNanos / NanosPerSecond * StepsPerSecond +
                        (totalNanos % NanosPerSecond) * StepsPerSecond / NanosPerSecond;
    const int64_t n = due - given;
    given = due;
    return n;
}

Session::Session(const SessionConfig& inConfig)
    : config(inConfig), virusDraw(inConfig.Seed), capsules(inConfig.Seed) {
    // Any numbers give a bottle: an even width, at least the virus band, nothing huge.
    width = std::clamp(config.Width, 2, 32) & ~1;
    config.BodyHeight = std::clamp(config.BodyHeight, BandRows, 64);
    config.NeckHeight = std::clamp(config.NeckHeight, 1, 8);
    // A neck at least two wide, centred on an even width, keeps both spawn cells inside the
    // bottle.
    config.NeckWidth = std::clamp(config.NeckWidth, 2, width);
    height = config.BodyHeight + config.NeckHeight;
    neckLeft = width / 2 - config.NeckWidth / 2;
    cells.assign(static_cast<size_t>(width * height), Cell{});
    // The populator's count: the level's, cut to 90% of the band and to the band's cells.
    const int bandTop = BandRows - std::clamp(config.SpaceTop, 0, BandRows);
    const int cap = width * BandRows * 9 / 10;
    // With no rows left for viruses this is 0, so PlaceOne is never asked to draw from an empty
    // band.
    toPlace = std::min({std::max(0, config.Viruses), cap, width * bandTop});
    MakePreview();
}

// Row 0 is the bottom. Body rows use the full width, the neck rows above only the neck's columns:
// a width of 8 with a neck of 4 leaves columns 2 to 5 there.
bool Session::Valid(int x, int y) const {
    if (y < 0 || y >= height || x < 0 || x >= width) return false;
    if (y < height - config.NeckHeight) return true;
    return x >= neckLeft && x < neckLeft + config.NeckWidth;
}

bool Session::Free(int x, int y) const { return Valid(x, y) && At(x, y).Colour == 0; }

// Counted from the grid each time, so a clear or a Put shows at once; during placing it is the
// number placed so far.
int32_t Session::VirusesLeft() const {
    return static_cast<int32_t>(std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.Virus; }));
}

bool Session::AnyVirus() const {
    return std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.Virus; });
}

void Session::PlaceOne() {
    const int rows = BandRows - std::clamp(config.SpaceTop, 0, BandRows);
    for (;;) {  // a taken cell is drawn again at once; the count leaves free cells
        const CellDraw c = virusDraw.NextCell(width, rows);
        // A refused cell uses up a cell draw but no colour draw. Drawing the colour earlier would
        // give another bottle for the same seed.
        if (!Free(c.X, c.Y)) continue;
        const Colour colour = virusDraw.NextColour();
        Cell& cell = At(c.X, c.Y);
        cell.Colour = static_cast<uint8_t>(1 + static_cast<int>(colour));
        cell.Virus = true;
        ++placed;
        placementLog += std::to_string(c.X) + "," + std::to_string(c.Y) + "," + ColourLetter(colour) + ";";
        Tell(Change::Kind::Placed, {GridPos{c.X, c.Y}}, cell.Colour);
        return;
    }
}

void Session::MakePreview() {
    // A waiting preview is kept, so each capsule takes exactly one draw and the sequence does not
    // depend on how fast the player drops.
    if (preview || Ended()) return;
    const CapsuleColours next = capsules.Next();
    Capsule c;
    c.HeadColour = static_cast<uint8_t>(1 + static_cast<int>(next.Head));
    c.TailColour = static_cast<uint8_t>(1 + static_cast<int>(next.Tail));
    preview = c;
    if (watching) changes.push_back(Change{Change::Kind::Preview, {}, c.HeadColour, 0, 0, c.TailColour});
}

// Puts the previewed capsule into play. The one after it is drawn PreviewSteps later by Advance,
// or right here when this capsule locks before that time.
void Session::Release() {
    if (!preview) MakePreview();
    previewAt = step + PreviewSteps;
    const GridPos spawn{width / 2 - 1, height - 2};
    // The spawn cells are within the bottle for every config, so a failure here means that
    // something settled is in the way, and the game is lost.
    if (!Free(spawn.X, spawn.Y) || !Free(spawn.X + 1, spawn.Y)) {
        inPlay.reset();
        phase = Phase::Lost;
        Tell(Change::Kind::Lost);
        return;
    }
    Capsule c = *preview;
    preview.reset();
    c.Head = spawn;
    c.Tail = {spawn.X + 1, spawn.Y};
    inPlay = c;
    phase = Phase::Falling;
    nextFall = step + FallSteps(config.Difficulty);
    Tell(Change::Kind::Released);
}

// Returns whether the input had an effect; a blocked shift or turn changes nothing. Down is never
// refused while a capsule falls: it moves a row or locks. Advance uses it for the automatic fall
// too.
bool Session::Apply(Input input) {
    if (phase != Phase::Falling || !inPlay) return false;
    Capsule& c = *inPlay;
    auto canShift = [&](int dx, int dy) {
        return Free(c.Head.X + dx, c.Head.Y + dy) && Free(c.Tail.X + dx, c.Tail.Y + dy);
    };
    switch (input) {
        case Input::Left:
        case Input::Right: {
            const int dx = input == Input::Left ? -1 : 1;
            if (!canShift(dx, 0)) return false;
            c.Head.X += dx;
            c.Tail.X += dx;
            return true;
        }
        case Input::RotateCw:
        case Input::RotateCcw: {
            const auto turn = TryTurn([this](GridPos p) { return Free(p.X, p.Y); }, c.Head, c.Tail,
                                      input == Input::RotateCw ? 1 : -1);
            if (!turn) return false;
            Capsule next = c;
            next.Head = turn->HeadEnd;
            next.Tail = turn->TailEnd;
            // Swapping the ends together with their colours leaves each colour on the cell the
            // turn gave it; only which half is called the head changes.
            if (turn->HeadSwaps) {
                std::swap(next.Head, next.Tail);
                std::swap(next.HeadColour, next.TailColour);
            }
            c = next;
            return true;
        }
        case Input::Down:
            if (canShift(0, -1)) {
                --c.Head.Y;
                --c.Tail.Y;
                // A drop by hand restarts the wait, so the automatic fall does not follow right
                // behind it.
                nextFall = step + FallSteps(config.Difficulty);
                Tell(Change::Kind::Dropped);
                return true;
            }
            // Lock empties inPlay and may already have released the next capsule or ended the
            // game, so c must not be used after it.
            Lock();
            return true;
    }
    return false;
}

// Returns the cell itself plus its row, its column or both, where that line has at least three
// others of its colour. Without a run the size is 1, or 0 for an empty cell, so 4 or more means a
// run. A row and a column of four crossing here give 7, the shared cell counted once.
std::vector<GridPos> Session::MatchedAt(int x, int y) const {
    std::vector<GridPos> out;
    if (!Valid(x, y) || At(x, y).Colour == 0) return out;
    const uint8_t k = At(x, y).Colour;
    out.push_back({x, y});
    auto same = [&](int xx, int yy) { return Valid(xx, yy) && At(xx, yy).Colour == k; };
    std::vector<GridPos> line;
    for (int yy = y + 1; same(x, yy); ++yy) line.push_back({x, yy});
    for (int yy = y - 1; same(x, yy); --yy) line.push_back({x, yy});
    if (line.size() > 2) out.insert(out.end(), line.begin(), line.end());
    line.clear();
    for (int xx = x + 1; same(xx, y); ++xx) line.push_back({xx, y});
    for (int xx = x - 1; same(xx, y); --xx) line.push_back({xx, y});
    if (line.size() > 2) out.insert(out.end(), line.begin(), line.end());
    return out;
}

// Clears a batch and scores it as a whole; under four cells it does nothing and returns false,
// which is how the cascade loops learn that they are done.
bool Session::ClearBatch(const std::vector<GridPos>& run) {
    if (run.size() < 4) return false;
    int viruses = 0, halves = 0;
    std::vector<GridPos> went;
    for (const GridPos p : run) {
        Cell& cell = At(p.X, p.Y);
        if (cell.Colour == 0) continue;
        if (watching) went.push_back(p);
        if (cell.PartnerDx != 0 || cell.PartnerDy != 0) {
            Cell& partner = At(p.X + cell.PartnerDx, p.Y + cell.PartnerDy);
            // The half left behind becomes a single, which Gravity then lets fall alone.
            partner.PartnerDx = partner.PartnerDy = 0;
        }
        (cell.Virus ? viruses : halves) += 1;
        cell = Cell{};
    }
    const int n = viruses + halves;
    // The batch size multiplies the sum: three viruses and one half give 4 * (30 + 2) = 128.
    score += n * (10 * viruses + 2 * halves);
    if (watching) changes.push_back(Change{Change::Kind::Cleared, std::move(went), 0, n * (10 * viruses + 2 * halves), chain, 0});
    return true;
}

// Gathers the runs of the whole grid into one batch, so they clear and score together. A run is
// found again from each of its cells; taken keeps every cell in the list once.
void Session::CollectAllRuns(std::vector<GridPos>& out) const {
    out.clear();
    std::vector<uint8_t> taken(cells.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto run = MatchedAt(x, y);
            if (run.size() <= 3) continue;
            for (const GridPos p : run) {
                uint8_t& t = taken[static_cast<size_t>(p.Y * width + p.X)];
                if (t) continue;
                t = 1;
                out.push_back(p);
            }
        }
}

// Moves everything loose down by at most one row and says whether anything moved. Going upwards in
// a column, a lower piece makes room for the one above in the same pass. A level capsule resting
// on a loose piece under its right half waits for the next pass, as that column comes later.
bool Session::Gravity() {
    // Column by column from the bottom; a capsule moves with its lower or left half.
    std::vector<GridPos> list;
    std::vector<uint8_t> listed(cells.size(), 0);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            if (!Valid(x, y)) continue;
            const Cell& c = At(x, y);
            if (c.Colour == 0 || c.Virus) continue;
            if (c.PartnerDx != 0 || c.PartnerDy != 0) {
                const int px = x + c.PartnerDx, py = y + c.PartnerDy;
                if (listed[static_cast<size_t>(py * width + px)]) continue;
            }
            listed[static_cast<size_t>(y * width + x)] = 1;
            list.push_back({x, y});
        }
    bool moved = false;
    std::vector<GridPos> fell;
    for (const GridPos p : list) {
        const int x = p.X, y = p.Y;
        if (!Free(x, y - 1)) continue;
        Cell c = At(x, y);
        if (c.PartnerDx == 0 && c.PartnerDy == 0) {
            At(x, y - 1) = c;
            At(x, y) = Cell{};
            moved = true;
            if (watching) fell.push_back(p);
            continue;
        }
        const int px = x + c.PartnerDx, py = y + c.PartnerDy;
        // In an upright capsule the cell below the upper half is the lower half itself, which
        // moves too and must not count as an obstacle.
        const bool belowIsSelf = px == x && py - 1 == y;
        if (!Valid(px, py - 1) || (!belowIsSelf && !Free(px, py - 1))) continue;
        Cell partner = At(px, py);
        // Both old cells are emptied before either is written: the upper half of an upright
        // capsule lands where the lower one was.
        At(x, y) = Cell{};
        At(px, py) = Cell{};
        At(x, y - 1) = c;
        At(px, py - 1) = partner;
        moved = true;
        if (watching) {
            fell.push_back(p);
            fell.push_back({px, py});
        }
    }
    if (moved) Tell(Change::Kind::Fell, std::move(fell));
    return moved;
}

void Session::Lock() {
    if (!inPlay) return;
    const Capsule c = *inPlay;
    inPlay.reset();
    ++locked;
    Tell(Change::Kind::Locked, {c.Head, c.Tail});
    chain = 1;
    Cell& head = At(c.Head.X, c.Head.Y);
    Cell& tail = At(c.Tail.X, c.Tail.Y);
    head = Cell{c.HeadColour, false, static_cast<int8_t>(c.Tail.X - c.Head.X), static_cast<int8_t>(c.Tail.Y - c.Head.Y)};
    tail = Cell{c.TailColour, false, static_cast<int8_t>(c.Head.X - c.Tail.X), static_cast<int8_t>(c.Head.Y - c.Tail.Y)};
    const auto first = MatchedAt(c.Head.X, c.Head.Y);
    // Looked up before the clear. When the tail is in the head's run, that batch takes it as well.
    const bool tailInFirst = std::find(first.begin(), first.end(), c.Tail) != first.end();
    bool cleared = ClearBatch(first);
    // ClearBatch stands first in the condition so that it runs even when the head has already
    // cleared; the other way round it would be skipped.
    if (!tailInFirst) cleared = ClearBatch(MatchedAt(c.Tail.X, c.Tail.Y)) || cleared;
    if (!cleared) {
        SettleOrNext();
        return;
    }
    phase = Phase::Cascade;
    nextGravity = step;  // the first gravity row runs at once
    // Run it now, in the step of the clear.
    for (;;) {
        if (Gravity()) {
            nextGravity = step + CascadeSteps;
            return;
        }
        std::vector<GridPos> runs;
        CollectAllRuns(runs);
        // Lock starts the chain at 1, so the first clear found after falling counts as 2.
        ++chain;
        if (!ClearBatch(runs)) break;
    }
    SettleOrNext();
}

// The only place where a win is found, so a bottle that starts without viruses is won when its
// first capsule locks.
void Session::SettleOrNext() {
    if (AnyVirus()) Release();
    else {
        phase = Phase::Won;
        preview.reset();
        Tell(Change::Kind::Won);
    }
}

void Session::Advance() {
    if (Ended()) {
        // The step number keeps counting after the end, so a caller that wants the ending step has
        // to stop advancing.
        ++step;
        return;
    }
    if (previewAt >= 0 && step >= previewAt) {
        previewAt = -1;
        MakePreview();
    }
    switch (phase) {
        case Phase::Placing:
            if (step >= nextPlace) {
                if (placed < toPlace) {
                    PlaceOne();
                    nextPlace = step + PlaceSteps;
                } else {
                    Release();
                }
            }
            break;
        case Phase::Falling:
            if (step >= nextFall) Apply(Input::Down);
            break;
        case Phase::Cascade:
            // One row falls every CascadeSteps. Runs are looked for only once nothing can fall,
            // and after a clear the loop goes round again so that its first row falls in the same
            // step.
            if (step >= nextGravity) {
                for (;;) {
                    if (Gravity()) {
                        nextGravity = step + CascadeSteps;
                        break;
                    }
                    std::vector<GridPos> runs;
                    CollectAllRuns(runs);
                    ++chain;
                    if (!ClearBatch(runs)) {
                        SettleOrNext();
                        break;
                    }
                }
            }
            break;
        case Phase::Won:
        case Phase::Lost: break;
    }
    ++step;
}

std::optional<CapsuleColours> Session::PreviewColours() const {
    if (!preview || Ended()) return std::nullopt;
    // Stored colours are 1 to 3, with 0 for an empty cell, so one is taken off to get back to
    // Colour.
    return CapsuleColours{static_cast<Colour>(preview->HeadColour - 1), static_cast<Colour>(preview->TailColour - 1)};
}

// Writes one cell and cuts any old link to it. The new link is set on this side only, so a capsule
// needs a Put for each half.
void Session::Put(int x, int y, const CellView& cell) {
    if (!Valid(x, y)) return;
    Cell& at = At(x, y);
    // A half loses its partner rather than point at a cell that is not its other half.
    if (at.PartnerDx != 0 || at.PartnerDy != 0) {
        const int px = x + at.PartnerDx, py = y + at.PartnerDy;
        if (Valid(px, py)) At(px, py).PartnerDx = At(px, py).PartnerDy = 0;
    }
    at = cell;
    // Picture uses the colour as an index into four characters, so a larger value must not reach
    // the grid.
    if (at.Colour > 3) at.Colour = 0;
    if (at.Colour == 0 || at.Virus) at.PartnerDx = at.PartnerDy = 0;
    const int px = x + at.PartnerDx, py = y + at.PartnerDy;
    if ((at.PartnerDx != 0 || at.PartnerDy != 0) &&
        (std::abs(at.PartnerDx) + std::abs(at.PartnerDy) != 1 || !Valid(px, py)))
        at.PartnerDx = at.PartnerDy = 0;
}

int32_t Session::StackHeight() const {
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            if (Valid(x, y) && At(x, y).Colour) return y + 1;
    return 0;
}

// Counts empty cells with anything filled above them in their column. A column filled only in rows
// 2 and 5 has four: rows 4, 3, 1 and 0.
int32_t Session::Holes() const {
    int32_t holes = 0;
    for (int x = 0; x < width; ++x) {
        bool covered = false;
        for (int y = height - 1; y >= 0; --y) {
            if (!Valid(x, y)) continue;
            if (At(x, y).Colour) covered = true;
            else if (covered) ++holes;
        }
    }
    return holes;
}

// Each cell looks only right and up, so a touching pair is counted once. Side by side, two halves
// give 1, a half and a virus 3, two viruses 3 + 2 = 5.
int32_t Session::Alignment() const {
    int32_t pairs = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!Valid(x, y) || !At(x, y).Colour) continue;
            const uint8_t k = At(x, y).Colour;
            // Next to a virus counts most: that is what clears a bottle.
            const int32_t weight = At(x, y).Virus ? 3 : 1;
            if (Valid(x + 1, y) && At(x + 1, y).Colour == k) pairs += weight + (At(x + 1, y).Virus ? 2 : 0);
            if (Valid(x, y + 1) && At(x, y + 1).Colour == k) pairs += weight;
        }
    return pairs;
}

// Draws the top row first, with the capsule in play over the grid, and ends with the phase's name
// without a line break.
std::string Session::Picture() const {
    static constexpr char virus[] = ".RBY";
    static constexpr char half[] = ".rby";
    static constexpr char falling[] = ".123";
    std::string out;
    out.reserve(static_cast<size_t>((width + 1) * height + 16));
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            char ch = Valid(x, y) ? '.' : ' ';
            if (Valid(x, y)) {
                const Cell& c = At(x, y);
                if (c.Colour) ch = c.Virus ? virus[c.Colour] : half[c.Colour];
            }
            if (inPlay && inPlay->Head == GridPos{x, y}) ch = falling[inPlay->HeadColour];
            if (inPlay && inPlay->Tail == GridPos{x, y}) ch = falling[inPlay->TailColour];
            out += ch;
        }
        out += '\n';
    }
    static constexpr const char* phases[] = {"placing", "falling", "cascade", "won", "lost"};
    out += phases[static_cast<int>(phase)];
    return out;
}

}  // namespace Rules
