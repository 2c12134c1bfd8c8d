// The saved record of races against the computer rival: wins and losses per strength (0 the
// weakest to 3 the strongest), in the document's own "vsCpu" member. A document from before
// the record reads as zeros; a count that cannot be right (below 0) reads as 0.
#pragma once
#include "playerdata/SaveRecords.h"

namespace Player {

class CpuResults {
public:
    static constexpr int Strengths = 4;

    // The saved score at `strength`; zeros before the document is loaded or out of range.
    static CpuScore Of(int strength);
    // One race booked: a win or a loss added (a total stops at the largest value), the whole
    // document written. False, with nothing changed, when it could not be committed or the
    // strength is out of range.
    static bool Book(int strength, bool won);
};

}  // namespace Player
