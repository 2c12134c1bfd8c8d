/*
 * Checks how records turn into JSON text and back. CAPSA_JSON_RECORD lists the members of each
 * sample struct; ExportDataString writes them, and ParserDataFromJsonString gives a result that
 * holds either a record with warnings or an error. The main rule is that a single bad member costs
 * only itself, while text that is not a JSON object, or is nested too deeply, fails as a whole.
 * The last tests read the same records from files under a temporary asset root.
 */
#include "engine/json/JsonUtils.h"

#include "engine/core/Assets.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Sample {

struct ModeConfig {
    int Level = 0;
    int Time = 0;
    int Score = 0;
    // Memberwise comparison, nested records included, lets the tests compare whole records in one
    // check.
    bool operator==(const ModeConfig&) const = default;
};
// The order of this list is the order in which members are written.
CAPSA_JSON_RECORD(ModeConfig, Level, Time, Score)

struct AchievementSave {
    // An optional keeps an absent string, written as null, apart from an empty one.
    std::optional<std::string> Key;
    int Value = 0;
    bool IsEnd = false;
    bool operator==(const AchievementSave&) const = default;
};
CAPSA_JSON_RECORD(AchievementSave, Key, Value, IsEnd)

struct Profile {
    int Id = 0;
    std::optional<std::string> FbId;
    std::optional<std::string> Username;
    bool IsChallenge = false;
    ModeConfig ModeEasy;
    // Optional, unlike ModeEasy: when absent it is written as null, while ModeEasy is written as
    // an object with its defaults.
    std::optional<ModeConfig> ModeBonus;
    std::vector<int> Skins;
    std::vector<AchievementSave> AchievementList;
    bool operator==(const Profile&) const = default;
};
CAPSA_JSON_RECORD(Profile, Id, FbId, Username, IsChallenge, ModeEasy, ModeBonus, Skins, AchievementList)

struct Root {
    bool isFirst = false;
    std::optional<Profile> playerData;
    int skinActive = 0;
    bool isTutorial = false;
    bool operator==(const Root&) const = default;
};
CAPSA_JSON_RECORD(Root, isFirst, playerData, skinActive, isTutorial)

// Every supported field type, with defaults that are not zero so "kept its default" shows.
struct Everything {
    bool Flag = true;
    int32_t Small = 7;
    int64_t Big = 70;
    float Ratio = 0.5f;
    double Precise = 0.25;
    std::string Name = "name";
    std::optional<std::string> Maybe;
    ModeConfig Mode{3, 4, 5};
    std::optional<ModeConfig> MaybeMode;
    // Not empty by default, so a list that kept its default can be told from one that was read as
    // empty.
    std::vector<int> Numbers{9};
    std::vector<std::vector<std::string>> Grid;
    std::map<std::string, int> Counts;
    // An ordered_json keeps its keys in insertion order, whereas the std::map above sorts them.
    nlohmann::ordered_json Extra;
    int Sentinel = 0;
    bool operator==(const Everything&) const = default;
};
CAPSA_JSON_RECORD(Everything, Flag, Small, Big, Ratio, Precise, Name, Maybe, Mode, MaybeMode, Numbers, Grid, Counts,
                  Extra, Sentinel)

}  // namespace Sample

using Sample::Everything;
using Sample::ModeConfig;
using Sample::Profile;
using Sample::Root;

namespace {

Root FirstRunRoot() {
    Root root;
    root.isFirst = true;
    Profile p;
    p.IsChallenge = true;
    p.ModeEasy = {1, 0, 0};
    // One element with the value 0, not an empty list.
    p.Skins = {0};
    root.playerData = p;
    return root;
}

TEST(JsonRecords, NewRootWritesNullForAbsentRecord) {
    // An absent record is written as null and not left out, so the text has the same four members
    // either way.
    EXPECT_EQ(JsonUtils::ExportDataString(Root{}), R"({"isFirst":false,"playerData":null,"skinActive":0,"isTutorial":false})");
}

TEST(JsonRecords, RoundTripOfNestedRecordsListsAndAbsentStrings) {
    Root root = FirstRunRoot();
    root.playerData->Username = "Ann";
    root.playerData->ModeBonus = ModeConfig{131, 5400, -12};
    // The second entry has no key, which covers an absent string inside a list of records.
    root.playerData->AchievementList = {{"win_10", 3, false}, {std::nullopt, 0, true}};
    root.skinActive = 4;

    const std::string text = JsonUtils::ExportDataString(root);
    EXPECT_EQ(text,
              R"({"isFirst":true,"playerData":{"Id":0,"FbId":null,"Username":"Ann","IsChallenge":true,)"
              R"("ModeEasy":{"Level":1,"Time":0,"Score":0},"ModeBonus":{"Level":131,"Time":5400,"Score":-12},)"
              R"("Skins":[0],"AchievementList":[{"Key":"win_10","Value":3,"IsEnd":false},)"
              R"({"Key":null,"Value":0,"IsEnd":true}]},"skinActive":4,"isTutorial":false})");

    auto back = JsonUtils::ParserDataFromJsonString<Root>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(back.warnings().empty());
    EXPECT_EQ(back.value(), root);
    // Writing the parsed record again must give the same text, which would also catch a loss that
    // the == above does not see.
    EXPECT_EQ(JsonUtils::ExportDataString(back.value()), text);
}

TEST(JsonRecords, EveryFieldTypeRoundTrips) {
    Everything e;
    e.Flag = false;
    // The lowest 32-bit value, whose magnitude does not fit in an int32_t.
    e.Small = std::numeric_limits<int32_t>::min();
    e.Big = 9007199254740993;  // not representable as a double: integers must not go through one
    // Must be written as 0.1. Widened to a double first, the same float would come out as
    // 0.10000000149011612.
    e.Ratio = 0.1f;
    e.Precise = 0.1;
    // Covers what a string has to survive: a two-byte and a four-byte UTF-8 character, which are
    // written as they are, and a quote, a newline and a backslash, which are escaped.
    e.Name = "Zo\xc3\xab \"Q\"\n\\ \xf0\x9f\x8e\xae";
    // Present but empty, so it is written as "" and not as null.
    e.Maybe = "";
    e.MaybeMode = ModeConfig{1, 2, 3};
    e.Numbers = {};
    e.Grid = {{"a", "b"}, {}};
    // Given as b, a but written as a, b, because the map sorts its keys. Extra keeps z before a.
    e.Counts = {{"b", 2}, {"a", 1}};
    e.Extra = nlohmann::ordered_json::parse(R"({"z":1,"a":[true,null]})");
    e.Sentinel = 1;

    const std::string text = JsonUtils::ExportDataString(e);
    EXPECT_EQ(text, "{\"Flag\":false,\"Small\":-2147483648,\"Big\":9007199254740993,\"Ratio\":0.1,\"Precise\":0.1,"
                    "\"Name\":\"Zo\xc3\xab \\\"Q\\\"\\n\\\\ \xf0\x9f\x8e\xae\",\"Maybe\":\"\","
                    "\"Mode\":{\"Level\":3,\"Time\":4,\"Score\":5},\"MaybeMode\":{\"Level\":1,\"Time\":2,\"Score\":3},"
                    "\"Numbers\":[],\"Grid\":[[\"a\",\"b\"],[]],\"Counts\":{\"a\":1,\"b\":2},"
                    "\"Extra\":{\"z\":1,\"a\":[true,null]},\"Sentinel\":1}");
    auto back = JsonUtils::ParserDataFromJsonString<Everything>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), e);
}

TEST(JsonRecords, MembersFollowDeclarationOrderWhateverTheInputOrder) {
    // The input order is reversed, and writing the record restores the declared one.
    auto parsed = JsonUtils::ParserDataFromJsonString<ModeConfig>(R"({"Score":3,"Time":2,"Level":1})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value(), (ModeConfig{1, 2, 3}));
    EXPECT_EQ(JsonUtils::ExportDataString(parsed.value()), R"({"Level":1,"Time":2,"Score":3})");
}

TEST(JsonRecords, MissingMembersKeepDefaultsAndUnknownMembersAreSkipped) {
    Engine::Log::Capture log;
    // Unknown members are passed over without a warning at both levels, even when they hold nested
    // arrays and objects.
    auto parsed = JsonUtils::ParserDataFromJsonString<Everything>(
        R"({"Unknown":{"deep":[1,{"x":null}]},"Small":-5,"Mode":{"Time":40,"Bonus":1},"Other":"x"})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(parsed.warnings().empty());
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0);

    // Starts from the defaults, so every member that is not set here must have kept its own.
    Everything expected;
    expected.Small = -5;
    expected.Mode = ModeConfig{0, 40, 0};  // a present object is a new record: its type's defaults
    EXPECT_EQ(parsed.value(), expected);
}

TEST(JsonRecords, NullReadsAsAbsentForStringsRecordsAndLists) {
    // Null leaves these members at their defaults without a warning: Name is still "name" and
    // Numbers still holds 9. Number members differ, since null counts as a wrong type for them.
    auto parsed = JsonUtils::ParserDataFromJsonString<Everything>(
        R"({"Name":null,"Maybe":null,"Mode":null,"MaybeMode":null,"Numbers":null,"Counts":null,"Extra":null})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.warnings().empty());
    EXPECT_EQ(parsed.value(), Everything{});
}

TEST(JsonRecords, IntegerEdgesThatAreAccepted) {
    // Both limits fit exactly. 1e3 is written like a float but has a whole value, so an integer
    // member takes it as 1000.
    auto parsed = JsonUtils::ParserDataFromJsonString<Everything>(
        R"({"Small":2147483647,"Big":-9223372036854775808,"Sentinel":1e3})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.warnings().empty());
    EXPECT_EQ(parsed.value().Small, 2147483647);
    EXPECT_EQ(parsed.value().Big, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(parsed.value().Sentinel, 1000);
}

// A member of the wrong type keeps its default, is named in a warning, and the rest loads.
struct WrongCase {
    const char* name;
    const char* member;  // JSON text of one member
    const char* warning; // expected in the warning line
};

class WrongType : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongType, KeepsDefaultWarnsAndLoadsTheRest) {
    const auto& c = GetParam();
    // The wrong member stands between two good ones, so both what came before it and what comes
    // after must load.
    const std::string text = std::string("{\"Sentinel\":42,") + c.member + ",\"Numbers\":[1,2]}";
    Engine::Log::Capture log;
    auto parsed = JsonUtils::ParserDataFromJsonString<Everything>(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // One bad member gives exactly one warning, returned with the result and also logged.
    ASSERT_EQ(parsed.warnings().size(), 1u);
    EXPECT_NE(parsed.warnings()[0].find(c.warning), std::string::npos) << parsed.warnings()[0];
    EXPECT_TRUE(log.Contains(c.warning, Engine::LogLevel::Warning));

    Everything expected;
    expected.Sentinel = 42;
    expected.Numbers = {1, 2};
    EXPECT_EQ(parsed.value(), expected);
}

// The range cases sit at the edges: -2147483649 is one below the 32-bit minimum, and
// 9223372036854775808 is one above the 64-bit maximum. 1e39 would fit a double but is beyond the
// largest float, about 3.4e38. Nothing is converted between types, so "5" is not read as 5, nor 1
// as true.
INSTANTIATE_TEST_SUITE_P(
    JsonRecords, WrongType,
    ::testing::Values(WrongCase{"int_above_int32", R"("Small":3000000000)", "Everything.Small: expected a 32-bit integer, got 3000000000"},
                      WrongCase{"int_below_int32", R"("Small":-2147483649)", "Everything.Small: expected a 32-bit integer"},
                      WrongCase{"int_non_integer", R"("Small":1.5)", "got the non-integer 1.5"},
                      WrongCase{"int_as_string", R"("Small":"5")", "Everything.Small: expected a 32-bit integer, got a string"},
                      WrongCase{"int_as_bool", R"("Small":true)", "got a boolean"},
                      WrongCase{"int_as_null", R"("Small":null)", "got null"},
                      WrongCase{"int64_above_range", R"("Big":9223372036854775808)", "Everything.Big: expected a 64-bit integer"},
                      WrongCase{"int64_huge_float", R"("Big":1e19)", "Everything.Big: expected a 64-bit integer"},
                      WrongCase{"bool_as_number", R"("Flag":1)", "Everything.Flag: expected a boolean"},
                      WrongCase{"float_beyond_float", R"("Ratio":1e39)", "Everything.Ratio: expected a number"},
                      WrongCase{"double_as_string", R"("Precise":"0.5")", "Everything.Precise: expected a number"},
                      WrongCase{"string_as_number", R"("Name":5)", "Everything.Name: expected a string"},
                      WrongCase{"optional_string_as_array", R"("Maybe":[])", "Everything.Maybe: expected a string"},
                      WrongCase{"record_as_string", R"("Mode":"x")", "Everything.Mode: expected an object, got a string"},
                      WrongCase{"record_as_array", R"("MaybeMode":[1])", "Everything.MaybeMode: expected an object"},
                      WrongCase{"list_as_object", R"("Grid":{})", "Everything.Grid: expected an array"},
                      WrongCase{"map_as_array", R"("Counts":[])", "Everything.Counts: expected an object"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(JsonRecords, WrongTypesInsideNestedRecordsAndListsAreNamedByPath) {
    auto parsed = JsonUtils::ParserDataFromJsonString<Root>(
        R"({"isFirst":true,"playerData":{"ModeEasy":{"Level":"x","Score":9},"Skins":[0,"2",3,2.5],)"
        R"("AchievementList":[{"Key":7,"Value":2},5]},"skinActive":3})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const auto& w = parsed.warnings();
    // Five faults give five warnings in the order of the text: one level, two skins, one key and
    // one list entry.
    ASSERT_EQ(w.size(), 5u);
    EXPECT_NE(w[0].find("Root.playerData.ModeEasy.Level: expected a 32-bit integer"), std::string::npos) << w[0];
    EXPECT_NE(w[1].find("Root.playerData.Skins[1]"), std::string::npos) << w[1];
    EXPECT_NE(w[2].find("Root.playerData.Skins[3]"), std::string::npos) << w[2];
    EXPECT_NE(w[3].find("Root.playerData.AchievementList[0].Key"), std::string::npos) << w[3];
    EXPECT_NE(w[4].find("Root.playerData.AchievementList[1]: expected an object"), std::string::npos) << w[4];

    const Root& root = parsed.value();
    EXPECT_TRUE(root.isFirst);
    EXPECT_EQ(root.skinActive, 3);
    ASSERT_TRUE(root.playerData);
    EXPECT_EQ(root.playerData->ModeEasy, (ModeConfig{0, 0, 9}));
    // Leaving out elements moves the later ones up, so 3 goes from index 2 to index 1. The
    // warnings above still use the positions in the input.
    EXPECT_EQ(root.playerData->Skins, (std::vector<int>{0, 3}));  // wrong elements are left out
    // An entry that is an object stays, with only its wrong key dropped; the bare 5 is no object,
    // so that entry is left out.
    ASSERT_EQ(root.playerData->AchievementList.size(), 1u);
    EXPECT_EQ(root.playerData->AchievementList[0].Value, 2);
    EXPECT_FALSE(root.playerData->AchievementList[0].Key);
}

TEST(JsonRecords, WarningFloodIsCapped) {
    std::string text = R"({"Numbers":[)";
    // The first element gets no comma in front, which keeps the array valid JSON.
    for (int i = 0; i < 1000; ++i) text += (i ? ",\"x\"" : "\"x\"");
    text += "]}";
    Engine::Log::Capture log;
    auto parsed = JsonUtils::ParserDataFromJsonString<Everything>(text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.value().Numbers.empty());
    // The first 100 faults are named one by one and a single closing line counts the other 900,
    // which makes 101. Hostile or damaged input cannot fill the log this way.
    ASSERT_EQ(parsed.warnings().size(), 101u);
    EXPECT_EQ(parsed.warnings().back(), "and 900 more members of the wrong type");
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 101);
}

// Text that is not a record is a failure with a reason, never a default record.
struct BadTextCase {
    const char* name;
    const char* text;
    const char* error;
};

class BadText : public ::testing::TestWithParam<BadTextCase> {};

TEST_P(BadText, IsAFailureWithAReason) {
    const auto& c = GetParam();
    Engine::Log::Capture log;
    auto parsed = JsonUtils::ParserDataFromJsonString<Root>(c.text);
    EXPECT_FALSE(parsed.ok());
    // The conversion to bool is explicit and must agree with ok().
    EXPECT_FALSE(static_cast<bool>(parsed));
    EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    // The log line names the record type that was being read, so a failure can be traced to its
    // caller.
    EXPECT_TRUE(log.Contains("JSON Root: ", Engine::LogLevel::Error));
}

// Three kinds of failure: text that breaks the JSON grammar, a number too large for a double such
// as 1e400, and valid JSON whose outermost value is not an object. The byte 0xff can never occur
// in UTF-8, so it counts as invalid text.
INSTANTIATE_TEST_SUITE_P(
    JsonRecords, BadText,
    ::testing::Values(BadTextCase{"empty", "", "not valid JSON"},
                      BadTextCase{"blank", "  \n ", "not valid JSON"},
                      BadTextCase{"unclosed_object", R"({"isFirst":true)", "not valid JSON"},
                      BadTextCase{"trailing_comma", R"({"isFirst":true,})", "not valid JSON"},
                      BadTextCase{"single_quotes", R"({'isFirst':true})", "not valid JSON"},
                      BadTextCase{"trailing_garbage", R"({"isFirst":true}x)", "not valid JSON"},
                      BadTextCase{"two_documents", R"({}{})", "not valid JSON"},
                      BadTextCase{"comment", R"({/* c */})", "not valid JSON"},
                      BadTextCase{"invalid_utf8", "{\"isFirst\":\"\xff\"}", "not valid JSON"},
                      BadTextCase{"number_overflow", R"({"skinActive":1e400})", "number overflow"},
                      BadTextCase{"array", "[1,2]", "expected a JSON object, got an array"},
                      BadTextCase{"number", "5", "expected a JSON object, got the number 5"},
                      BadTextCase{"string", R"("text")", "expected a JSON object, got a string"},
                      BadTextCase{"null", "null", "expected a JSON object, got null"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(JsonRecords, ValueOfAFailedResultIsAProgrammingError) {
    auto parsed = JsonUtils::ParserDataFromJsonString<ModeConfig>("[]");
    ASSERT_FALSE(parsed.ok());
    // value_or is the way to get a fallback without checking ok() first.
    EXPECT_EQ(parsed.value_or(ModeConfig{5, 0, 0}).Level, 5);
    // The process has to die here, so the statement runs in a child process and the test itself
    // goes on.
    EXPECT_DEATH((void)parsed.value(), "");
}

// Depth counts open containers, the record's own object included.
std::string Nested(int depth) {
    // The object is level 1 and the arrays make up the rest: Nested(3) gives {"Extra":[[]]}. The
    // depth must be at least 1, since depth - 1 is turned into an unsigned size.
    std::string text = "{\"Extra\":";
    text += std::string(static_cast<size_t>(depth - 1), '[');
    text += std::string(static_cast<size_t>(depth - 1), ']');
    return text + "}";
}

TEST(JsonRecords, NestingOf64IsReadAnd65IsRefused) {
    auto deepest = JsonUtils::ParserDataFromJsonString<Everything>(Nested(64));
    ASSERT_TRUE(deepest.ok()) << deepest.error();
    // Counting starts at 1 for the record's own object; its 63 nested arrays bring the count to
    // 64.
    int depth = 1;
    for (const auto* node = &deepest.value().Extra; node->is_array(); node = node->empty() ? nullptr : &(*node)[0]) {
        ++depth;
        // The innermost array is empty and has no child to step to. Leaving here keeps the loop
        // condition from reading through a null pointer.
        if (node->empty()) break;
    }
    EXPECT_EQ(depth, 64);

    auto tooDeep = JsonUtils::ParserDataFromJsonString<Everything>(Nested(65));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_NE(tooDeep.error().find("nesting deeper than 64 levels"), std::string::npos) << tooDeep.error();
}

TEST(JsonRecords, HugeNestingInAnUnknownMemberIsRefusedWithoutCrashing) {
    // The limit also holds inside a member that would be skipped. The error has to name the depth
    // and not the missing brackets, which shows that the check is made while reading.
    std::string text = "{\"Unknown\":" + std::string(200000, '[');  // never closed: refused before the end
    auto parsed = JsonUtils::ParserDataFromJsonString<Everything>(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("nesting deeper than 64 levels"), std::string::npos);
}

TEST(JsonRecords, InvalidUtf8IsWrittenWithReplacementNotLost) {
    Everything e;
    // A lone 0xff is not valid UTF-8, and the JSON text must still be valid.
    e.Name = "ok\xff";
    Engine::Log::Capture log;
    const std::string text = JsonUtils::ExportDataString(e);
    // The bad byte becomes U+FFFD, which is the bytes ef bf bd in UTF-8, and the good text before
    // it stays.
    EXPECT_NE(text.find("\"Name\":\"ok\xef\xbf\xbd\""), std::string::npos) << text;
    EXPECT_TRUE(log.Contains("invalid UTF-8", Engine::LogLevel::Warning));
    EXPECT_TRUE(JsonUtils::ParserDataFromJsonString<Everything>(text).ok());
}

TEST(JsonRecords, NonFiniteFloatsAreWrittenAsNullAndReadAsDefault) {
    Everything e;
    e.Ratio = std::numeric_limits<float>::infinity();
    e.Precise = std::numeric_limits<double>::quiet_NaN();
    // JSON has no notation for infinity or NaN, so both are written as null.
    const std::string text = JsonUtils::ExportDataString(e);
    EXPECT_NE(text.find("\"Ratio\":null,\"Precise\":null"), std::string::npos) << text;
    auto back = JsonUtils::ParserDataFromJsonString<Everything>(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().Ratio, 0.5f);  // null is a wrong type for a number: the default stays
    // One warning for each of the two numbers: the values are lost in the round trip, but not
    // silently.
    EXPECT_EQ(back.warnings().size(), 2u);
}

TEST(JsonRecords, WorksWithNlohmannConversions) {
    const ModeConfig mode{1, 2, 3};
    // Goes through the library's own conversion, so a record can be put straight into any JSON
    // tree, as in the message below.
    nlohmann::ordered_json tree = mode;
    EXPECT_EQ(tree.dump(), R"({"Level":1,"Time":2,"Score":3})");
    nlohmann::ordered_json message = {{"event", "win"}, {"mode", mode}};
    EXPECT_EQ(message.dump(), R"({"event":"win","mode":{"Level":1,"Time":2,"Score":3}})");
    EXPECT_EQ(message["mode"].get<ModeConfig>(), mode);
    EXPECT_EQ(JsonUtils::FromJson<ModeConfig>(message["mode"]).value(), mode);
    // The event is a string. FromJson reports that as a failed result, in the same way as the text
    // parser.
    EXPECT_FALSE(JsonUtils::FromJson<ModeConfig>(message["event"]).ok());
}

class JsonResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared so that the caller's environment has no say in where assets are read from.
        unsetenv("CAPSA_ASSETS");
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() / ("capsa-json-" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "levels");
        // The file begins with a UTF-8 byte order mark, which has to be skipped before parsing.
        // The stream is a temporary, so it is flushed and closed at the end of the statement.
        std::ofstream(root / "levels" / "easy.json") << "\xef\xbb\xbf{\"Level\":12,\"Score\":30}";
        std::ofstream(root / "notes.txt") << "plain text\n";
        std::ofstream(root / "broken.json") << "{\"Level\":";
        // Lies beside the root and really exists, so failing to read it cannot be put down to a
        // missing file.
        std::ofstream(root.parent_path() / ("capsa-json-outside-" + std::to_string(getpid()) + ".json")) << "{}";
        Engine::Assets::SetRoot(root);
    }
    void TearDown() override {
        // The root is global state and must not go on pointing at a folder that is about to be
        // deleted.
        Engine::Assets::SetRoot({});
        std::filesystem::remove_all(root);
        // This file is not inside the root, so the removal above does not reach it.
        std::filesystem::remove(root.parent_path() / ("capsa-json-outside-" + std::to_string(getpid()) + ".json"));
    }
    std::filesystem::path root;
};

TEST_F(JsonResources, ReadsTextAndRecordsByResourcePath) {
    // Resource paths carry no extension: "notes" finds notes.txt here, and "levels/easy" finds
    // easy.json below.
    EXPECT_EQ(JsonUtils::ParserContentDataToText("notes"), "plain text\n");
    auto mode = JsonUtils::ParserDataFromTxtFile<ModeConfig>("levels/easy");
    ASSERT_TRUE(mode.ok()) << mode.error();
    // The file has no Time, which therefore stays 0.
    EXPECT_EQ(mode.value(), (ModeConfig{12, 0, 30}));
}

TEST_F(JsonResources, MissingBrokenAndUnsafeResourcesAreFailures) {
    Engine::Log::Capture log;
    EXPECT_FALSE(JsonUtils::ParserContentDataToText("absent"));
    EXPECT_TRUE(log.Contains("Text resource not found: absent", Engine::LogLevel::Warning));

    // The file can be read but its content ends too early, so the error comes from the parser.
    auto broken = JsonUtils::ParserDataFromTxtFile<ModeConfig>("broken");
    EXPECT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("not valid JSON"), std::string::npos);

    // Written without the extension, like any resource path, so the name would match if leaving
    // the root were allowed.
    const std::string outside = "../capsa-json-outside-" + std::to_string(getpid());
    EXPECT_FALSE(JsonUtils::ParserContentDataToText(outside));
    // An absolute path is refused as well, whether or not the file exists.
    EXPECT_FALSE(JsonUtils::ParserContentDataToText("/etc/hostname"));
    // Starts inside the root, but the first ".." only undoes "levels" and the second climbs out,
    // so looking at the start of the path is not enough.
    auto unsafe = JsonUtils::ParserDataFromTxtFile<ModeConfig>("levels/../../x");
    EXPECT_FALSE(unsafe.ok());
    EXPECT_NE(unsafe.error().find("cannot be read"), std::string::npos);
    EXPECT_TRUE(log.Contains("Refused resource path", Engine::LogLevel::Warning));
}

}  // namespace
