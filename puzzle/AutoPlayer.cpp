/*
 * Plays the falling capsule by itself, through the same mover calls for shifting, turning and
 * dropping. Update waits out the pace limits, reads where the capsule is and, when it has no valid
 * plan, calls replan. That copies the board into the flat arrays of sim, lets search list every
 * reachable resting place, scores each with evaluate and refines the best few with lookAhead,
 * which plays the landing out through settle. The winning path becomes a list of actions, of which
 * Update presses one at a time. evaluate and lookAhead put sim back as they found it, because step
 * goes on reading it between replans.
 */
#include "puzzle/AutoPlayer.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

#include <algorithm>

namespace Puzzle {
namespace {

// Colours become small numbers so that runs can be compared quickly. 0 is kept for an empty cell
// and must not be returned here.
int8_t ColourCode(const std::string& value) {
    if (value == GameboardTile::Red) return 1;
    if (value == GameboardTile::Blue) return 2;
    if (value == GameboardTile::Yellow) return 3;
    return 4;  // anything else matches only itself
}

bool SameState(GridCell a, GridCell b) { return a.x == b.x && a.y == b.y; }

// The search tries actions in this order, so among equally short paths the earlier action wins.
// Down comes last, which favours shifting and turning high up.
constexpr AutoPlayer::Action SearchOrder[] = {AutoPlayer::Action::Left, AutoPlayer::Action::Right,
                                              AutoPlayer::Action::RotateCW, AutoPlayer::Action::RotateCCW,
                                              AutoPlayer::Action::Down};

// Points for a half placed in the gap under a hanging virus: the first two for the near cells, by
// colour, the last for cells further down.
constexpr int HangingMatch = 200, HangingMismatch = 120, HangingFiller = 120;
constexpr int BuryVirus = 150;
constexpr int LostValue = 1'000'000;
constexpr size_t LookAheadPlaces = 6;

int RunValue(int length) {
    switch (length) {
        case 0:
        case 1: return 0;
        case 2: return 30;
        case 3: return 80;
        default: return 120;
    }
}

}  // namespace

void AutoPlayer::Start() {
    if (!pillManager) pillManager = GetGameObject().Get<PillManager>();
    if (!tileMover) tileMover = GetGameObject().Get<IGameTileMover>();
    if (!gameLogic) gameLogic = GetApp().FindObjectOfType<GameLogic>();
    // The flag keeps a second Start from subscribing twice. Forgetting both tiles once a capsule
    // is set makes Update treat the next one as new, even if it should come with the same tile
    // objects.
    if (pillManager && !subscribed) {
        subscribed = true;
        pillManager->OnPillEvent.Subscribe([this](PILL_EVENT e, GameboardTile*, GameboardTile*) {
            if (e == PILL_EVENT::SET || e == PILL_EVENT::SET_FAIL) {
                tileP = tileQ = nullptr;
                plan.clear();
                nextAction = 0;
            }
        });
    }
}

bool AutoPlayer::readState(PillState& out) const {
    if (!tileP || !tileQ) return false;
    out = {tileP->GridXY, tileQ->GridXY};
    return true;
}

// Gives each placement its own number: four per cell of P, by where Q lies (0 right, 1 below, 2
// left, 3 above). On a board 8 wide, P at (3,14) with Q at (4,14) gives (14 * 8 + 3) * 4 + 0 =
// 460. P and Q are not interchangeable, since their colours may differ.
int AutoPlayer::stateIndex(PillState s) const {
    const int dx = s.Q.x - s.P.x, dy = s.Q.y - s.P.y;
    const int o = dx == 1 ? 0 : dy == -1 ? 1 : dx == -1 ? 2 : 3;
    return ((s.P.y * width) + s.P.x) * 4 + o;
}

bool AutoPlayer::isFree(GridCell c) const {
    if (c.x < 0 || c.x >= width || c.y < 0 || c.y >= height) return false;
    const size_t i = static_cast<size_t>(c.y * width + c.x);
    return valid[i] && sim.Colours[i] == 0;
}

// Tries one action on the copied board and returns false, leaving out as it was, when a cell is
// taken or outside. Rotation works on head and tail, so P and Q are mapped to those roles and back
// afterwards; otherwise the colours would swap ends.
bool AutoPlayer::step(PillState s, Action a, PillState& out) const {
    // The head is the left or the lower half.
    const bool pIsHead = (s.Q.x == s.P.x + 1 && s.Q.y == s.P.y) || (s.Q.x == s.P.x && s.Q.y == s.P.y + 1);
    const GridCell head = pIsHead ? s.P : s.Q;
    const GridCell tail = pIsHead ? s.Q : s.P;
    int dx = 0, dy = 0;
    switch (a) {
        case Action::Left: dx = -1; break;
        case Action::Right: dx = 1; break;
        case Action::Down: dy = -1; break;
        case Action::RotateCW:
        case Action::RotateCCW: {
            const auto r = PillManager::TryRotate([this](GridCell c) { return isFree(c); }, head, tail,
                                                  a == Action::RotateCW ? 1 : -1);
            if (!r) return false;
            out = pIsHead ? PillState{r->HeadEnd, r->TailEnd} : PillState{r->TailEnd, r->HeadEnd};
            return true;
        }
    }
    // Only sim is asked, and the search does not write the capsule into it, so one half may enter
    // the cell the other half is leaving.
    const GridCell d{dx, dy, 0};
    if (!isFree(head + d) || !isFree(tail + d)) return false;
    out = {s.P + d, s.Q + d};
    return true;
}

// Scores a resting place without playing it out: the halves are written into sim, measured and
// taken out again. Both cells must be empty on entry, since they are set to 0 at the end. Higher
// is better.
int AutoPlayer::evaluate(PillState at, int8_t colourP, int8_t colourQ) {
    const int w = width, h = height;
    auto& colours = sim.Colours;
    const auto& enemies = sim.Enemies;
    auto idx = [w](int x, int y) { return static_cast<size_t>(y * w + x); };
    const size_t ip = idx(at.P.x, at.P.y), iq = idx(at.Q.x, at.Q.y);
    colours[ip] = colourP;
    colours[iq] = colourQ;
    auto colourAt = [&](int x, int y) -> int8_t {
        return (x < 0 || x >= w || y < 0 || y >= h || !valid[idx(x, y)]) ? int8_t{0} : colours[idx(x, y)];
    };

    // Runs through each half, and what they would clear.
    size_t cleared[64];
    int clearedCount = 0;
    // A cell counts once even when several runs hold it. Two halves of one colour lying in the
    // same row of four both walk that row, and without this check it would be paid twice.
    auto addCleared = [&](size_t i) {
        for (int k = 0; k < clearedCount; ++k)
            if (cleared[k] == i) return;
        if (clearedCount < 64) cleared[clearedCount++] = i;
    };
    int score = 0;
    int viruses = 0, halves = 0;
    const GridCell cells[2] = {at.P, at.Q};
    int runLen[2][2] = {};
    int runViruses[2] = {};
    for (int c = 0; c < 2; ++c) {
        const int x = cells[c].x, y = cells[c].y;
        const int8_t k = colourAt(x, y);
        // Direction 0 is vertical and 1 horizontal here; settle numbers them the other way round.
        for (int dir = 0; dir < 2; ++dir) {
            const int sx = dir == 0 ? 0 : 1, sy = dir == 0 ? 1 : 0;
            int lo = 0, hi = 0;
            while (colourAt(x - sx * (lo + 1), y - sy * (lo + 1)) == k) ++lo;
            while (colourAt(x + sx * (hi + 1), y + sy * (hi + 1)) == k) ++hi;
            const int len = lo + hi + 1;
            runLen[c][dir] = len;
            for (int s = -lo; s <= hi; ++s) {
                const size_t i = idx(x + sx * s, y + sy * s);
                if (enemies[i]) ++runViruses[c];
                if (len >= 4) addCleared(i);
            }
        }
    }
    for (int k = 0; k < clearedCount; ++k) (enemies[cleared[k]] ? viruses : halves) += 1;
    // A half completing a column with three viruses of its colour scores 3 * 1000 + 40 = 3040, so
    // one virus outweighs many capsule halves.
    score += viruses * 1000 + halves * 40;

    for (int c = 0; c < 2; ++c) {
        const int x = cells[c].x, y = cells[c].y;
        const size_t i = idx(x, y);
        const bool gone = std::find(cleared, cleared + clearedCount, i) != cleared + clearedCount;
        // A half that vanishes leaves nothing behind, so only one that stays is judged by its
        // surroundings and height.
        if (!gone) {
            score += RunValue(runLen[c][0]) + RunValue(runLen[c][1]) + 25 * runViruses[c];
            const GridCell other = cells[1 - c];
            // Resting on the floor or on the capsule's other half costs nothing. Over a gap each
            // empty cell costs 35, counted up to four: a half at y 5 above empty cells at y 4 and
            // 3 loses 70.
            if (y > 0 && !(other.x == x && other.y == y - 1)) {
                const int8_t below = colourAt(x, y - 1);
                if (below == 0) {
                    int holes = 0;
                    for (int yy = y - 1; yy >= 0 && colourAt(x, yy) == 0 && holes < 4; --yy) ++holes;
                    score -= 35 * holes;
                } else if (below != colours[i]) {
                    // Burying a virus under another colour costs more than covering a capsule.
                    score -= enemies[idx(x, y - 1)] ? BuryVirus : 45;
                }
            }
            // A virus hanging above with a gap below it can only be reached by filling the gap:
            // building toward it must beat clearing capsules among themselves, or the level
            // never ends. The three cells right under it must take its colour; lower is filler.
            for (int yy = y + 1; yy < h; ++yy) {
                const size_t j = idx(x, yy);
                if (!valid[j] || (colours[j] == 0 && !(other.x == x && other.y == yy))) continue;
                if (other.x == x && other.y == yy) break;
                // Only the first occupied cell above counts, and a virus directly above is left to
                // the run values. With the half at y 4, a virus at y 7 is 3 away and gives 200 for
                // the same colour or takes 120 for another; one at y 8 gives 120 for either
                // colour.
                if (enemies[j] && yy > y + 1) {
                    if (yy - y <= 3) score += colours[j] == colours[i] ? HangingMatch : -HangingMismatch;
                    else score += HangingFiller;
                }
                break;
            }
            // Lower is better by 3 a row, and from row 14 up the cost climbs steeply: a half at y
            // 15 loses another 600. The two entry cells cost so much because a half left there
            // blocks the next capsule, which lookAhead counts as a lost game.
            score -= 3 * y;
            if (y >= 14) score -= 300 * (y - 13);
            const bool entry = y == h - 2 && (x == w / 2 - 1 || x == w / 2);
            if (entry) score -= 100000;
        }
    }
    colours[ip] = 0;
    colours[iq] = 0;
    return score;
}

// Locks the capsule into sim and plays out all that follows: clear runs of four or more, let loose
// pieces fall, and repeat until nothing clears. It changes sim for good, so lookAhead saves it
// beforehand.
void AutoPlayer::settle(PillState at, int8_t colourP, int8_t colourQ) {
    const int w = width, h = height;
    auto& colours = sim.Colours;
    auto& enemies = sim.Enemies;
    auto& partners = sim.Partners;
    const size_t cells = colours.size();
    const auto ip = static_cast<int16_t>(at.P.y * w + at.P.x), iq = static_cast<int16_t>(at.Q.y * w + at.Q.x);
    colours[static_cast<size_t>(ip)] = colourP;
    colours[static_cast<size_t>(iq)] = colourQ;
    partners[static_cast<size_t>(ip)] = iq;
    partners[static_cast<size_t>(iq)] = ip;
    auto free = [&](size_t i) { return valid[i] && colours[i] == 0; };
    // Moves one cell's content and points its partner at the new place, so the link holds while
    // the two halves of a capsule move one after the other. The target is marked as no virus,
    // since viruses are never moved.
    auto move = [&](size_t from, size_t to) {
        colours[to] = colours[from];
        enemies[to] = 0;
        partners[to] = partners[from];
        if (partners[to] >= 0) partners[static_cast<size_t>(partners[to])] = static_cast<int16_t>(to);
        colours[from] = 0;
        partners[from] = -1;
    };
    for (;;) {
        marks.assign(cells, 0);
        bool any = false;
        for (int dir = 0; dir < 2; ++dir) {
            const int outer = dir == 0 ? h : w, inner = dir == 0 ? w : h;
            for (int o = 0; o < outer; ++o) {
                int run = 0;
                // The loop goes one past the end so that a run touching the edge is closed too;
                // same tests k before it reads the cell, so nothing outside is read.
                for (int k = 0; k <= inner; ++k) {
                    const size_t i = dir == 0 ? static_cast<size_t>(o * w + k) : static_cast<size_t>(k * w + o);
                    const size_t prev = dir == 0 ? i - 1 : i - static_cast<size_t>(w);
                    const bool same = k < inner && k > 0 && colours[i] != 0 && colours[i] == colours[prev];
                    if (same) {
                        ++run;
                        continue;
                    }
                    // run counts equal neighbours, not cells, so 3 means four in a line. Reds at x
                    // 2 to 5 end at k 6 with run 3, and cells 5, 4, 3 and 2 are marked.
                    if (run >= 3 && k > 0) {
                        any = true;
                        for (int b = 0; b <= run; ++b)
                            marks[dir == 0 ? static_cast<size_t>(o * w + k - 1 - b) : static_cast<size_t>((k - 1 - b) * w + o)] = 1;
                    }
                    run = 0;
                }
            }
        }
        if (!any) break;
        // Cells are removed only after both directions have been marked, so a cell shared by a row
        // and a column serves both. A surviving partner loses its link and from then on falls
        // alone.
        for (size_t i = 0; i < cells; ++i) {
            if (!marks[i]) continue;
            if (partners[i] >= 0) partners[static_cast<size_t>(partners[i])] = -1;
            colours[i] = 0;
            enemies[i] = 0;
            partners[i] = -1;
        }
        // Loose halves and whole capsules fall until they rest; viruses stay.
        for (bool moved = true; moved;) {
            moved = false;
            // Rows go from the bottom up, so a piece can follow the one below it within the same
            // pass. A capsule is moved by its left or lower half alone; the other half matches no
            // branch and waits. For an upright one the lower half must go first, or the upper
            // would overwrite it.
            for (int y = 1; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto i = static_cast<size_t>(y * w + x), below = i - static_cast<size_t>(w);
                    if (!colours[i] || enemies[i]) continue;
                    const int p = partners[i];
                    if (p < 0) {
                        if (free(below)) move(i, below), moved = true;
                    } else if (static_cast<size_t>(p) == i + 1) {
                        const size_t pBelow = below + 1;
                        if (free(below) && free(pBelow)) move(i, below), move(i + 1, pBelow), moved = true;
                    } else if (static_cast<size_t>(p) == i + static_cast<size_t>(w)) {
                        if (free(below)) move(i, below), move(static_cast<size_t>(p), i), moved = true;
                    }
                }
        }
    }
}

// Values the board left after this landing by the best the next capsule could do on it, averaged
// over its colours. A blocked entry returns a loss large enough to outweigh ordinary scores.
int AutoPlayer::lookAhead(PillState at, int8_t colourP, int8_t colourQ) {
    saved = sim;
    settle(at, colourP, colourQ);
    int total = 0;
    const PillState spawn{{width / 2 - 1, height - 2, 0}, {width / 2, height - 2, 0}};
    if (!isFree(spawn.P) || !isFree(spawn.Q)) {
        total = -LostValue;
    } else {
        // Uses the second search record, because replan still needs the paths in the first.
        search(second, spawn);
        // Red, blue and yellow in every unordered pair: the next capsule turns either way.
        static constexpr int8_t Pairs[6][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}};
        // Of the nine equally weighted ordered colour pairs, each mixed one occurs twice, hence
        // weight 2 and the division by 9. Best scores of 90 for the three plain pairs and 180 for
        // the mixed ones give (270 + 1080) / 9 = 150.
        static constexpr int Weights[6] = {1, 1, 1, 2, 2, 2};
        for (int k = 0; k < 6; ++k) {
            int best = -LostValue;
            for (int r : second.Resting)
                best = std::max(best, evaluate(second.States[static_cast<size_t>(r)], Pairs[k][0], Pairs[k][1]));
            total += Weights[k] * best;
        }
        total /= 9;
    }
    sim = saved;
    return total;
}

// Breadth-first search over placements, so each one is reached by the fewest actions. Parent holds
// -2 for unseen, -1 for the start and otherwise the previous state. How and States are not cleared
// between searches and mean something only where Parent is not -2.
void AutoPlayer::search(Search& into, PillState from) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    into.Parent.assign(n, -2);
    into.How.resize(n);
    into.States.resize(n);
    into.Queue.clear();
    into.Resting.clear();
    const int root = stateIndex(from);
    into.Parent[static_cast<size_t>(root)] = -1;
    into.States[static_cast<size_t>(root)] = from;
    into.Queue.push_back(root);
    for (size_t head = 0; head < into.Queue.size(); ++head) {
        const int cur = into.Queue[head];
        const PillState s = into.States[static_cast<size_t>(cur)];
        for (Action a : SearchOrder) {
            PillState next;
            if (!step(s, a, next)) {
                // A placement that cannot go down is a resting place. Each state is taken from the
                // queue once, so it is listed once.
                if (a == Action::Down) into.Resting.push_back(cur);
                continue;
            }
            const int n2 = stateIndex(next);
            if (into.Parent[static_cast<size_t>(n2)] != -2) continue;
            into.Parent[static_cast<size_t>(n2)] = cur;
            into.How[static_cast<size_t>(n2)] = a;
            into.States[static_cast<size_t>(n2)] = next;
            into.Queue.push_back(n2);
        }
    }
}

bool AutoPlayer::replan(const GameboardLogic& board, PillState from, const std::string& colourP,
                        const std::string& colourQ) {
    ++replans;
    plan.clear();
    nextAction = 0;
    width = board.Width();
    height = board.Height();
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    valid.assign(cells, 0);
    sim.Colours.assign(cells, 0);
    sim.Enemies.assign(cells, 0);
    sim.Partners.assign(cells, -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y * width + x);
            valid[i] = board.IsXYValid(x, y);
            const GameboardTile* t = board.GetAtXY(x, y);
            if (!t) continue;
            sim.Colours[i] = ColourCode(t->TileValue);
            sim.Enemies[i] = t->IsEnemy();
            // A link is kept only when the partner really stands on the board at its own position;
            // otherwise the half counts as single and falls alone.
            if (const GameboardTile* p = t->RelatedTile(); p && !t->IsEnemy() && board.GetAtXY(p->GridXY) == p)
                sim.Partners[i] = static_cast<int16_t>(p->GridXY.y * width + p->GridXY.x);
        }
    const int8_t cp = ColourCode(colourP), cq = ColourCode(colourQ);

    search(first, from);
    if (first.Resting.empty()) return false;
    // Each resting place on its own, then the best few with what the next capsule could make.
    std::vector<std::pair<int, int>> ranked;  // value, state
    ranked.reserve(first.Resting.size());
    for (int r : first.Resting) ranked.emplace_back(evaluate(first.States[static_cast<size_t>(r)], cp, cq), r);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Looking ahead runs a whole second search per place, so only the six best get it. The final
    // choice is made among these alone, because the scores of the rest lack that part and cannot
    // be compared.
    const size_t deep = std::min<size_t>(ranked.size(), LookAheadPlaces);
    for (size_t k = 0; k < deep; ++k)
        ranked[k].first += lookAhead(first.States[static_cast<size_t>(ranked[k].second)], cp, cq);
    const auto best = std::max_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(deep),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    // Walks from the chosen place back to the start, so the actions come out last first and are
    // reversed. If the capsule already rests there, the plan is just the closing Down.
    for (int at = best->second; first.Parent[static_cast<size_t>(at)] >= 0; at = first.Parent[static_cast<size_t>(at)])
        plan.push_back(first.How[static_cast<size_t>(at)]);
    std::reverse(plan.begin(), plan.end());
    plan.push_back(Action::Down);  // the soft drop that locks it
    return true;
}

void AutoPlayer::Update(const Engine::FrameTime&) {
    if (!tileMover || !pillManager || !gameLogic || !gameLogic->Board()) return;
    GameboardTile* head = pillManager->HeadTile();
    if (!head) return;
    if (cooldown > 0) {
        --cooldown;
        return;
    }
    // On the rules, presses keep a player's pace whatever the frame rate: a replay of this
    // game must pass the same bound as anyone's.
    if (const Rules::Recorder* game = gameLogic->GameRecord(); game && !game->Inputs().empty() &&
        game->Game().StepNumber() - game->Inputs().back().Step < StepsPerAction)
        return;
    const GameboardLogic& board = *gameLogic->Board();
    bool fresh = false;
    // Turning can make the other half the head, so the capsule is new only when the head is
    // neither known tile. P and Q stay tied to their tiles, which keeps their colours right.
    if (!tileP || (head != tileP && head != tileQ)) {
        tileP = head;
        tileQ = head->RelatedTile();
        fresh = true;
    }
    PillState now;
    if (!readState(now)) return;
    // The plan does not foresee moves the game makes by itself, such as a fall between two
    // presses. When the capsule is not where the last action should have left it, the rest of the
    // path no longer fits and is worked out anew.
    const bool offPlan = nextAction >= plan.size() || !SameState(now.P, expected.P) || !SameState(now.Q, expected.Q);
    if (fresh || offPlan) {
        if (!replan(board, now, tileP->TileValue, tileQ->TileValue)) {
            tileMover->MoveTileUpDown(-1);
            return;
        }
    }
    const Action a = plan[nextAction++];
    // The closing Down cannot move the capsule, so it is expected to stay in place.
    if (!step(now, a, expected)) expected = now;
    // The signs must agree with those in step, where 1 is clockwise and -1 is left or down;
    // otherwise the capsule would miss the expected place and be replanned after each press.
    switch (a) {
        case Action::Left: tileMover->MoveTileLeftRight(-1); break;
        case Action::Right: tileMover->MoveTileLeftRight(1); break;
        case Action::Down: tileMover->MoveTileUpDown(-1); break;
        case Action::RotateCW: tileMover->RotateTile(1); break;
        case Action::RotateCCW: tileMover->RotateTile(-1); break;
    }
    // This frame counts as the first: with FramesPerAction 4, three frames are skipped and the
    // next press comes on the fourth. Values of 1 or less set no wait.
    cooldown = std::max(0, FramesPerAction - 1);
}

}  // namespace Puzzle
