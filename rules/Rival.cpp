#include "rules/Rival.h"

#include "rules/Placement.h"
#include "rules/Rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>

namespace Rules {

namespace {
constexpr std::array<std::string_view, StrengthCount> Names{"beginner", "casual", "skilled", "expert"};

// Where the rival sends a capsule: turns (1, 2 clockwise; -1 once the other way) and then
// side steps from where the turns left it.
struct Plan {
    int Turns = 0;
    int Shift = 0;
};

// A blocked move or turn makes it drop a row and try again; after this many it lets it fall.
constexpr int MaxBumps = 3;

// One capsule's steering: where it goes and how far it has got.
struct Hand {
    uint32_t Capsule = std::numeric_limits<uint32_t>::max();   // CapsulesLocked() when it came
    int64_t DecideAt = 0;
    bool Decided = false;
    bool Replanned = false;        // the preview has been seen for this capsule (or never will be)
    Plan Goal;
    int Turned = 0, Shifted = 0;   // presses that reached the capsule
    int Bumps = 0;
    bool Bumped = false;           // the last move or turn was blocked: a row down first
    bool Steered = false;          // in place (or given up): only drops from here
    int64_t NextPress = 0;
    int64_t DropFrom = 0;
};

// The presses of the current simulated second, so none holds more than a player's bound.
struct Pace {
    int64_t Second = -1;
    int32_t Count = 0;
    bool Allows(int64_t step) const { return step / StepsPerSecond != Second || Count < MaxPressesPerSecond; }
    void Press(int64_t step) {
        if (step / StepsPerSecond != Second) {
            Second = step / StepsPerSecond;
            Count = 0;
        }
        ++Count;
    }
};

bool NewCapsule(const Session& s, const Hand& h) {
    return s.CurrentPhase() == Phase::Falling && h.Capsule != s.CapsulesLocked();
}

// At most one press at this step, as the limits allow, before the session advances. The real
// game and every trial of a placement run through here, so a trial ends where the play would.
// `decide` is asked when a capsule's thinking time is over, and once more, by a player who
// looks ahead, when the preview comes up.
template <class Decide>
void Act(Session& s, Hand& h, Pace& pace, const Rival::Limits& limits, int32_t jitter, Decide&& decide,
         std::vector<TimedInput>* record) {
    if (s.CurrentPhase() != Phase::Falling) return;
    const int64_t step = s.StepNumber();
    if (h.Capsule != s.CapsulesLocked()) {
        h = Hand{};
        h.Capsule = s.CapsulesLocked();
        h.DecideAt = step + limits.DecideSteps + jitter;
    }
    if (!h.Decided) {
        if (step < h.DecideAt) return;
        h.Replanned = !limits.LooksAhead || s.PreviewColours().has_value();
        h.Goal = decide(s, h, pace);
        h.Decided = true;
        h.NextPress = step;
    } else if (!h.Replanned && s.PreviewColours()) {
        // The preview has come up while this capsule is still in play: a player who looks
        // ahead plans again from where it is, now knowing what comes next.
        h.Replanned = true;
        h.Turned = h.Shifted = h.Bumps = 0;
        h.Bumped = h.Steered = false;
        h.Goal = decide(s, h, pace);
        h.NextPress = std::max(h.NextPress, step);
    }
    if (step < h.NextPress || !pace.Allows(step)) return;
    Input in = Input::Down;
    int32_t gap = limits.PressGap;
    bool turn = false, shift = false;
    if (!h.Steered) {
        if (h.Bumped) in = Input::Down;
        else if (h.Turned < std::abs(h.Goal.Turns)) {
            in = h.Goal.Turns > 0 ? Input::RotateCw : Input::RotateCcw;
            turn = true;
        } else if (h.Shifted < std::abs(h.Goal.Shift)) {
            in = h.Goal.Shift < 0 ? Input::Left : Input::Right;
            shift = true;
        } else {
            h.Steered = true;
            h.DropFrom = step + limits.DropDelay;
        }
    }
    if (h.Steered) {
        if (limits.DropGap <= 0 || step < h.DropFrom) return;
        in = Input::Down;
        gap = limits.DropGap;
    }
    pace.Press(step);
    h.NextPress = step + std::max(1, gap);
    const bool moved = s.Apply(in);
    if (moved && record) record->push_back({step, in});
    if (!turn && !shift) {
        h.Bumped = false;
        return;
    }
    if (moved) (turn ? h.Turned : h.Shifted) += 1;
    else if (++h.Bumps > MaxBumps) {
        h.Steered = true;
        h.DropFrom = step + limits.DropDelay;
    } else
        h.Bumped = true;
}

struct Trial {
    Plan Goal;
    Session After;
    int64_t Value = 0;
};

// The settled board, to tell two placements that come to the same apart (FNV-1a).
uint64_t Fingerprint(const Session& s) {
    uint64_t f = 14695981039346656037ull;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            f = (f ^ static_cast<uint64_t>(s.ColourAt(x, y) * 2 + s.VirusAt(x, y))) * 1099511628211ull;
        }
    return f;
}

// A capsule's cascade, to its end: what the board will be once the clears are done.
void Settle(Session& s) {
    for (int i = 0; i < StepsPerSecond * 30 && s.CurrentPhase() == Phase::Cascade; ++i) s.Advance();
}

}  // namespace

std::string_view StrengthName(Strength strength) {
    const auto i = static_cast<size_t>(strength);
    return i < Names.size() ? Names[i] : std::string_view("unknown");
}

std::optional<Strength> ParseStrength(std::string_view name) {
    for (size_t i = 0; i < Names.size(); ++i) {
        const std::string_view n = Names[i];
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t c = 0; c < n.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(name[c])) == n[c];
        if (same) return static_cast<Strength>(i);
    }
    return std::nullopt;
}

Rival::Limits Rival::LimitsOf(Strength strength) {
    // Steps of 1/240 s. Beginner: 0.9 to 1.3 s to see where a capsule goes, four taps a second,
    // Down 0.25 s after the last move at eight a second, no look at the preview, one capsule in
    // ten put worse. Casual: 0.7 to 1 s, five and a half taps, Down at the on-screen button's
    // repeat (ten a second), plans again when the preview shows, one in ten worse. Skilled:
    // 0.45 to 0.65 s, eight and a half taps, Down at twelve, one in 25. Expert: 0.3 to 0.45 s,
    // twelve taps, Down at fifteen, one in 70.
    switch (strength) {
        case Strength::Beginner: return {216, 96, 60, 60, 30, false, 100, 3};
        case Strength::Casual: return {168, 72, 44, 36, 24, true, 100, 3};
        case Strength::Skilled: return {108, 48, 28, 12, 20, true, 40, 2};
        case Strength::Expert: return {72, 36, 20, 0, 16, true, 15, 2};
    }
    return {};
}

struct Rival::Mind {
    Limits limits;
    SessionConfig config;
    DrawStream luck;
    Hand hand;
    Pace pace;
    std::vector<TimedInput> presses;

    Mind(const Limits& l, const SessionConfig& c, uint32_t seed) : limits(l), config(c), luck(seed, 29) {}

    // Plays a trial of `goal` from the state of `s` on a copy, to the capsule's lock and its
    // cascade's end. After its moves the capsule only drops, so the drop can be done at once.
    Session Try(const Session& s, Hand h, Pace pace, const Plan& goal) const {
        Session copy = s;
        h.Goal = goal;
        h.Decided = true;
        h.Replanned = true;
        h.NextPress = std::max(h.NextPress, s.StepNumber());
        const uint32_t capsule = h.Capsule;
        auto none = [](const Session&, const Hand& held, const Pace&) { return held.Goal; };
        for (int guard = 0; guard < StepsPerSecond * 60 && !h.Steered && copy.CurrentPhase() == Phase::Falling &&
                            copy.CapsulesLocked() == capsule;
             ++guard) {
            Act(copy, h, pace, limits, 0, none, nullptr);
            if (copy.CurrentPhase() == Phase::Falling && copy.CapsulesLocked() == capsule) copy.Advance();
        }
        while (copy.CurrentPhase() == Phase::Falling && copy.CapsulesLocked() == capsule) copy.Apply(Input::Down);
        Settle(copy);
        return copy;
    }

    // Every distinct placement of the capsule in play, judged; losing ones left out. In the
    // order of fewest presses first, so of two alike the simpler is kept.
    std::vector<Trial> Trials(const Session& s, const Hand& h, const Pace& pace) const {
        std::vector<Trial> out;
        std::vector<uint64_t> seen;
        for (const int turns : {0, 1, -1, 2})
            for (int reach = 0; reach <= s.Width() / 2; ++reach)
                for (const int side : {-1, 1}) {
                    if (reach == 0 && side == 1) continue;
                    const Plan goal{turns, reach * side};
                    Session after = Try(s, h, pace, goal);
                    const auto value = JudgeBottle(s, after);
                    if (!value) continue;
                    const uint64_t print = Fingerprint(after);
                    if (std::find(seen.begin(), seen.end(), print) != seen.end()) continue;
                    seen.push_back(print);
                    out.push_back({goal, std::move(after), *value});
                }
        return out;
    }

    Plan Decide(const Session& s, const Hand& h, const Pace& pace) {
        // Two draws every capsule, used or not, so one choice never shifts the next ones.
        const int roll = luck.Below(1000);
        const int depth = luck.Below(std::max(1, limits.MistakeDepth));
        std::vector<Trial> trials = Trials(s, h, pace);
        if (trials.empty()) return {};
        auto better = [](const Trial& a, const Trial& b) { return a.Value > b.Value; };
        std::stable_sort(trials.begin(), trials.end(), better);
        // The next capsule, only while the preview shows it: the best few placements are
        // judged again by the best the next capsule can make of them.
        if (limits.LooksAhead && s.PreviewColours() && trials.front().Value != std::numeric_limits<int64_t>::max()) {
            constexpr size_t Deepened = 6;
            const size_t n = std::min(Deepened, trials.size());
            for (size_t i = 0; i < n; ++i) {
                Trial& t = trials[i];
                if (t.After.CurrentPhase() != Phase::Falling) continue;
                Hand next;
                next.Capsule = t.After.CapsulesLocked();
                next.Decided = true;
                next.NextPress = t.After.StepNumber() + limits.DecideSteps;
                int64_t best = std::numeric_limits<int64_t>::min();
                for (const Trial& second : Trials(t.After, next, Pace{}))
                    best = std::max(best, *JudgeBottle(s, second.After));
                t.Value = best;
            }
            std::stable_sort(trials.begin(), trials.begin() + static_cast<std::ptrdiff_t>(n), better);
        }
        size_t pick = 0;
        if (roll < limits.MistakePermille && trials.size() > 1)
            pick = 1 + static_cast<size_t>(depth) %
                           std::min(trials.size() - 1, static_cast<size_t>(std::max(1, limits.MistakeDepth)));
        return trials[pick].Goal;
    }
};

Rival::Rival(Strength inStrength, const SessionConfig& bottle, uint32_t luck)
    : Rival(inStrength, LimitsOf(inStrength), bottle, luck) {}

Rival::Rival(Strength label, const Limits& limits, const SessionConfig& bottle, uint32_t luck)
    : strength(label), session(bottle), mind(std::make_unique<Mind>(limits, bottle, luck)) {}

Rival::~Rival() = default;
Rival::Rival(Rival&&) noexcept = default;
Rival& Rival::operator=(Rival&&) noexcept = default;

void Rival::Advance() {
    if (session.Ended()) return;
    Mind& m = *mind;
    int32_t jitter = 0;
    if (NewCapsule(session, m.hand)) jitter = m.luck.Below(m.limits.DecideJitter + 1);
    auto decide = [&m](const Session& s, const Hand& h, const Pace& pace) { return m.Decide(s, h, pace); };
    Act(session, m.hand, m.pace, m.limits, jitter, decide, &m.presses);
    session.Advance();
}

const std::vector<TimedInput>& Rival::Presses() const { return mind->presses; }

Replay Rival::Record() const { return ReplayOf(mind->config, 0, mind->presses, session); }

}  // namespace Rules
