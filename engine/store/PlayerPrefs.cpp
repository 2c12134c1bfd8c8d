/*
 * Keeps preferences as typed rows in a SQLite table and falls back to an in-memory database when
 * the requested file cannot serve. PreferenceStore::Open looks the file up in a process-wide
 * registry; if no live connection is there, it tries the file, moves a broken one aside and tries
 * once more. Lookups go through Read and changes through Write, and both hold the connection's
 * mutex for one statement. PlayerPrefs forwards to a single store in a static slot, which is
 * opened on first use.
 */
#include "engine/store/PlayerPrefs.h"

#include "engine/core/Log.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace Engine {

// One SQLite connection per file for the whole process: stores opened on the same file share it.
struct PreferenceStore::Connection {
    explicit Connection(SQLite::Database db) : Db(std::move(db)) {}
    SQLite::Database Db;
    // Held for a whole statement, from preparing to finalising, as several stores may share Db. It
    // is not recursive, so a method must not hold it while calling Read or Write.
    std::mutex Mutex;
};

namespace {

// "CQPS" in the file header marks the file as ours.
constexpr int ApplicationId = 0x43515053;
constexpr int SchemaVersion = 1;
// SQLite refuses longer values anyway; refusing here keeps sizes inside an int.
constexpr size_t MaxValueBytes = 1'000'000'000;

// The value column has no declared type, so SQLite stores what was bound without converting it.
// With NUMERIC affinity a float of 1.0 would turn into the integer 1, and GetFloat, which insists
// on isFloat, would return the fallback.
constexpr const char* CreateSchema =
    "CREATE TABLE prefs("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind TEXT NOT NULL CHECK (kind IN ('int', 'float', 'string')), "
    "value)";

// Guards Registry. Open holds it from the lookup to the insertion, so two threads cannot both open
// or move aside the same file.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// Weak pointers let a connection close with its last store; the expired entry stays until the next
// successful Open of that file replaces it.
std::map<std::string, std::weak_ptr<PreferenceStore::Connection>>& Registry() {
    static std::map<std::string, std::weak_ptr<PreferenceStore::Connection>> r;
    return r;
}

struct Broken {
    std::string Reason;
};
// The file may be a good store that cannot be used now, for instance because it is locked or
// read-only, so Open leaves it where it is.
struct Unusable {
    std::string Reason;
};
using OpenOutcome = std::variant<std::shared_ptr<PreferenceStore::Connection>, Broken, Unusable>;

// These codes speak of the file's content. Others, such as SQLITE_BUSY or SQLITE_CANTOPEN, must
// not count, or a locked store would be renamed away from the process using it.
bool IsNotAStore(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT; }

void InitialiseSchema(SQLite::Database& db) {
    // The mark, the version and the table are committed together; after a failure the
    // transaction's destructor rolls them back. A table without the mark would fail HasOurShape at
    // the next opening and be moved aside.
    SQLite::Transaction t(db);
    db.exec("PRAGMA application_id = " + std::to_string(ApplicationId));
    db.exec("PRAGMA user_version = " + std::to_string(SchemaVersion));
    db.exec(CreateSchema);
    t.commit();
}

// Accepts exactly the columns of CreateSchema, in that order. Change the schema and this list
// together, and expect stores with the old columns to be moved aside as Broken unless they are
// migrated first.
bool HasOurShape(SQLite::Database& db) {
    SQLite::Statement id(db, "PRAGMA application_id");
    if (!id.executeStep() || id.getColumn(0).getInt() != ApplicationId) return false;
    // table_info yields one row per column, with the name at index 1 and the place within the
    // primary key, counted from 1, at index 5. A missing table yields no rows, so names stays
    // empty and the comparison fails.
    SQLite::Statement columns(db, "PRAGMA table_info(prefs)");
    std::vector<std::string> names;
    bool keyIsPrimary = false;
    while (columns.executeStep()) {
        names.push_back(columns.getColumn(1).getString());
        if (names.back() == "key") keyIsPrimary = columns.getColumn(5).getInt() == 1;
    }
    return keyIsPrimary && names == std::vector<std::string>{"key", "kind", "value"};
}

// True when the file has bytes but not SQLite's header. Checked before SQLite opens it, since
// SQLite would treat journal files beside it as its own and delete them.
bool HasForeignHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;  // missing or unreadable: SQLite says which
    char header[16] = {};
    in.read(header, sizeof header);
    const auto got = in.gcount();
    // An empty file passes, as SQLite takes it for a new database; 1 to 15 bytes are foreign. The
    // literal has 15 characters, and the sixteenth byte compared is its terminating NUL, which the
    // SQLite header has too.
    return got > 0 && (got < 16 || std::memcmp(header, "SQLite format 3", 16) != 0);
}

OpenOutcome TryOpen(const fs::path& file) {
    if (HasForeignHeader(file)) return Broken{"not a SQLite file"};
    try {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.setBusyTimeout(2000);
        // The first read of the header tells garbage (not a database) from a locked file.
        SQLite::Statement count(db, "SELECT count(*) FROM sqlite_master");
        count.executeStep();
        const int tables = count.getColumn(0).getInt();
        // An unfinished statement keeps its read lock, and a file in WAL mode cannot be switched
        // to another journal mode while one is active.
        count.reset();

        SQLite::Statement check(db, "PRAGMA quick_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok")
            return Broken{"damaged: " + (check.hasRow() ? check.getColumn(0).getString() : std::string("no result"))};
        check.reset();

        // SQLite falls back to read-only access when a file is write-protected, even with
        // OPEN_READWRITE. Without this test the store would open and then fail at each write.
        if (sqlite3_db_readonly(db.getHandle(), "main") == 1) return Unusable{"the file is read-only"};
        // Checked before anything is changed: a foreign file is moved aside as it was found.
        if (tables != 0 && !HasOurShape(db)) return Broken{"a database without the preference table"};

        // Rollback journal with a full sync on every commit: each write is on disk before the
        // call returns, and there is no WAL index to share or checkpoint.
        db.exec("PRAGMA journal_mode = DELETE");
        // This setting belongs to the connection and is not stored in the file, so it is made on
        // each opening.
        db.exec("PRAGMA synchronous = FULL");
        if (tables == 0) InitialiseSchema(db);
        return std::make_shared<PreferenceStore::Connection>(std::move(db));
    } catch (const SQLite::Exception& e) {
        if (IsNotAStore(e.getErrorCode())) return Broken{e.what()};
        return Unusable{e.what()};
    } catch (const std::exception& e) {
        return Unusable{e.what()};
    }
}

std::shared_ptr<PreferenceStore::Connection> OpenMemoryConnection() {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    InitialiseSchema(db);
    return std::make_shared<PreferenceStore::Connection>(std::move(db));
}

// Renames without ever replacing an existing file (an older broken copy must survive).
bool RenameNoReplace(const fs::path& from, const fs::path& to, int& error) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS) return false;
    // A file system without the flag: check, then rename.
    std::error_code ec;
    // A failed check counts as taken: the caller gets EEXIST and tries another name instead of
    // risking a copy it could not see.
    if (fs::exists(to, ec) || ec) {
        error = EEXIST;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

// Moves a broken store and its journal files to "<name>.broken-<stamp>[-n]"; the journal keeps
// its suffix so the copy still opens with its journal.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& problem) {
    // One stamp serves the whole loop and the counter alone changes, so a name already taken
    // becomes .broken-STAMP-1, then -2, up to -999.
    const std::string stamp = UtcStamp();
    for (int n = 0; n < 1000; ++n) {
        std::string mark = ".broken-";
        mark += stamp;
        if (n > 0) {
            mark += '-';
            mark += std::to_string(n);
        }
        fs::path target = file;
        target += mark;
        int error = 0;
        if (RenameNoReplace(file, target, error)) {
            // The journal files follow the main file, since SQLite would take one left under the
            // old name as belonging to the fresh store.
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                fs::path from = file, to = target;
                from += suffix;
                to += suffix;
                std::error_code ec;
                if (fs::exists(from, ec) && !RenameNoReplace(from, to, error))
                    Log::Warning("Preference store: cannot move " + from.string() + " aside: " + std::strerror(error));
            }
            return target;
        }
        if (error != EEXIST) {
            problem = std::strerror(error);
            return std::nullopt;
        }
    }
    problem = "too many broken copies with this time stamp";
    return std::nullopt;
}

// Resolves symbolic links and dot segments so that two spellings of one path find the same
// connection. weakly_canonical accepts a file that does not exist yet; if it fails, the absolute
// path has to do.
std::string RegistryKey(const fs::path& file) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(file, ec);
    return (ec ? fs::absolute(file, ec) : canonical).string();
}

void LogStoreError(std::string_view what, const std::exception& e) {
    Log::Error("Preference store: " + std::string(what) + ": " + e.what());
}

}  // namespace

// The connection must not be null, as the methods dereference it unchecked. An empty file path
// marks the store as in memory.
PreferenceStore::PreferenceStore(std::shared_ptr<Connection> c, fs::path file, std::optional<fs::path> aside)
    : connection(std::move(c)), path(std::move(file)), movedAside(std::move(aside)) {}

PreferenceStore::~PreferenceStore() = default;

std::unique_ptr<PreferenceStore> PreferenceStore::OpenInMemory() {
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(OpenMemoryConnection(), {}, std::nullopt));
}

std::unique_ptr<PreferenceStore> PreferenceStore::Open(const fs::path& file) {
    // Builds the fallback for each refusal. The path stays empty, so IsPersistent is false, and
    // refused tells this store from one made by OpenInMemory.
    auto inMemory = [&file](std::string reason, std::optional<fs::path> aside = std::nullopt) {
        auto store = std::unique_ptr<PreferenceStore>(new PreferenceStore(OpenMemoryConnection(), {}, std::move(aside)));
        store->refused = Refusal{file, std::move(reason)};
        return store;
    };
    const std::string shown = file.string();
    if (file.empty()) {
        Log::Error("Preference store: no file given; preferences are kept in memory for this run");
        return inMemory("no file given");
    }
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        Log::Error("Preference store: cannot create the folder of " + shown + ": " + ec.message() +
                   "; preferences are kept in memory for this run");
        return inMemory("its folder cannot be made: " + ec.message());
    }

    std::lock_guard lock(RegistryMutex());
    const std::string key = RegistryKey(file);
    if (auto shared = Registry()[key].lock())
        return std::unique_ptr<PreferenceStore>(new PreferenceStore(shared, file, std::nullopt));

    std::optional<fs::path> aside;
    OpenOutcome outcome = TryOpen(file);
    if (auto* broken = std::get_if<Broken>(&outcome)) {
        std::string problem;
        aside = MoveAside(file, problem);
        if (!aside) {
            Log::Error("Preference store " + shown + " is not a store (" + broken->Reason +
                       ") and cannot be moved aside: " + problem + "; preferences are kept in memory for this run");
            return inMemory("it is not a store and cannot be moved aside: " + problem);
        }
        Log::Error("Preference store " + shown + " is not a store (" + broken->Reason + "); kept as " +
                   aside->string() + ", starting a fresh store");
        // The old name is free now, so this try can create the file and its schema. A second
        // failure is not moved aside again but ends in memory.
        outcome = TryOpen(file);
    }
    if (auto* connection = std::get_if<std::shared_ptr<Connection>>(&outcome)) {
        // A working connection alone is stored, so after a refusal the next Open tries the file
        // again.
        Registry()[key] = *connection;
        return std::unique_ptr<PreferenceStore>(new PreferenceStore(*connection, file, aside));
    }
    const std::string reason =
        std::holds_alternative<Broken>(outcome) ? std::get<Broken>(outcome).Reason : std::get<Unusable>(outcome).Reason;
    Log::Error("Preference store " + shown + " cannot be opened (" + reason +
               "); preferences are kept in memory for this run");
    return inMemory(reason, aside);
}

bool PreferenceStore::IsPersistent() const { return !path.empty(); }
const fs::path& PreferenceStore::Path() const { return path; }
const std::optional<fs::path>& PreferenceStore::MovedAside() const { return movedAside; }

namespace {

// Runs one read; a failure is logged and reads as "nothing stored".
template <class Fn>
auto Read(PreferenceStore::Connection& c, std::string_view key, Fn&& fn) -> decltype(fn(std::declval<SQLite::Statement&>())) {
    try {
        // Declared before the statement, so the statement is finalised while the mutex is still
        // held.
        std::lock_guard lock(c.Mutex);
        SQLite::Statement select(c.Db, "SELECT kind, value FROM prefs WHERE key = ?");
        select.bind(1, std::string(key));
        if (!select.executeStep()) return std::nullopt;
        return fn(select);
    } catch (const std::exception& e) {
        LogStoreError("cannot read \"" + std::string(key).substr(0, 80) + "\"", e);
        return std::nullopt;
    }
}

// One statement in autocommit mode: its own transaction, synced before it returns.
bool Write(PreferenceStore::Connection& c, std::string_view what, const char* sql,
           const std::function<void(SQLite::Statement&)>& bind) {
    try {
        std::lock_guard lock(c.Mutex);
        SQLite::Statement statement(c.Db, sql);
        bind(statement);
        statement.exec();
        return true;
    } catch (const std::exception& e) {
        LogStoreError(what, e);
        return false;
    }
}

// Kind and value are replaced together, so a key may change type: SetInt over a string leaves an
// int row, and GetString then returns its fallback.
constexpr const char* Upsert =
    "INSERT INTO prefs(key, kind, value) VALUES(?, ?, ?) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";

std::string WriteWhat(std::string_view key) { return "cannot write \"" + std::string(key).substr(0, 80) + "\""; }

}  // namespace

int32_t PreferenceStore::GetInt(std::string_view key, int32_t fallback) const {
    auto value = Read(*connection, key, [](SQLite::Statement& s) -> std::optional<int32_t> {
        auto v = s.getColumn(1);
        if (s.getColumn(0).getString() != "int" || !v.isInteger()) return std::nullopt;
        // Read as 64 bits because another program may have stored more than SetInt can. 3000000000
        // exceeds 2147483647 and gives the fallback instead of wrapping to a negative number.
        const int64_t wide = v.getInt64();
        if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(wide);
    });
    return value.value_or(fallback);
}

float PreferenceStore::GetFloat(std::string_view key, float fallback) const {
    auto value = Read(*connection, key, [](SQLite::Statement& s) -> std::optional<float> {
        auto v = s.getColumn(1);
        if (s.getColumn(0).getString() != "float") return std::nullopt;
        if (v.isNull()) return std::numeric_limits<float>::quiet_NaN();  // SQLite keeps NaN as NULL
        if (!v.isFloat()) return std::nullopt;
        return static_cast<float>(v.getDouble());
    });
    return value.value_or(fallback);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) const {
    auto value = Read(*connection, key, [](SQLite::Statement& s) -> std::optional<std::string> {
        auto v = s.getColumn(1);
        if (s.getColumn(0).getString() != "string" || !v.isText()) return std::nullopt;
        return v.getString();
    });
    return value ? std::move(*value) : std::string(fallback);
}

bool PreferenceStore::SetInt(std::string_view key, int32_t value) {
    return Write(*connection, WriteWhat(key), Upsert, [&](SQLite::Statement& s) {
        s.bind(1, std::string(key));
        s.bind(2, "int");
        s.bind(3, static_cast<int64_t>(value));
    });
}

bool PreferenceStore::SetFloat(std::string_view key, float value) {
    return Write(*connection, WriteWhat(key), Upsert, [&](SQLite::Statement& s) {
        s.bind(1, std::string(key));
        s.bind(2, "float");
        if (std::isnan(value)) s.bind(3);
        else s.bind(3, static_cast<double>(value));
    });
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    if (value.size() > MaxValueBytes || key.size() > MaxValueBytes) {
        Log::Error("Preference store: " + WriteWhat(key) + ": value of " + std::to_string(value.size()) +
                   " bytes is too long");
        return false;
    }
    return Write(*connection, WriteWhat(key), Upsert, [&](SQLite::Statement& s) {
        s.bind(1, std::string(key));
        s.bind(2, "string");
        s.bind(3, std::string(value));
    });
}

bool PreferenceStore::HasKey(std::string_view key) const {
    return Read(*connection, key, [](SQLite::Statement&) -> std::optional<bool> { return true; }).has_value();
}

std::optional<std::string> PreferenceStore::KindOf(std::string_view key) const {
    return Read(*connection, key, [](SQLite::Statement& s) -> std::optional<std::string> {
        std::string kind = s.getColumn(0).getString();
        auto v = s.getColumn(1);
        const bool readable = (kind == "int" && v.isInteger()) || (kind == "float" && (v.isFloat() || v.isNull())) ||
                              (kind == "string" && v.isText());
        return readable ? kind : std::string(v.isBlob() ? "blob" : "other");
    });
}

bool PreferenceStore::CopyKey(std::string_view from, std::string_view to) {
    // These checks make an absent source or a taken target a plain false without an error line.
    // Copying a key onto itself is refused too, as the target exists.
    if (!HasKey(from) || HasKey(to)) return false;
    // Without ON CONFLICT a taken key fails the statement: an older copy is never replaced.
    return Write(*connection, "cannot copy \"" + std::string(from).substr(0, 80) + "\"",
                 "INSERT INTO prefs(key, kind, value) SELECT ?, kind, value FROM prefs WHERE key = ?",
                 [&](SQLite::Statement& s) {
                     s.bind(1, std::string(to));
                     s.bind(2, std::string(from));
                 });
}

bool PreferenceStore::DeleteKey(std::string_view key) {
    // Deleting an absent key matches no row and still returns true, since the statement succeeds.
    return Write(*connection, "cannot delete \"" + std::string(key).substr(0, 80) + "\"",
                 "DELETE FROM prefs WHERE key = ?", [&](SQLite::Statement& s) { s.bind(1, std::string(key)); });
}

bool PreferenceStore::DeleteAll() {
    return Write(*connection, "cannot delete all keys", "DELETE FROM prefs", [](SQLite::Statement&) {});
}

// ---- PlayerPrefs ----

namespace {
std::unique_ptr<PreferenceStore>& Slot() {
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path HomeFolder() {
    if (auto home = Environment("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings of entry point into buffer, so pw_dir is turned into a path before buffer goes
    // away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    std::error_code ec;
    return fs::current_path(ec);
}
}  // namespace

fs::path PlayerPrefs::DefaultPath() {
    fs::path folder;
    // Taken as it is, relative or not, and without the capsa-quest subfolder that the other two
    // branches add.
    if (auto data = Environment("CAPSA_DATA_DIR"); !data.empty()) folder = data;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    else if (fs::path xdg = Environment("XDG_DATA_HOME"); xdg.is_absolute()) folder = xdg / "capsa-quest";
    else folder = HomeFolder() / ".local" / "share" / "capsa-quest";
    return folder / PreferenceStore::FileName;
}

// Destroys the previous store, so a reference obtained from Current must not be kept across this
// call.
void PlayerPrefs::Use(std::unique_ptr<PreferenceStore> store) { Slot() = std::move(store); }

PreferenceStore& PlayerPrefs::Current() {
    auto& store = Slot();
    // Open returns a store even when the file fails, so the dereference holds. That in-memory
    // store then stays in the slot: the file is not tried again until Use clears or replaces it.
    if (!store) store = PreferenceStore::Open(DefaultPath());
    return *store;
}

int32_t PlayerPrefs::GetInt(std::string_view key, int32_t fallback) { return Current().GetInt(key, fallback); }
bool PlayerPrefs::SetInt(std::string_view key, int32_t value) { return Current().SetInt(key, value); }
float PlayerPrefs::GetFloat(std::string_view key, float fallback) { return Current().GetFloat(key, fallback); }
bool PlayerPrefs::SetFloat(std::string_view key, float value) { return Current().SetFloat(key, value); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view fallback) {
    return Current().GetString(key, fallback);
}
bool PlayerPrefs::SetString(std::string_view key, std::string_view value) { return Current().SetString(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Current().HasKey(key); }
bool PlayerPrefs::DeleteKey(std::string_view key) { return Current().DeleteKey(key); }
bool PlayerPrefs::DeleteAll() { return Current().DeleteAll(); }

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // Gives 15 characters plus the NUL. The resolution is one second, so two copies can get the
    // same stamp, which MoveAside settles with its counter.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

}  // namespace Engine
