#include "puzzle/AutoPlayer.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

#include <algorithm>

namespace Puzzle {
namespace {

int8_t ColourCode(const std::string& value) {
    if (value == GameboardTile::Red) return 1;
    if (value == GameboardTile::Blue) return 2;
    if (value == GameboardTile::Yellow) return 3;
    return 4;  // anything else matches only itself
}

bool SameState(GridCell a, GridCell b) { return a.x == b.x && a.y == b.y; }

constexpr AutoPlayer::Action SearchOrder[] = {AutoPlayer::Action::Left, AutoPlayer::Action::Right,
                                              AutoPlayer::Action::RotateCW, AutoPlayer::Action::RotateCCW,
                                              AutoPlayer::Action::Down};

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

int AutoPlayer::stateIndex(const GameboardLogic& board, PillState s) const {
    const int dx = s.Q.x - s.P.x, dy = s.Q.y - s.P.y;
    const int o = dx == 1 ? 0 : dy == -1 ? 1 : dx == -1 ? 2 : 3;
    return ((s.P.y * board.Width()) + s.P.x) * 4 + o;
}

bool AutoPlayer::step(const GameboardLogic& board, PillState s, Action a, PillState& out) const {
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
            const auto r = PillManager::TryRotate(board, head, tail, a == Action::RotateCW ? 1 : -1);
            if (!r) return false;
            out = pIsHead ? PillState{r->HeadEnd, r->TailEnd} : PillState{r->TailEnd, r->HeadEnd};
            return true;
        }
    }
    if (!PillManager::CanMove(board, head, tail, dx, dy)) return false;
    const GridCell d{dx, dy, 0};
    out = {s.P + d, s.Q + d};
    return true;
}

int AutoPlayer::evaluate(const GameboardLogic& board, PillState at, int8_t colourP, int8_t colourQ) {
    const int w = board.Width(), h = board.Height();
    auto idx = [w](int x, int y) { return y * w + x; };
    const int ip = idx(at.P.x, at.P.y), iq = idx(at.Q.x, at.Q.y);
    colours[ip] = colourP;
    colours[iq] = colourQ;
    auto colourAt = [&](int x, int y) -> int8_t {
        return (x < 0 || x >= w || y < 0 || y >= h || !board.IsXYValid(x, y)) ? int8_t{0} : colours[idx(x, y)];
    };

    // Runs through each half, and what they would clear.
    int cleared[64];
    int clearedCount = 0;
    auto addCleared = [&](int i) {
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
        for (int dir = 0; dir < 2; ++dir) {
            const int sx = dir == 0 ? 0 : 1, sy = dir == 0 ? 1 : 0;
            int lo = 0, hi = 0;
            while (colourAt(x - sx * (lo + 1), y - sy * (lo + 1)) == k) ++lo;
            while (colourAt(x + sx * (hi + 1), y + sy * (hi + 1)) == k) ++hi;
            const int len = lo + hi + 1;
            runLen[c][dir] = len;
            for (int s = -lo; s <= hi; ++s) {
                const int i = idx(x + sx * s, y + sy * s);
                if (enemies[i]) ++runViruses[c];
                if (len >= 4) addCleared(i);
            }
        }
    }
    for (int k = 0; k < clearedCount; ++k) (enemies[cleared[k]] ? viruses : halves) += 1;
    score += viruses * 1000 + halves * 40;

    for (int c = 0; c < 2; ++c) {
        const int x = cells[c].x, y = cells[c].y;
        const int i = idx(x, y);
        const bool gone = std::find(cleared, cleared + clearedCount, i) != cleared + clearedCount;
        if (!gone) {
            score += RunValue(runLen[c][0]) + RunValue(runLen[c][1]) + 25 * runViruses[c];
            const GridCell other = cells[1 - c];
            if (y > 0 && !(other.x == x && other.y == y - 1)) {
                const int8_t below = colourAt(x, y - 1);
                if (below == 0) {
                    int holes = 0;
                    for (int yy = y - 1; yy >= 0 && colourAt(x, yy) == 0 && holes < 4; --yy) ++holes;
                    score -= 35 * holes;
                } else if (below != colours[i]) {
                    score -= 45;
                }
            }
            // A virus hanging above with a gap below it can only be reached by filling the gap:
            // reward building toward it, with its colour in the last three cells.
            for (int yy = y + 1; yy < h; ++yy) {
                const int j = idx(x, yy);
                if (!board.IsXYValid(x, yy) || (colours[j] == 0 && !(other.x == x && other.y == yy))) continue;
                if (other.x == x && other.y == yy) break;
                if (enemies[j] && yy > y + 1) {
                    // The three cells right under it must take its colour; anything lower is filler.
                    if (yy - y <= 3) score += colours[j] == colours[i] ? 60 : -60;
                    else score += 20;
                }
                break;
            }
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

bool AutoPlayer::replan(const GameboardLogic& board, PillState from, const std::string& colourP,
                        const std::string& colourQ) {
    ++replans;
    plan.clear();
    nextAction = 0;
    const int w = board.Width(), h = board.Height();
    const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
    parent.assign(cells * 4, -2);
    parentAction.resize(cells * 4);
    states.resize(cells * 4);
    queue.clear();
    colours.assign(cells, 0);
    enemies.assign(cells, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const GameboardTile* t = board.GetAtXY(x, y)) {
                colours[static_cast<size_t>(y * w + x)] = ColourCode(t->TileValue);
                enemies[static_cast<size_t>(y * w + x)] = t->IsEnemy();
            }
    const int8_t cp = ColourCode(colourP), cq = ColourCode(colourQ);

    const int root = stateIndex(board, from);
    parent[static_cast<size_t>(root)] = -1;
    states[static_cast<size_t>(root)] = from;
    queue.push_back(root);
    int best = -1;
    int bestScore = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int cur = queue[head];
        const PillState s = states[static_cast<size_t>(cur)];
        for (Action a : SearchOrder) {
            PillState next;
            if (!step(board, s, a, next)) {
                if (a == Action::Down) {
                    const int value = evaluate(board, s, cp, cq);
                    if (best < 0 || value > bestScore) best = cur, bestScore = value;
                }
                continue;
            }
            const int n = stateIndex(board, next);
            if (parent[static_cast<size_t>(n)] != -2) continue;
            parent[static_cast<size_t>(n)] = cur;
            parentAction[static_cast<size_t>(n)] = a;
            states[static_cast<size_t>(n)] = next;
            queue.push_back(n);
        }
    }
    if (best < 0) return false;
    for (int at = best; parent[static_cast<size_t>(at)] >= 0; at = parent[static_cast<size_t>(at)])
        plan.push_back(parentAction[static_cast<size_t>(at)]);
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
    const GameboardLogic& board = *gameLogic->Board();
    bool fresh = false;
    if (!tileP || (head != tileP && head != tileQ)) {
        tileP = head;
        tileQ = head->RelatedTile();
        fresh = true;
    }
    PillState now;
    if (!readState(now)) return;
    const bool offPlan = nextAction >= plan.size() || !SameState(now.P, expected.P) || !SameState(now.Q, expected.Q);
    if (fresh || offPlan) {
        if (!replan(board, now, tileP->TileValue, tileQ->TileValue)) {
            tileMover->MoveTileUpDown(-1);
            return;
        }
    }
    const Action a = plan[nextAction++];
    if (!step(board, now, a, expected)) expected = now;
    switch (a) {
        case Action::Left: tileMover->MoveTileLeftRight(-1); break;
        case Action::Right: tileMover->MoveTileLeftRight(1); break;
        case Action::Down: tileMover->MoveTileUpDown(-1); break;
        case Action::RotateCW: tileMover->RotateTile(1); break;
        case Action::RotateCCW: tileMover->RotateTile(-1); break;
    }
    cooldown = std::max(0, FramesPerAction - 1);
}

}  // namespace Puzzle
