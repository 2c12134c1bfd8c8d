/*
 * Exercises the preference store through real files in a temporary folder, and through the
 * in-memory variant where both must agree. Shared behaviour runs once per kind of store. File
 * tests then close and reopen, because a store that is still open shares its connection and would
 * hide what reached the disk. Damaged or foreign files are built by small maker functions, opened
 * as stores, and compared byte for byte with the copy moved aside. The last tests drive the
 * process-wide facade, whose default path comes from environment variables, so its fixture saves
 * and restores them.
 */
#include "engine/store/PlayerPrefs.h"

#include "engine/core/Log.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Engine::LogLevel;
using Engine::PlayerPrefs;
using Engine::PreferenceStore;

namespace {

// A missing file and an empty one both come back as "", so a caller comparing two files must first
// make sure that the expected bytes are not empty.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "prefs.sqlite3.broken-YYYYmmdd-HHMMSS"
bool IsBrokenCopyName(const std::string& name) {
    // The prefix has 21 characters and the stamp 15: eight digits, a dash, six digits. In a name
    // of 36 characters the dash must therefore sit at index 29, and every other place after the
    // prefix must hold a digit.
    const std::string prefix = "prefs.sqlite3.broken-";
    if (name.size() != prefix.size() + 15 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const bool dash = i == prefix.size() + 8;
        // The cast is needed because std::isdigit is undefined for negative values, which a plain
        // char can hold.
        if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// test opens the same path as a store.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have slashes in their suite and test names, as in
        // "Store/StoreBehaviour"; left in, they would turn one folder name into nested folders.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
        // The process id keeps test runs going on at the same time out of each other's folders.
        // Ids are reused, so a folder left by an earlier run is removed first.
        folder = fs::temp_directory_path() / ("capsa-store-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "prefs.sqlite3";
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Lists whatever has ".broken-" in its name, so a journal file moved along with a broken store
    // counts as well. The result is sorted because directory iteration has no fixed order.
    std::vector<fs::path> BrokenCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().find(".broken-") != std::string::npos) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
    fs::path folder;
    fs::path file;
};

// Behaviour every store has, on a file and in memory.
class StoreBehaviour : public TempFolder, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        store = GetParam() ? PreferenceStore::Open(file) : PreferenceStore::OpenInMemory();
        // Opening a file can fall back to memory without failing. A fatal check here skips the
        // test body, so the "file" cases cannot pass on a memory store.
        ASSERT_EQ(store->IsPersistent(), GetParam());
    }
    // Lives until the fixture is destroyed, which is after TearDown has removed the folder. The
    // file is then unlinked while still open, which POSIX allows.
    std::unique_ptr<PreferenceStore> store;
};

TEST_P(StoreBehaviour, AbsentKeysReadAsZeroOrFallback) {
    EXPECT_EQ(store->GetInt("max_level2"), 0);
    EXPECT_EQ(store->GetFloat("AudioVolume"), 0.f);
    EXPECT_EQ(store->GetString("veskConfig"), "");
    EXPECT_EQ(store->GetInt("max_level2", 7), 7);
    EXPECT_EQ(store->GetFloat("AudioVolume", 0.75f), 0.75f);
    EXPECT_EQ(store->GetString("veskConfig", "none"), "none");
    EXPECT_FALSE(store->HasKey("max_level2"));
}

// Values are not converted between types: the string "12" does not read as the integer 12, nor the
// integer 5 as 5.0. A mismatch gives the caller's fallback, or zero or "" without one, while
// HasKey looks at the key alone.
TEST_P(StoreBehaviour, KeyOfAnotherTypeReadsAsTheAskedTypesDefault) {
    ASSERT_TRUE(store->SetInt("n", 5));
    ASSERT_TRUE(store->SetFloat("f", 1.5f));
    ASSERT_TRUE(store->SetString("s", "12"));

    EXPECT_EQ(store->GetInt("n"), 5);
    EXPECT_EQ(store->GetFloat("n"), 0.f);
    EXPECT_EQ(store->GetString("n", "fb"), "fb");
    EXPECT_EQ(store->GetInt("f"), 0);
    EXPECT_EQ(store->GetString("f"), "");
    EXPECT_EQ(store->GetInt("s", -1), -1);
    EXPECT_EQ(store->GetFloat("s"), 0.f);
    EXPECT_TRUE(store->HasKey("n") && store->HasKey("f") && store->HasKey("s"));

    // A later write of another type replaces the value and its type.
    ASSERT_TRUE(store->SetString("n", "text"));
    EXPECT_EQ(store->GetInt("n"), 0);
    EXPECT_EQ(store->GetString("n"), "text");
}

TEST_P(StoreBehaviour, KeepsFullRangesAndExactFloats) {
    ASSERT_TRUE(store->SetInt("min", std::numeric_limits<int32_t>::min()));
    ASSERT_TRUE(store->SetInt("max", std::numeric_limits<int32_t>::max()));
    ASSERT_TRUE(store->SetFloat("tenth", 0.1f));
    ASSERT_TRUE(store->SetFloat("inf", -std::numeric_limits<float>::infinity()));
    // SQLite turns a NaN bound as a double into NULL, so a store has to keep floats in a way that
    // gets around this.
    ASSERT_TRUE(store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(store->GetInt("min"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(store->GetInt("max"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(store->GetFloat("tenth"), 0.1f);
    EXPECT_EQ(store->GetFloat("inf"), -std::numeric_limits<float>::infinity());
    // NaN is unequal to itself, so EXPECT_EQ cannot be used. The fallback of 3 shows that the NaN
    // was really stored and not taken for an absent key.
    EXPECT_TRUE(std::isnan(store->GetFloat("nan", 3.f)));
}

TEST_P(StoreBehaviour, DeleteKeyAndDeleteAll) {
    store->SetInt("music", 1);
    store->SetInt("sound", 1);
    store->SetString("veskConfig", "{}");
    ASSERT_TRUE(store->DeleteKey("music"));
    // Deleting a key that does not exist counts as success.
    ASSERT_TRUE(store->DeleteKey("never-set"));
    EXPECT_FALSE(store->HasKey("music"));
    EXPECT_EQ(store->GetInt("sound"), 1);

    ASSERT_TRUE(store->DeleteAll());
    EXPECT_FALSE(store->HasKey("sound"));
    EXPECT_FALSE(store->HasKey("veskConfig"));
    EXPECT_EQ(store->GetString("veskConfig"), "");
    ASSERT_TRUE(store->SetInt("sound", 0));  // still usable afterwards
    EXPECT_TRUE(store->HasKey("sound"));
}

TEST_P(StoreBehaviour, KeysAndValuesAreDataNotSql) {
    // Used as key and as value, so both have to reach SQLite as bound data. If the quote ended a
    // literal, the key would be stored as "x" or the table would be dropped, and the checks below
    // would fail.
    const std::string hostile = "x'); DROP TABLE prefs; --";
    ASSERT_TRUE(store->SetString(hostile, hostile));
    ASSERT_TRUE(store->SetInt("other", 3));
    EXPECT_EQ(store->GetString(hostile), hostile);
    EXPECT_EQ(store->GetInt("other"), 3);
    EXPECT_FALSE(store->HasKey("x"));
}

TEST_P(StoreBehaviour, Utf8EmbeddedZerosAndBigStrings) {
    // Holds UTF-8 sequences of two, three and four bytes.
    const std::string utf8 = "Jos\xc3\xa9 \xe5\xa5\xbd \xf0\x9f\x92\x8a";
    // The explicit length matters: built from the literal alone, the string would stop at the zero
    // and hold just "a".
    std::string withZero("a\0b", 3);
    std::string big;
    // The running number keeps the blocks different, so a lost or swapped piece would show. The
    // loop ends with the first block that reaches five million bytes.
    for (int i = 0; big.size() < 5'000'000; ++i) big += utf8 + std::to_string(i);
    ASSERT_TRUE(store->SetString(utf8, utf8));
    ASSERT_TRUE(store->SetString("zero", withZero));
    ASSERT_TRUE(store->SetString("veskConfig", big));
    EXPECT_EQ(store->GetString(utf8), utf8);
    EXPECT_EQ(store->GetString("zero"), withZero);
    EXPECT_EQ(store->GetString("veskConfig"), big);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreBehaviour, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "file" : "memory"; });

using StoreFile = TempFolder;

// The inner scope destroys the first store, so the second Open has to read from disk and not from
// a connection that is still held.
TEST_F(StoreFile, ValuesSurviveCloseAndReopen) {
    const std::string doc = "{\"isFirst\":true,\"name\":\"\xc3\xa9\"}";
    {
        auto store = PreferenceStore::Open(file);
        ASSERT_TRUE(store->IsPersistent());
        EXPECT_EQ(store->Path(), file);
        EXPECT_FALSE(store->MovedAside());
        store->SetInt("max_level0", 12);
        store->SetFloat("AudioVolume", 0.35f);
        store->SetString("veskConfig", doc);
        store->SetInt("gone", 1);
        store->DeleteKey("gone");
    }
    auto store = PreferenceStore::Open(file);
    EXPECT_EQ(store->GetInt("max_level0"), 12);
    EXPECT_EQ(store->GetFloat("AudioVolume"), 0.35f);
    EXPECT_EQ(store->GetString("veskConfig"), doc);
    EXPECT_FALSE(store->HasKey("gone"));
    EXPECT_TRUE(BrokenCopies().empty());
}

TEST_F(StoreFile, WritesSurviveAProcessKill) {
    // Larger than any SQLite page, so the value spans several pages and a partly written one would
    // be noticed.
    const std::string doc(200'000, 'd');
    // The statement runs in a child process, and SIGKILL cannot be caught, so each write must be
    // durable against process death when its setter returns. The parent then reads the file the
    // child left behind.
    EXPECT_EXIT(
        {
            auto store = PreferenceStore::Open(file);
            store->SetInt("quit_challenge", 1);
            store->SetString("veskConfig", doc);
            std::raise(SIGKILL);  // no close, no destructor
        },
        ::testing::KilledBySignal(SIGKILL), "");
    auto store = PreferenceStore::Open(file);
    EXPECT_EQ(store->GetInt("quit_challenge"), 1);
    EXPECT_EQ(store->GetString("veskConfig"), doc);
}

// Open descriptors of this process on the file: one per SQLite connection.
int OpenDescriptors(const fs::path& file) {
    // The links under /proc/self/fd hold resolved paths, so the target must be resolved too or
    // nothing would match. fs::canonical throws if the file does not exist, so open a store first.
    const fs::path target = fs::canonical(file);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A "-wal" or "-shm" file has another path and is not counted. The error code covers
        // descriptors whose link cannot be read.
        if (fs::read_symlink(entry.path(), ec) == target) ++count;
    }
    return count;
}

TEST_F(StoreFile, OneConnectionServesEveryStoreOnTheSameFile) {
    auto first = PreferenceStore::Open(file);
    // The same file spelled differently: sharing must go by the resolved file and not by the text
    // of the path.
    auto second = PreferenceStore::Open(folder / "." / "prefs.sqlite3");
    EXPECT_EQ(OpenDescriptors(file), 1);
    first->SetInt("rate", 1);
    EXPECT_EQ(second->GetInt("rate"), 1);
    // Closing one store must leave the connection open for the others that use it.
    first.reset();
    second->SetInt("rate", 2);
    EXPECT_EQ(PreferenceStore::Open(file)->GetInt("rate"), 2);
}

// To SQLite a file of zero bytes is an empty database, so it is filled in place and not treated as
// broken.
TEST_F(StoreFile, AnEmptyFileBecomesAStore) {
    WriteBytes(file, "");
    Engine::Log::Capture log;
    auto store = PreferenceStore::Open(file);
    EXPECT_TRUE(store->IsPersistent());
    EXPECT_FALSE(store->MovedAside());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_TRUE(store->SetInt("first", 1));
}

// A file that is not a store is kept, byte for byte, under a new name; a fresh store replaces it.
struct BrokenCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Gets the path where the store will be opened and must leave a non-empty file there, with
    // nothing holding it open.
    std::function<void(const fs::path&)> make;
};

void MakeGarbage(const fs::path& file) {
    std::string bytes;
    // The pattern starts 0, 138, 25 and is the same on every run. A SQLite file starts with the
    // text "SQLite format 3", so this cannot pass for a database.
    for (int i = 0; i < 10000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    WriteBytes(file, bytes);
}

// A sound SQLite file without a prefs table: being a readable database does not make it a store.
void MakeForeignDatabase(const fs::path& file) {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE scores(name TEXT, value INTEGER); INSERT INTO scores VALUES('a', 1)");
}

// Here the table has the expected name but not the expected columns. Its "music" row must not turn
// up in the fresh store.
void MakeWrongShape(const fs::path& file) {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT); INSERT INTO prefs VALUES('music', '1')");
}

// Writes about 400,000 bytes of values, closes the store, then keeps the first 12,288 bytes. The
// header is whole, so the damage shows only when the size or the contents are checked.
void MakeTruncated(const fs::path& file) {
    {
        auto store = PreferenceStore::Open(file);
        for (int i = 0; i < 200; ++i) store->SetString("key" + std::to_string(i), std::string(2000, 'v'));
    }
    fs::resize_file(file, 3 * 4096);
}

void MakeHeaderOnly(const fs::path& file) {
    {
        auto store = PreferenceStore::Open(file);
        store->SetInt("music", 1);
    }
    // A SQLite header takes 100 bytes; at 60 the opening signature is still there but the header
    // itself is cut short.
    fs::resize_file(file, 60);
}

class BrokenFile : public TempFolder, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFile, IsMovedAsideAndAFreshStoreWorks) {
    GetParam().make(file);
    const std::string original = ReadBytes(file);
    // ReadBytes gives "" for a missing file, so without this check a maker that wrote nothing
    // could let the comparison below pass.
    ASSERT_FALSE(original.empty());

    Engine::Log::Capture log;
    auto store = PreferenceStore::Open(file);
    ASSERT_TRUE(store->IsPersistent());
    ASSERT_TRUE(store->MovedAside());
    const fs::path aside = *store->MovedAside();
    EXPECT_TRUE(IsBrokenCopyName(aside.filename().string())) << aside;
    EXPECT_EQ(aside.parent_path(), folder);
    EXPECT_EQ(ReadBytes(aside), original);
    EXPECT_TRUE(log.Contains("is not a store", LogLevel::Error));
    EXPECT_TRUE(log.Contains(aside.string(), LogLevel::Error));

    // Some makers put a "music" key in the old file; it must be gone until this test sets it
    // again.
    EXPECT_FALSE(store->HasKey("music"));
    ASSERT_TRUE(store->SetInt("music", 1));
    // Closed first so that the reopen below reads the file itself. The move is reported by the
    // store that made it and not by later ones.
    store.reset();
    Engine::Log::Capture reopenLog;
    auto reopened = PreferenceStore::Open(file);
    EXPECT_FALSE(reopened->MovedAside());
    EXPECT_EQ(reopened->GetInt("music"), 1);
    EXPECT_EQ(reopenLog.Count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Store, BrokenFile,
                         ::testing::Values(BrokenCase{"garbage_bytes", MakeGarbage},
                                           BrokenCase{"foreign_database", MakeForeignDatabase},
                                           BrokenCase{"table_of_another_shape", MakeWrongShape},
                                           BrokenCase{"truncated_store", MakeTruncated},
                                           BrokenCase{"truncated_to_the_header", MakeHeaderOnly}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StoreFile, EarlierBrokenCopiesAreNeverReplaced) {
    WriteBytes(file, std::string(5000, 'A'));
    // The temporary store closes at the end of the statement, and auto keeps a copy of its result,
    // so the file can be overwritten next. Both moves may fall in the same second, so the time
    // stamp alone cannot keep the two names apart.
    auto first = PreferenceStore::Open(file)->MovedAside();
    WriteBytes(file, std::string(5000, 'B'));
    auto second = PreferenceStore::Open(file)->MovedAside();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(ReadBytes(*first), std::string(5000, 'A'));
    EXPECT_EQ(ReadBytes(*second), std::string(5000, 'B'));
    EXPECT_EQ(BrokenCopies().size(), 2u);
}

// A foreign database whose latest rows sit only in its write-ahead log must keep them.
TEST_F(StoreFile, ForeignDatabaseKeepsRowsThatWereOnlyInItsLog) {
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("CREATE TABLE scores(name TEXT)");
        // Closing the last connection normally copies the log into the database and deletes it.
        // Switched off, the row inserted next stays in the "-wal" file alone.
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        db.exec("INSERT INTO scores VALUES('only-in-the-log')");
    }
    fs::path walFile = file;
    // += appends to the file name itself, where /= would start a new path component. SQLite finds
    // a log by exactly this name.
    walFile += "-wal";
    // Guards the setup: without a filled log the rest would pass and prove nothing.
    ASSERT_GT(fs::file_size(walFile), 0u);

    auto store = PreferenceStore::Open(file);
    ASSERT_TRUE(store->MovedAside());
    const fs::path aside = *store->MovedAside();
    ASSERT_TRUE(store->SetInt("music", 1));
    store.reset();
    EXPECT_EQ(PreferenceStore::Open(file)->GetInt("music"), 1);

    // SQLite looks for the log under the database's own name, so the row is found only if the log
    // was renamed along with the file or its contents were merged in beforehand.
    SQLite::Database kept(aside.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(kept.execAndGet("SELECT name FROM scores").getString(), "only-in-the-log");
}

// Journal files beside a broken store go with it: left behind, they would be deleted by the
// fresh store's first open.
TEST_F(StoreFile, LeftoverLogMovesAsideWithItsFile) {
    MakeGarbage(file);
    fs::path walFile = file;
    walFile += "-wal";
    const std::string logBytes(300, 'W');
    WriteBytes(walFile, logBytes);

    auto store = PreferenceStore::Open(file);
    ASSERT_TRUE(store->MovedAside());
    fs::path keptLog = *store->MovedAside();
    keptLog += "-wal";
    EXPECT_EQ(ReadBytes(keptLog), logBytes);
    ASSERT_TRUE(store->SetString("veskConfig", "{}"));
    store.reset();
    EXPECT_EQ(PreferenceStore::Open(file)->GetString("veskConfig"), "{}");
}

// Where no file can be used, play goes on with a store in memory, and nothing is moved or lost.
TEST_F(StoreFile, FolderThatCannotBeMadeFallsBackToMemory) {
    // A plain file stands where a folder is needed, so the parent folder cannot be created.
    WriteBytes(folder / "not-a-folder", "keep");
    Engine::Log::Capture log;
    auto store = PreferenceStore::Open(folder / "not-a-folder" / "prefs.sqlite3");
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_TRUE(log.Contains("kept in memory", LogLevel::Error));
    ASSERT_TRUE(store->SetInt("music", 1));
    EXPECT_EQ(store->GetInt("music"), 1);
    EXPECT_EQ(ReadBytes(folder / "not-a-folder"), "keep");
}

TEST_F(StoreFile, FolderInPlaceOfTheFileFallsBackToMemory) {
    // A directory at the store's own path is not a broken store, so it must stay where it is; the
    // inner folder shows that it was left alone.
    fs::create_directories(file / "inside");
    Engine::Log::Capture log;
    auto store = PreferenceStore::Open(file);
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_FALSE(store->MovedAside());
    EXPECT_TRUE(log.Contains("cannot be opened", LogLevel::Error));
    EXPECT_TRUE(store->SetString("veskConfig", "{}"));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
}

TEST_F(StoreFile, ReadOnlyFolderFallsBackToMemory) {
    if (geteuid() == 0) GTEST_SKIP() << "file modes do not bind the superuser";
    const fs::path locked = folder / "locked";
    fs::create_directories(locked);
    // Read and execute let the folder be listed and entered, but no file can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    Engine::Log::Capture log;
    auto store = PreferenceStore::Open(locked / "prefs.sqlite3");
    // The mode has to hold only during Open. The store has made its choice by then and stays in
    // memory although the folder is writable again.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(store->SetInt("music", 1));
}

// The facade and where the default file lives.
class Facade : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        for (const char* name : {"CAPSA_DATA_DIR", "XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty value. The text
            // is copied because a later setenv may invalidate the pointer from getenv.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        // The facade's store is process-wide, so it is let go before the environment changes back
        // and the folder is removed.
        PlayerPrefs::Use(nullptr);
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        TempFolder::TearDown();
    }
    // Null unsets the variable, while "" sets it to an empty value; the path cases need both.
    static void Set(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct PathCase {
    const char* name;
    const char* dataDir;
    const char* xdg;
    const char* expected;
};

class DefaultPath : public Facade, public ::testing::WithParamInterface<PathCase> {};

// CAPSA_DATA_DIR comes first and gets only the file name added. XDG_DATA_HOME and the fallback
// under HOME also get a "capsa-quest" folder, so "/x/data" gives
// "/x/data/capsa-quest/prefs.sqlite3". Empty values count as unset, and a relative XDG path is
// passed over.
TEST_P(DefaultPath, FollowsTheEnvironment) {
    const auto& c = GetParam();
    Set("HOME", "/home/ann");
    Set("CAPSA_DATA_DIR", c.dataDir);
    Set("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(PlayerPrefs::DefaultPath(), fs::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Store, DefaultPath,
    ::testing::Values(PathCase{"data_dir_wins", "/srv/capsa", "/x", "/srv/capsa/prefs.sqlite3"},
                      PathCase{"xdg_data_home", nullptr, "/x/data", "/x/data/capsa-quest/prefs.sqlite3"},
                      PathCase{"empty_values_are_unset", "", "", "/home/ann/.local/share/capsa-quest/prefs.sqlite3"},
                      PathCase{"relative_xdg_is_ignored", nullptr, "rel", "/home/ann/.local/share/capsa-quest/prefs.sqlite3"},
                      PathCase{"home_fallback", nullptr, nullptr, "/home/ann/.local/share/capsa-quest/prefs.sqlite3"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Facade, OpensTheDefaultFileLazilyAndCreatesItsFolders) {
    const fs::path dataDir = folder / "a" / "b";
    Set("CAPSA_DATA_DIR", dataDir.c_str());
    // Lets go of any earlier store, so that the next call works out the path from the variable
    // just set. Nothing is created until the first real access.
    PlayerPrefs::Use(nullptr);
    EXPECT_FALSE(fs::exists(dataDir));
    PlayerPrefs::SetInt("HighScore", 900);
    PlayerPrefs::SetFloat("AudioVolume", 0.5f);
    PlayerPrefs::SetString("veskConfig", "{}");
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::Current().Path(), dataDir / "prefs.sqlite3");
    EXPECT_TRUE(fs::is_regular_file(dataDir / "prefs.sqlite3"));

    PlayerPrefs::Use(nullptr);  // closes; the next call reopens the same file
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 900);
    EXPECT_EQ(PlayerPrefs::GetFloat("AudioVolume"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("veskConfig"), "{}");
    EXPECT_EQ(PlayerPrefs::GetInt("absent", 4), 4);
    PlayerPrefs::DeleteKey("HighScore");
    EXPECT_FALSE(PlayerPrefs::HasKey("HighScore"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("veskConfig"));
}

TEST_F(Facade, UseSwitchesToTheGivenStore) {
    auto memory = PreferenceStore::OpenInMemory();
    memory->SetInt("vibration", 1);
    // The facade takes ownership, so the local pointer is null from here on and the store is
    // reached through Current().
    PlayerPrefs::Use(std::move(memory));
    EXPECT_FALSE(PlayerPrefs::Current().IsPersistent());
    EXPECT_EQ(PlayerPrefs::GetInt("vibration"), 1);
    PlayerPrefs::SetInt("vibration", 0);
    // The fallback of 5 tells a stored 0 from a missing key.
    EXPECT_EQ(PlayerPrefs::Current().GetInt("vibration", 5), 0);
}

}  // namespace
