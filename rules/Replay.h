// A game kept as its seed, its level and the inputs with the step each acted at: small, and
// re-played by the rules library into the very same game. The byte layout is in README.md
// ("Replay files"); a file of another format version is refused with its version named.
#pragma once
#include "rules/Session.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Rules {

inline constexpr uint8_t ReplayFormat = 1;
// Bounds a file is held to before anything is simulated.
inline constexpr int64_t MaxReplaySteps = int64_t{StepsPerSecond} * 60 * 60;   // an hour of play
inline constexpr int32_t MaxPressesPerSecond = 30;                               // judged per simulated second
inline constexpr int64_t MaxReplayInputs = MaxReplaySteps / StepsPerSecond * MaxPressesPerSecond;
inline constexpr size_t MaxReplayBytes = 16 + 10 + static_cast<size_t>(MaxReplayInputs) * 5 + 20;

enum class Outcome : uint8_t { Won = 0, Lost = 1, Unfinished = 2 };
std::string_view OutcomeName(Outcome o);

struct TimedInput {
    int64_t Step = 0;
    Input What = Input::Left;
    bool operator==(const TimedInput&) const = default;
};

struct Replay {
    int32_t RulesVersion = 0;
    uint32_t Seed = 0;
    Mode Difficulty = Mode::Easy;
    int32_t Level = 0;      // 1 to 130 in single play; 0 online
    int32_t Viruses = 0;
    int32_t SpaceTop = 0;
    std::vector<TimedInput> Inputs;   // in step order
    int64_t EndStep = 0;    // the step the game ended at (or was left at)
    Outcome Result = Outcome::Unfinished;
    int32_t Score = 0;
    bool operator==(const Replay&) const = default;

    SessionConfig Config() const;
};

std::string EncodeReplay(const Replay& replay);

struct ReplayError {
    std::string Why;
};
std::variant<Replay, ReplayError> DecodeReplay(std::string_view bytes);

// The replay of `played`, a session begun from `config` at `level` that took `inputs`: the
// step, result and score it has reached, ended or not.
Replay ReplayOf(const SessionConfig& config, int32_t level, std::vector<TimedInput> inputs, const Session& played);

// Records a session as it is played: every input that is applied, with its step.
class Recorder {
public:
    Recorder(const SessionConfig& config, int32_t level);
    bool Apply(Input input);
    // A step of play; none once the game has ended, so the replay ends where the game did.
    void Advance() {
        if (!session.Ended()) session.Advance();
    }
    const Session& Game() const { return session; }
    // For a view that follows the game change by change.
    void WatchChanges() { session.WatchChanges(); }
    std::vector<Change> TakeChanges() { return session.TakeChanges(); }
    // A cell set from outside the rules: the replay no longer tells this game.
    void Put(int x, int y, const CellView& cell) {
        session.Put(x, y, cell);
        edited = true;
    }
    bool Edited() const { return edited; }
    const std::vector<TimedInput>& Inputs() const { return inputs; }
    // The replay so far; ended or not.
    Replay Finish() const;

private:
    Session session;
    SessionConfig config;
    int32_t level;
    std::vector<TimedInput> inputs;
    bool edited = false;
};

struct Verdict {
    bool Valid = false;
    std::string Why;           // when not valid
    Outcome Result = Outcome::Unfinished;
    int32_t Score = 0;
    int64_t Steps = 0;
    int32_t VirusesLeft = 0;
};

// Re-plays a replay and says whether its inputs really give the result it claims: within the
// bounds, at a human pace, nothing after the end.
Verdict VerifyReplay(const Replay& replay);

// The pace bound over a list of inputs: none of its simulated seconds holds more than
// MaxPressesPerSecond. Empty when it holds; else why not.
std::string CheckPace(const std::vector<TimedInput>& inputs);

}  // namespace Rules
