// Starting a timed sequence that may run to its end at once (a cascade with nothing to fall,
// a placement of no viruses). The runner frees an entry that finished inside its start before
// handing back the handle, so such a sequence is started behind a shell that outlives it by
// one frame; the sequence itself runs exactly as if started directly.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace Puzzle {

inline Engine::Routine OutliveStart(Engine::Routine inner) {
    co_await inner;
    co_await Engine::NextFrame();
}

inline Engine::RoutineHandle StartSequence(Engine::Component& owner, Engine::Routine routine) {
    return owner.StartRoutine(OutliveStart(std::move(routine)));
}

}  // namespace Puzzle
