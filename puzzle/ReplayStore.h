// The replays of the player's last games, one file each in a folder of the player's data:
// bounded (the oldest go first), and a damaged file is skipped with a line, never a crash.
#pragma once
#include "rules/Replay.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Puzzle {

class ReplayStore {
public:
    static constexpr size_t DefaultKeep = 50;
    static constexpr const char* Extension = ".capr";

    explicit ReplayStore(std::filesystem::path folder, size_t keep = DefaultKeep);

    // Writes the replay as the newest file and drops the oldest past the bound; the file, or
    // none (with a line) when it could not be written.
    std::optional<std::filesystem::path> Save(const Rules::Replay& replay);
    // The stored files, oldest first.
    std::vector<std::filesystem::path> Files() const;
    // The replays that read back, oldest first; a damaged one is left out with a line.
    std::vector<Rules::Replay> LoadAll() const;
    static std::variant<Rules::Replay, Rules::ReplayError> Load(const std::filesystem::path& file);

    const std::filesystem::path& Folder() const { return folder; }

    // Where the game keeps its replays: set by the program beside a preference store on disk;
    // unset (tests, the bot, a replay being watched) nothing is kept.
    static std::optional<std::filesystem::path>& GameFolder();

private:
    std::filesystem::path folder;
    size_t keep;
};

}  // namespace Puzzle
