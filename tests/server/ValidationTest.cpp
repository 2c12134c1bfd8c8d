/*
 * Checks the validators that stand between client input and the server's records: room strings,
 * room players, chat messages, player data and rank modes. Room strings run as a parameterised
 * suite with one named case per rule. The other tests build JSON, pass it through a sanitizer and
 * look at either the refusal or the exact record that comes out. Records are compared as dumped
 * text or as key lists, so member order counts as well as content.
 */
#include "server/game/Validation.h"

#include <gtest/gtest.h>

using namespace capsa::server;

namespace {

struct RoomCase {
    const char* name;
    const char* text;
    bool valid;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }
class RoomStrings : public ::testing::TestWithParam<RoomCase> {};

// Checks acceptance alone; the parsed fields are not compared here.
TEST_P(RoomStrings, SixFieldFormOnly) { EXPECT_EQ(ParseRoomString(GetParam().text).has_value(), GetParam().valid); }

// The case names become test names, so they must be unique and use letters, digits and
// underscores. The count cases sit on both sides of each limit: 5 and 50 pass, 4 and 51 fail.
INSTANTIATE_TEST_SUITE_P(
    Validation, RoomStrings,
    ::testing::Values(RoomCase{"typical", "r_1234567890_12_1_2_012345", true},
                      RoomCase{"leading_zero_count", "r_fb_07_0_2_000000", true},
                      RoomCase{"fewest_viruses", "r_fb_5_2_2_888888", true},
                      RoomCase{"most_viruses", "r_fb_50_2_2_888888", true},
                      RoomCase{"too_few_viruses", "r_fb_4_0_2_123456", false},
                      RoomCase{"too_many_viruses", "r_fb_51_0_2_123456", false},
                      RoomCase{"mode_three", "r_fb_10_3_2_123456", false},
                      RoomCase{"three_players", "r_fb_10_0_3_123456", false},
                      RoomCase{"short_code", "r_fb_10_0_2_12345", false},
                      RoomCase{"letter_in_code", "r_fb_10_0_2_12a456", false},
                      RoomCase{"seven_fields", "r_f_b_10_0_2_123456", false},
                      RoomCase{"empty_id", "r__10_0_2_123456", false},
                      RoomCase{"wrong_prefix", "x_fb_10_0_2_123456", false},
                      RoomCase{"negative_count", "r_fb_-10_0_2_123456", false},
                      RoomCase{"id_too_long", "r_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_10_0_2_123456", false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Validation, RoomPlayerTakesTheServersSocketId) {
    auto p = SanitizeRoomPlayer(Json{{"FbId", "42"}, {"Username", "Blue"}, {"SocketId", "forged"}, {"Extra", 1}}, "real");
    ASSERT_TRUE(p);
    // The forged SocketId gives way to the second argument, Extra is dropped, and the absent
    // CountryCode is written as null instead of being left out.
    EXPECT_EQ(p->dump(), R"({"FbId":"42","Username":"Blue","CountryCode":null,"SocketId":"real"})");
    EXPECT_FALSE(SanitizeRoomPlayer(Json{{"Username", "no id"}}, "s"));
    // A numeric id is refused, not converted to a string.
    EXPECT_FALSE(SanitizeRoomPlayer(Json{{"FbId", 42}}, "s"));
    EXPECT_FALSE(SanitizeRoomPlayer(Json{{"FbId", "x"}, {"Username", std::string(65, 'n')}}, "s"));
}

// A message with all its fields filled in. Data 99 and RoomId "r" are there so that the test can
// see them replaced by 0 and null.
Json Chat(int type, std::string message) {
    return Json{{"FbId", "7"}, {"UserName", "Blue"}, {"Message", std::move(message)}, {"EmotionId", -1},
                {"Type", type}, {"Data", 99}, {"RoomId", "r"}, {"CountryCode", "VN"}};
}

TEST(Validation, ChatKeepsTheRecordShapeAndBounds) {
    auto ok = SanitizeChatMessage(Chat(0, std::string(300, 'a')));
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["Data"], 0);
    EXPECT_TRUE((*ok)["RoomId"].is_null());
    std::vector<std::string> keys;
    for (auto& [k, v] : ok->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"FbId", "UserName", "Message", "EmotionId", "Type", "Data", "RoomId",
                                               "CountryCode"}));
    // 300 characters, not bytes: each of these is two bytes in UTF-8.
    std::string accented;
    // 300 characters of two bytes each make 600 bytes, so a limit counted in bytes would refuse
    // this message.
    for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
    EXPECT_TRUE(SanitizeChatMessage(Chat(0, accented)));
    EXPECT_FALSE(SanitizeChatMessage(Chat(0, std::string(301, 'a'))));
    EXPECT_FALSE(SanitizeChatMessage(Chat(0, "")));
    EXPECT_TRUE(SanitizeChatMessage(Chat(1, "e")));
    EXPECT_FALSE(SanitizeChatMessage(Chat(4, "arena notice from a client")));
    auto floatType = Chat(0, "x");
    // 0.5 would become the valid type 0 if it were truncated, so a fractional number has to be
    // refused before any conversion.
    floatType["Type"] = 0.5;
    EXPECT_FALSE(SanitizeChatMessage(floatType));
}

TEST(Validation, PlayerDataOnlyListedMembersWithTypes) {
    Json body = Json::parse(R"({"Id":3,"FbId":"f","Username":"U","CountryCode":"US","CountryName":"United States",
        "OneId":"o","IsChallenge":true,"ModeEasy":{"Level":4,"Time":30,"Score":900,"Bonus":1},
        "ModeChallenge":{"Win":1,"Lose":2,"Star":3,"Coin":4},"Skins":[0,2],"Password":"secret"})");
    // The body carries two members the record does not list, Bonus and Password, and lacks
    // ModeNormal and ModeHard. The first two must vanish, and the missing modes come out filled
    // with zeros.
    auto rec = SanitizePlayerData(body);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->dump(),
              R"({"Id":3,"FbId":"f","Username":"U","CountryCode":"US","CountryName":"United States","OneId":"o",)"
              R"("IsChallenge":true,"ModeEasy":{"Level":4,"Time":30,"Score":900},)"
              R"("ModeNormal":{"Level":0,"Time":0,"Score":0},"ModeHard":{"Level":0,"Time":0,"Score":0},)"
              R"("ModeChallenge":{"Win":1,"Lose":2,"Star":3,"Coin":4},"Skins":[0,2]})");

    // Changes one member of a copy of the accepted body, so a refusal can be put down to that
    // member alone.
    auto with = [&](const char* key, Json value) {
        Json b = body;
        b[key] = std::move(value);
        return SanitizePlayerData(b).has_value();
    };
    EXPECT_FALSE(with("FbId", ""));
    EXPECT_FALSE(with("IsChallenge", "yes"));
    EXPECT_FALSE(with("ModeHard", Json{{"Level", 1.5}}));
    EXPECT_FALSE(with("ModeHard", 7));
    EXPECT_FALSE(with("Skins", Json::array({"a"})));
    EXPECT_FALSE(with("Skins", Json(std::vector<int>(65, 1))));
    EXPECT_FALSE(with("Id", 1e12));
    // A whole number, but above 4294967295, so it does not fit in 32 bits, signed or unsigned.
    EXPECT_FALSE(with("Id", 5000000000LL));
    // Null stands for a missing name and is accepted, whereas the empty FbId above is refused.
    EXPECT_TRUE(with("Username", nullptr));
}

TEST(Validation, RankModeZeroToThree) {
    EXPECT_EQ(ReadRankMode(Json{{"mode", 0}}), 0);
    EXPECT_EQ(ReadRankMode(Json{{"mode", 3}}), 3);
    EXPECT_FALSE(ReadRankMode(Json{{"mode", 4}}));
    EXPECT_FALSE(ReadRankMode(Json{{"mode", -1}}));
    EXPECT_FALSE(ReadRankMode(Json{{"mode", "1"}}));
    EXPECT_FALSE(ReadRankMode(Json::array()));
}

} // namespace
