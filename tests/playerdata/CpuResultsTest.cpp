// The saved record of races against the computer rival: what a stored document reads as (an
// older one without it, damaged counts, members of the wrong type) and what a booked race
// writes, without touching anything else of the document.
#include "PlayerDataFixture.h"

#include "engine/core/Log.h"
#include "playerdata/CpuResults.h"
#include "playerdata/PlayerManager.h"

#include <array>
#include <limits>
#include <utility>

namespace PlayerTest {
namespace {

using Player::CpuResults;
using Player::CpuScore;
using Player::VeskSave;

// Changes the first occurrence only. If the text is absent the test is marked failed and the input
// returned unchanged; ASSERT cannot be used here because the function returns a value.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

struct StoredCase {
    const char* name;
    std::string member;                      // what stands for ,"vsCpu":null in the stored text
    std::array<std::pair<int, int>, 4> reads;  // wins and losses per strength
    bool keptAside;                          // the text was copied aside as damaged
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredRecord : public PlayerDataTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredRecord, ReadsAsSavedOrZeroAndABookedRaceAddsOneToWhatWasRead) {
    const StoredCase& c = GetParam();
    // The pattern includes the leading comma, so an empty member removes the entry and still
    // leaves valid JSON.
    const std::string text = Replace(FirstRunDocument, R"(,"vsCpu":null)", c.member);
    // Nine coins make the last check meaningful: a document reset to defaults would show 0.
    // Storing must come before Start, which reads the text.
    Store(Replace(text, R"("Coin":0)", R"("Coin":9)"));
    Engine::Log::Capture log;
    Start();
    EXPECT_EQ(VeskSave::LastKeptAside().has_value(), c.keptAside);
    for (int i = 0; i < CpuResults::Strengths; ++i) {
        const CpuScore s = CpuResults::Of(i);
        EXPECT_EQ(std::make_pair(s.Win, s.Lose), c.reads[static_cast<size_t>(i)]) << "strength " << i;
    }

    ASSERT_TRUE(CpuResults::Book(1, true));
    ASSERT_TRUE(CpuResults::Book(3, false));
    // Reloads, so the counts below come from storage and not from memory.
    Restart();
    for (int i = 0; i < CpuResults::Strengths; ++i) {
        auto [win, lose] = c.reads[static_cast<size_t>(i)];
        // The comparisons add 1 for the booked strength alone: with "saved_in_part", strength 1
        // goes from {0, 0} to {1, 0}, strength 3 from {0, 5} to {0, 6}, and strength 0 stays {2,
        // 1}.
        win += i == 1;
        lose += i == 3;
        const CpuScore s = CpuResults::Of(i);
        EXPECT_EQ(std::make_pair(s.Win, s.Lose), std::make_pair(win, lose)) << "strength " << i << " after booking";
    }
    // A race pays nothing and books nothing of online play.
    EXPECT_EQ(Profile().ModeChallenge, (Player::ChallengeConfig{0, 0, 0, 9}));
}

// Strengths run Beginner, Casual, Skilled, Expert from 0 to 3, and an absent one reads as zero. A
// negative count reads as 0 without losing its neighbour (Win -4, Lose 3 gives {0, 3}) and without
// setting the text aside. A wrong type zeroes just the part it affects, so Beginner keeps its win
// beside a bad Skilled, but the text is kept aside.
INSTANTIATE_TEST_SUITE_P(
    CpuRecord, StoredRecord,
    ::testing::Values(
        StoredCase{"an_older_document_without_it", "", {}, false},
        StoredCase{"none_booked_yet", R"(,"vsCpu":null)", {}, false},
        StoredCase{"saved_in_part",
                   R"(,"vsCpu":{"Beginner":{"Win":2,"Lose":1},"Expert":{"Win":0,"Lose":5}})",
                   {{{2, 1}, {0, 0}, {0, 0}, {0, 5}}}, false},
        StoredCase{"counts_below_zero", R"(,"vsCpu":{"Casual":{"Win":-4,"Lose":3},"Expert":{"Lose":-1}})",
                   {{{0, 0}, {0, 3}, {0, 0}, {0, 0}}}, false},
        StoredCase{"a_strength_of_the_wrong_type", R"(,"vsCpu":{"Beginner":{"Win":1},"Skilled":"many"})",
                   {{{1, 0}, {0, 0}, {0, 0}, {0, 0}}}, true},
        StoredCase{"the_record_of_the_wrong_type", R"(,"vsCpu":[1,2])", {}, true}),
    [](const auto& i) { return std::string(i.param.name); });

using CpuRecordBooking = PlayerDataTest;

// Booking fails before Start and for indices just outside either end, -1 and Strengths. The
// unchanged text and the still empty vsCpu show that the index is refused before the record is
// created. Reading out of range gives zeros instead of failing.
TEST_F(CpuRecordBooking, OutOfRangeOrBeforeTheDocumentChangesNothing) {
    Engine::Log::Capture log;
    EXPECT_FALSE(CpuResults::Book(0, true)) << "no document loaded yet";
    EXPECT_TRUE(Stored().empty());
    Start();
    const std::string before = Stored();
    EXPECT_FALSE(CpuResults::Book(-1, true));
    EXPECT_FALSE(CpuResults::Book(CpuResults::Strengths, false));
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(Root().vsCpu) << "nothing was added in memory either";
    EXPECT_EQ(CpuResults::Of(7).Win, 0);
}

// Booking at the limit still returns true, though the count stays where it is. The loss booked
// afterwards shows that a full win count does not block the other one.
TEST_F(CpuRecordBooking, ATotalStopsAtTheLargestCountRatherThanWrapRound) {
    const int32_t most = std::numeric_limits<int32_t>::max();
    Store(Replace(FirstRunDocument, R"("vsCpu":null)",
                  R"("vsCpu":{"Skilled":{"Win":)" + std::to_string(most) + R"(,"Lose":0}})"));
    Start();
    ASSERT_TRUE(CpuResults::Book(2, true));
    EXPECT_EQ(CpuResults::Of(2).Win, most);
    ASSERT_TRUE(CpuResults::Book(2, false));
    EXPECT_EQ(CpuResults::Of(2).Lose, 1);
}

}  // namespace
}  // namespace PlayerTest
