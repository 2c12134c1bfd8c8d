// The key-value preference store: 32-bit integers, floats and strings by key, kept in one
// SQLite file. Every write is committed before the call returns, so a killed process loses
// nothing it was told was written. A file that is not a store is moved aside, never deleted.
// PlayerPrefs is the game's static facade over the store in use.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class PreferenceStore {
public:
    static constexpr const char* FileName = "prefs.sqlite3";

    // Opens (or creates) the store in this file, creating its folders. A broken file is
    // renamed "<name>.broken-YYYYmmdd-HHMMSS[-n]" (UTC) and a fresh store made in its place.
    // When no file can be used at all, the store lives in memory for this run; an error line
    // says so and IsPersistent() is false.
    static std::unique_ptr<PreferenceStore> Open(const std::filesystem::path& file);
    static std::unique_ptr<PreferenceStore> OpenInMemory();

    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Absent keys, and keys holding another type, read as the fallback.
    int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.f) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;

    // False only when the write could not be committed (an error line is logged).
    bool SetInt(std::string_view key, int32_t value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    // "int", "float" or "string" when the getter of that kind reads the value; "blob" or
    // "other" for a value written by another program; none for an absent key.
    std::optional<std::string> KindOf(std::string_view key) const;
    // Copies the row of `from` to the new key `to` as it is stored, whatever its kind. False
    // when `from` is absent, `to` is taken, or the write could not be committed.
    bool CopyKey(std::string_view from, std::string_view to);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    bool IsPersistent() const;
    // A file was asked for and could not be used, so this store lives in memory: which file,
    // and why. None for a store on disk or one in memory on purpose.
    struct Refusal {
        std::filesystem::path File;
        std::string Reason;
    };
    const std::optional<Refusal>& Refused() const { return refused; }
    // The store's file; empty in memory.
    const std::filesystem::path& Path() const;
    // Where a broken file found at Open was moved to.
    const std::optional<std::filesystem::path>& MovedAside() const;

    struct Connection;

private:
    PreferenceStore(std::shared_ptr<Connection> connection, std::filesystem::path file,
                    std::optional<std::filesystem::path> movedAside);

    std::shared_ptr<Connection> connection;
    std::filesystem::path path;
    std::optional<std::filesystem::path> movedAside;
    std::optional<Refusal> refused;
};

// The game's preference calls. The store opens lazily at DefaultPath() unless one was set
// with Use (tests hand in an in-memory store, the command line one in the chosen folder).
class PlayerPrefs {
public:
    // The setters and deletes return whether the change was committed.
    static int32_t GetInt(std::string_view key, int32_t fallback = 0);
    static bool SetInt(std::string_view key, int32_t value);
    static float GetFloat(std::string_view key, float fallback = 0.f);
    static bool SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static bool SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();
    // Nothing to do: every write is already committed.
    static void Save() {}

    // Replaces the store in use; null closes it, and the next call reopens the default.
    static void Use(std::unique_ptr<PreferenceStore> store);
    static PreferenceStore& Current();

    // $CAPSA_DATA_DIR, else $XDG_DATA_HOME/capsa-quest, else ~/.local/share/capsa-quest;
    // then the file name.
    static std::filesystem::path DefaultPath();
};

// Now as "YYYYmmdd-HHMMSS" in UTC: the suffix of a copy kept aside (a broken file or document).
std::string UtcStamp();

}  // namespace Engine
