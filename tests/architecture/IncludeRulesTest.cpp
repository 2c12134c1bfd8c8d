// The include rules of online/ and server/, checked over the files as they are on disk (every
// folder below them too). A unit is a header with its source file (Foo.h, Foo.cpp); a two-way
// include is a unit including a header of another unit that includes one of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path Root = CAPSA_SOURCE_DIR;

bool IsSource(const fs::path& p) {
    const auto ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Paths relative to `root` of the source files under `folder`, at any depth.
std::vector<std::string> SourcesUnder(const std::string& folder, const fs::path& root = Root) {
    std::vector<std::string> out;
    if (!fs::is_directory(root / folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder))
        if (entry.is_regular_file() && IsSource(entry.path()))
            out.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// The quoted includes of a file, as written ("online/RoomManager.h").
std::vector<std::string> Includes(const std::string& file, const fs::path& root = Root) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> out;
    std::istringstream lines(Text(root / file));
    std::string line;
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_search(line, m, include)) out.push_back(m[1]);
    return out;
}

std::string UnitOf(const std::string& path) { return fs::path(path).replace_extension().generic_string(); }

// Every pair of units among `files` that include each other's headers, as "a <-> b".
std::vector<std::string> TwoWayIncludes(const std::vector<std::string>& files, const fs::path& root = Root) {
    std::set<std::string> units;
    for (const auto& f : files) units.insert(UnitOf(f));
    std::map<std::string, std::set<std::string>> uses;  // unit -> units whose headers it includes
    for (const auto& f : files)
        for (const auto& inc : Includes(f, root)) {
            const std::string to = UnitOf(inc);
            if (to != UnitOf(f) && units.count(to)) uses[UnitOf(f)].insert(to);
        }
    std::vector<std::string> out;
    for (const auto& [from, tos] : uses)
        for (const auto& to : tos)
            if (from < to && uses.count(to) && uses[to].count(from)) out.push_back(from + " <-> " + to);
    return out;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += "\n  " + i;
    return out;
}

// Includes in `files` of a header whose path starts with one of `above`.
std::vector<std::string> IncludesOf(const std::vector<std::string>& files, const std::vector<std::string>& above) {
    std::vector<std::string> out;
    for (const auto& f : files)
        for (const auto& inc : Includes(f))
            for (const auto& prefix : above)
                if (inc.rfind(prefix, 0) == 0) out.push_back(f + " includes " + inc);
    return out;
}

TEST(IncludeRules, TheFoldersAreThere) {
    // A moved tree would make every rule below pass on nothing.
    EXPECT_FALSE(SourcesUnder("online").empty());
    EXPECT_FALSE(SourcesUnder("server").empty());
    EXPECT_FALSE(Includes("online/GameServerClient.cpp").empty());
}

TEST(IncludeRules, NoTwoUnitsIncludeEachOtherBothWays) {
    const auto online = TwoWayIncludes(SourcesUnder("online"));
    EXPECT_TRUE(online.empty()) << "online/ has units that include each other:" << Joined(online);
    const auto server = TwoWayIncludes(SourcesUnder("server"));
    EXPECT_TRUE(server.empty()) << "server/ has units that include each other:" << Joined(server);
}

TEST(IncludeRules, TheTwoWayCheckFindsACircleDeepInTheTreeAndIgnoresAOneWayChain) {
    // The check itself, on a throw-away tree: x/a <-> x/deep/b through a's source file and an
    // indented include; x/c only uses a, and x/d includes its own header.
    const fs::path dir = fs::temp_directory_path() / ("capsa-include-rules-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "x/deep");
    const auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("x/a.h", "#pragma once\n");
    write("x/a.cpp", "#include \"x/a.h\"\n#include \"x/deep/b.h\"\n");
    write("x/deep/b.h", "#pragma once\n  #  include \"x/a.h\"\n");
    write("x/c.cpp", "#include \"x/a.h\"\n");
    write("x/d.h", "#pragma once\n");
    write("x/d.cpp", "#include \"x/d.h\"\n#include \"x/a.h\"\n");
    EXPECT_EQ(TwoWayIncludes(SourcesUnder("x", dir), dir), std::vector<std::string>{"x/a <-> x/deep/b"});
    write("x/deep/b.h", "#pragma once\n");
    EXPECT_TRUE(TwoWayIncludes(SourcesUnder("x", dir), dir).empty());
    fs::remove_all(dir);
}

TEST(IncludeRules, NoLayerIncludesOneAboveIt) {
    // The online core is under its social parts; neither online play nor the server knows the
    // application, and the server knows nothing of the game's client.
    const auto core = [] {
        std::vector<std::string> out;
        for (const auto& f : SourcesUnder("online"))
            if (f.rfind("online/social/", 0) != 0) out.push_back(f);
        return out;
    }();
    const auto up = IncludesOf(core, {"online/social/", "app/"});
    EXPECT_TRUE(up.empty()) << Joined(up);
    const auto social = IncludesOf(SourcesUnder("online/social"), {"app/"});
    EXPECT_TRUE(social.empty()) << Joined(social);
    const auto server = IncludesOf(SourcesUnder("server"), {"app/", "online/", "screens/", "puzzle/", "playerdata/"});
    EXPECT_TRUE(server.empty()) << Joined(server);
}

TEST(IncludeRules, TheSocketSessionIncludesNoScreen) {
    // It raises what arrives for the client; only wire and engine headers come in.
    std::vector<std::string> screens;
    for (const char* file : {"online/SocketManager.h", "online/SocketManager.cpp"})
        for (const auto& inc : Includes(file)) {
            const bool allowed = inc.rfind("engine/", 0) == 0 || inc == "online/SocketManager.h" ||
                                 inc == "online/WireEvents.h" || inc == "online/WireRecords.h" ||
                                 inc.rfind("services/framework/", 0) == 0 || inc.rfind("playerdata/", 0) == 0 ||
                                 inc == "screens/flow/SceneNames.h";
            if (!allowed) screens.push_back(std::string(file) + " includes " + inc);
        }
    EXPECT_TRUE(screens.empty()) << Joined(screens);
}

TEST(IncludeRules, OnlyTheClientAndTheSessionSpellAWireEvent) {
    static const std::regex name(R"re(inline constexpr const char\* \w+ = "([^"]+)";)re");
    const std::string wire = Text(Root / "online/WireEvents.h");
    std::vector<std::string> events;
    for (std::sregex_iterator it(wire.begin(), wire.end(), name), end; it != end; ++it) events.push_back((*it)[1]);
    ASSERT_GT(events.size(), 20u) << "the event names are read from WireEvents.h";
    const std::set<std::string> speakers = {"online/WireEvents.h", "online/GameServerClient.cpp",
                                            "online/SocketManager.cpp"};
    std::vector<std::string> found;
    for (const auto& f : SourcesUnder("online")) {
        if (speakers.count(f)) continue;
        const std::string text = Text(Root / f);
        for (const auto& ev : events)
            if (text.find("\"" + ev + "\"") != std::string::npos || text.find("\"" + ev + ".response") != std::string::npos)
                found.push_back(f + " spells \"" + ev + "\"");
    }
    EXPECT_TRUE(found.empty()) << Joined(found);
}

}  // namespace
