/*
 * Writes, reads and proves replays: a seed, a bottle and timed inputs from which a whole game can
 * be played again. Recorder notes the inputs a live session accepts, and ReplayOf adds the
 * outcome. EncodeReplay and DecodeReplay must agree field by field on order and width.
 * DecodeReplay checks only the form of the bytes; VerifyReplay plays the inputs on a fresh session
 * and compares the ending with the claim.
 */
#include "rules/Replay.h"

#include "rules/Rules.h"

#include <algorithm>
#include <utility>

namespace Rules {
namespace {

// Four characters with no terminating zero, so sizeof is exactly the length of the mark.
constexpr char Magic[4] = {'C', 'A', 'P', 'R'};

void PutU8(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF); }
// Low byte first whatever the machine: 0x1234 is written as 34 12. PutU32 builds on this, and the
// Reader joins the bytes in the same order.
void PutU16(std::string& out, uint32_t v) {
    PutU8(out, v);
    PutU8(out, v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
    PutU16(out, v);
    PutU16(out, v >> 16);
}
// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// Values below 128 take one byte.
void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Walks the bytes once, from front to back. A read returns false at the end of the data, but a
// wider one may have used up some bytes by then, so a caller must give up after the first failure.
class Reader {
public:
    explicit Reader(std::string_view in) : bytes(in) {}
    bool U8(uint32_t& v) {
        if (at >= bytes.size()) return false;
        v = static_cast<uint8_t>(bytes[at++]);
        return true;
    }
    bool U16(uint32_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!U8(lo) || !U8(hi)) return false;
        v = lo | (hi << 8);
        return true;
    }
    bool U32(uint32_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!U16(lo) || !U16(hi)) return false;
        v = lo | (hi << 16);
        return true;
    }
    // At most 9 bytes (63 bits): a longer one is damage, not a number.
    bool Varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 63; shift += 7) {
            uint32_t b = 0;
            if (!U8(b)) return false;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    size_t Left() const { return bytes.size() - at; }

private:
    std::string_view bytes;
    size_t at = 0;
};

}  // namespace

std::string_view OutcomeName(Outcome o) {
    switch (o) {
        case Outcome::Won: return "won";
        case Outcome::Lost: return "lost";
        case Outcome::Unfinished: return "unfinished";
    }
    return "unfinished";
}

// The level is left out because the session is built from the bottle alone; VerifyLevelWin is what
// ties the two together.
SessionConfig Replay::Config() const {
    SessionConfig c;
    c.Seed = Seed;
    c.Difficulty = Difficulty;
    c.Viruses = Viruses;
    c.SpaceTop = SpaceTop;
    return c;
}

// Level, viruses, free rows and score are clamped to what their fields hold, so an out-of-range
// value is stored as the nearest limit and not cut to its low bits.
std::string EncodeReplay(const Replay& r) {
    std::string out(Magic, sizeof Magic);
    PutU8(out, ReplayFormat);
    PutU16(out, static_cast<uint32_t>(r.RulesVersion));
    PutU32(out, r.Seed);
    PutU8(out, static_cast<uint32_t>(r.Difficulty));
    PutU16(out, static_cast<uint32_t>(std::clamp(r.Level, 0, 0xFFFF)));
    PutU16(out, static_cast<uint32_t>(std::clamp(r.Viruses, 0, 0xFFFF)));
    PutU8(out, static_cast<uint32_t>(std::clamp(r.SpaceTop, 0, 0xFF)));
    PutVarint(out, r.Inputs.size());
    int64_t last = 0;
    // Inputs must be in step order, since a negative difference would turn into a huge unsigned
    // one. An input of kind 2 at step 52 after one at step 40 is stored as 12 * 8 + 2 = 98, a
    // single byte.
    for (const TimedInput& in : r.Inputs) {
        // Three bits of input kind under the steps since the one before.
        PutVarint(out, (static_cast<uint64_t>(in.Step - last) << 3) | static_cast<uint64_t>(in.What));
        last = in.Step;
    }
    // Also counted from the last input, or from step 0 when there are none.
    PutVarint(out, static_cast<uint64_t>(std::max<int64_t>(0, r.EndStep - last)));
    PutU8(out, static_cast<uint32_t>(r.Result));
    PutVarint(out, static_cast<uint64_t>(std::max(0, r.Score)));
    return out;
}

// Returns the replay or the reason for the first fault found. Each number is checked while still
// unsigned and before it is cast, so no enum or signed field takes a value outside its range.
std::variant<Replay, ReplayError> DecodeReplay(std::string_view bytes) {
    auto fail = [](std::string why) { return std::variant<Replay, ReplayError>(ReplayError{std::move(why)}); };
    if (bytes.size() < sizeof Magic || !std::equal(Magic, Magic + sizeof Magic, bytes.begin()))
        return fail("not a replay file (no CAPR mark)");
    if (bytes.size() > MaxReplayBytes) return fail("larger than any replay can be (" + std::to_string(bytes.size()) + " bytes)");
    Reader in(bytes.substr(sizeof Magic));
    Replay r;
    uint32_t format = 0, rules = 0, mode = 0, level = 0, viruses = 0, spaceTop = 0;
    if (!in.U8(format)) return fail("truncated in its header");
    // Checked before the other fields are read, because their layout belongs to the format.
    if (format != ReplayFormat)
        return fail("replay format " + std::to_string(format) + ", this build reads format " + std::to_string(ReplayFormat));
    if (!in.U16(rules) || !in.U32(r.Seed) || !in.U8(mode) || !in.U16(level) || !in.U16(viruses) || !in.U8(spaceTop))
        return fail("truncated in its header");
    // Other rules could play the same inputs to a different end, so such a replay is refused here
    // and not reinterpreted.
    if (static_cast<int32_t>(rules) != Version)
        return fail("made with rules " + std::to_string(rules) + ", this build plays rules " + std::to_string(Version));
    if (mode > 3) return fail("unknown difficulty " + std::to_string(mode));
    if (level > 130) return fail("no level " + std::to_string(level));
    if (viruses > static_cast<uint32_t>(Session::BandRows * 32)) return fail("more viruses than a bottle holds");
    if (spaceTop > static_cast<uint32_t>(Session::BandRows)) return fail("a free top larger than the virus band");
    r.RulesVersion = static_cast<int32_t>(rules);
    r.Difficulty = static_cast<Mode>(mode);
    r.Level = static_cast<int32_t>(level);
    r.Viruses = static_cast<int32_t>(viruses);
    r.SpaceTop = static_cast<int32_t>(spaceTop);
    uint64_t count = 0;
    if (!in.Varint(count)) return fail("truncated before its inputs");
    if (count > static_cast<uint64_t>(MaxReplayInputs))
        return fail(std::to_string(count) + " inputs, more than " + std::to_string(MaxReplayInputs) + " a game can hold");
    // Every input takes a byte at least: a count the file cannot hold is damage.
    if (count > in.Left()) return fail("truncated in its inputs");
    // Reserved only after both bounds on count, so a damaged count cannot ask for more room than
    // the file could fill.
    r.Inputs.reserve(static_cast<size_t>(count));
    int64_t step = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t v = 0;
        if (!in.Varint(v)) return fail("truncated in its inputs");
        const uint64_t kind = v & 7;
        const uint64_t delta = v >> 3;
        if (kind >= static_cast<uint64_t>(InputKinds)) return fail("unknown input " + std::to_string(kind));
        // Compared with the steps still left and not with a sum: step stays within MaxReplaySteps,
        // so neither the subtraction nor the addition below can overflow.
        if (delta > static_cast<uint64_t>(MaxReplaySteps - step)) return fail("an input past the longest game");
        step += static_cast<int64_t>(delta);
        r.Inputs.push_back({step, static_cast<Input>(kind)});
    }
    uint64_t endDelta = 0, score = 0;
    uint32_t result = 0;
    if (!in.Varint(endDelta) || !in.U8(result) || !in.Varint(score)) return fail("truncated in its ending");
    if (endDelta > static_cast<uint64_t>(MaxReplaySteps - step)) return fail("longer than the longest game");
    if (result > 2) return fail("unknown result " + std::to_string(result));
    if (score > static_cast<uint64_t>(INT32_MAX)) return fail("a score past any game's");
    // The ending must use up the bytes exactly, so extra data after a complete replay is an error.
    if (in.Left() != 0) return fail(std::to_string(in.Left()) + " bytes after its end");
    r.EndStep = step + static_cast<int64_t>(endDelta);
    r.Result = static_cast<Outcome>(result);
    r.Score = static_cast<int32_t>(score);
    return r;
}

// Takes bottle and seed from the config but the end, result and score from the session, which must
// be the one these inputs were played on. A session still falling or cascading is recorded as
// Unfinished.
Replay ReplayOf(const SessionConfig& config, int32_t level, std::vector<TimedInput> inputs, const Session& played) {
    Replay r;
    r.RulesVersion = Version;
    r.Seed = config.Seed;
    r.Difficulty = config.Difficulty;
    r.Level = level;
    r.Viruses = config.Viruses;
    r.SpaceTop = config.SpaceTop;
    r.Inputs = std::move(inputs);
    r.EndStep = played.StepNumber();
    r.Result = played.CurrentPhase() == Phase::Won    ? Outcome::Won
               : played.CurrentPhase() == Phase::Lost ? Outcome::Lost
                                                      : Outcome::Unfinished;
    r.Score = played.Score();
    return r;
}

Recorder::Recorder(const SessionConfig& c, int32_t l) : session(c), config(c), level(l) {}

bool Recorder::Apply(Input input) {
    // Only inputs that reached the capsule are kept: the rest changed nothing.
    if (!session.Apply(input)) return false;
    // Stamped with the step the session stands at, before the next Advance; VerifyReplay applies
    // it at that same point.
    inputs.push_back({session.StepNumber(), input});
    return true;
}

// Copies the inputs, so the recorder can play on and be asked again later.
Replay Recorder::Finish() const { return ReplayOf(config, level, inputs, session); }

// Returns an empty string when the pace is fine, otherwise the reason. Seconds are counted from
// step 0 in fixed blocks, and only the current block's count is kept, so the inputs must already
// be in order.
std::string CheckPace(const std::vector<TimedInput>& inputs) {
    int64_t second = -1;
    int32_t inSecond = 0;
    for (const TimedInput& in : inputs) {
        const int64_t s = in.Step / StepsPerSecond;
        if (s != second) {
            second = s;
            inSecond = 0;
        }
        if (++inSecond > MaxPressesPerSecond)
            return "more than " + std::to_string(MaxPressesPerSecond) + " inputs in second " + std::to_string(s);
    }
    return {};
}

// Checks limits, order and pace first, which costs little, then plays the game through. Valid
// means the claim matches what the inputs give, not that the game was won: an unfinished game can
// be valid too.
Verdict VerifyReplay(const Replay& r) {
    Verdict v;
    // Returns v as filled so far, so a refusal after the game was played still carries the result,
    // score and steps it really gave.
    auto invalid = [&v](std::string why) {
        v.Valid = false;
        v.Why = std::move(why);
        return v;
    };
    if (r.RulesVersion != Version) return invalid("made with rules " + std::to_string(r.RulesVersion));
    if (r.EndStep < 0 || r.EndStep > MaxReplaySteps) return invalid("longer than the longest game");
    if (static_cast<int64_t>(r.Inputs.size()) > MaxReplayInputs) return invalid("too many inputs");
    // Equal steps are allowed, since several inputs may fall between two advances; they keep their
    // order in the list.
    for (size_t i = 1; i < r.Inputs.size(); ++i)
        if (r.Inputs[i].Step < r.Inputs[i - 1].Step) return invalid("inputs out of order");
    if (!r.Inputs.empty() && r.Inputs.back().Step > r.EndStep) return invalid("an input after the end");
    // Must follow the order check, because CheckPace starts its count afresh whenever the second
    // changes.
    if (auto pace = CheckPace(r.Inputs); !pace.empty()) return invalid("faster than a player can press: " + pace);

    Session s(r.Config());
    size_t next = 0;
    // Stops at the claimed end or when the game ends by itself, whichever comes first.
    while (s.StepNumber() < r.EndStep && !s.Ended()) {
        while (next < r.Inputs.size() && r.Inputs[next].Step == s.StepNumber()) {
            // The recorder keeps only inputs that were accepted, so a refused one shows that the
            // list belongs to another bottle or was altered.
            if (!s.Apply(r.Inputs[next].What))
                return invalid("input " + std::to_string(next) + " at step " + std::to_string(r.Inputs[next].Step) +
                               " changes nothing: not this game's");
            ++next;
        }
        s.Advance();
    }
    // Inputs at the final step act before it ends, as they did when it was played.
    while (next < r.Inputs.size() && r.Inputs[next].Step == s.StepNumber() && !s.Ended()) {
        if (!s.Apply(r.Inputs[next].What)) return invalid("input " + std::to_string(next) + " changes nothing");
        ++next;
    }
    // What is left was never reached, because the game was already over at an earlier step or an
    // earlier input.
    if (next < r.Inputs.size())
        return invalid("input " + std::to_string(next) + " at step " + std::to_string(r.Inputs[next].Step) +
                       " comes after the game ended at step " + std::to_string(s.StepNumber()));
    // Filled in before the claims are compared, so that the caller sees the true ending even when
    // one of them is wrong.
    v.Result = s.CurrentPhase() == Phase::Won ? Outcome::Won : s.CurrentPhase() == Phase::Lost ? Outcome::Lost : Outcome::Unfinished;
    v.Score = s.Score();
    v.Steps = s.StepNumber();
    v.VirusesLeft = s.VirusesLeft();
    if (v.Result != r.Result)
        return invalid("it claims " + std::string(OutcomeName(r.Result)) + ", its inputs give " +
                       std::string(OutcomeName(v.Result)) + " at step " + std::to_string(v.Steps));
    if (v.Score != r.Score)
        return invalid("it claims a score of " + std::to_string(r.Score) + ", its inputs give " + std::to_string(v.Score));
    // Catches a game that ended by itself before the claimed step, even if its result and score
    // agree.
    if (s.StepNumber() != r.EndStep)
        return invalid("it claims to end at step " + std::to_string(r.EndStep) + ", the game ends at step " +
                       std::to_string(s.StepNumber()));
    v.Valid = true;
    return v;
}

}  // namespace Rules
