/*
 * Keeps replays as numbered files in one folder, where the number alone carries the age. Save
 * takes the next number, writes through a temporary name and then trims the oldest files. LoadAll
 * walks the sorted list from Files and passes each path to Load, dropping those that do not
 * decode. No index is held in memory, so each call reads the folder again.
 */
#include "puzzle/ReplayStore.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace Puzzle {
namespace fs = std::filesystem;
namespace {

// The number in "00000042.capr"; none for any other name.
std::optional<uint64_t> NumberOf(const fs::path& file) {
    if (file.extension() != ReplayStore::Extension) return std::nullopt;
    const std::string stem = file.stem().string();
    // At most 12 digits, so stoull below cannot overflow or throw.
    if (stem.empty() || stem.size() > 12 || !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(stem);
}

}  // namespace

// At least one file is kept, so with a keep of 0 Save does not delete the replay it has just
// written.
ReplayStore::ReplayStore(fs::path inFolder, size_t inKeep) : folder(std::move(inFolder)), keep(std::max<size_t>(1, inKeep)) {}

std::vector<fs::path> ReplayStore::Files() const {
    std::vector<std::pair<uint64_t, fs::path>> found;
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop, giving an empty list instead of an
    // exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (const auto n = NumberOf(it->path())) found.emplace_back(*n, it->path());
    }
    // Sorts by number, not by name, so the order holds once numbers outgrow the eight padded
    // digits.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& [n, p] : found) out.push_back(std::move(p));
    return out;
}

std::optional<fs::path> ReplayStore::Save(const Rules::Replay& replay) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Numbered past every name in the folder (whatever it is), so nothing is ever overwritten.
    uint64_t next = 1;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const auto n = NumberOf(it->path())) next = std::max(next, *n + 1);
    char name[32];
    std::snprintf(name, sizeof name, "%08llu%s", static_cast<unsigned long long>(next), Extension);
    const fs::path file = folder / name;
    // The extension is now ".part", so NumberOf ignores a leftover and it is neither listed nor
    // counted.
    const fs::path part = folder / (std::string(name) + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        const std::string bytes = Rules::EncodeReplay(replay);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            Engine::Log::Warning("Replay not kept: cannot write " + part.string());
            fs::remove(part, ec);
            return std::nullopt;
        }
    }
    // Whole or not at all: a crash mid-write leaves a stray .part, never a torn replay.
    fs::rename(part, file, ec);
    if (ec) {
        Engine::Log::Warning("Replay not kept: " + ec.message());
        fs::remove(part, ec);
        return std::nullopt;
    }
    auto all = Files();
    // With keep 50 and 52 files, i takes 0 and 1, and the two lowest numbers go.
    for (size_t i = 0; i + keep < all.size(); ++i) fs::remove(all[i], ec);
    return file;
}

std::variant<Rules::Replay, Rules::ReplayError> ReplayStore::Load(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Rules::ReplayError{"cannot read " + file.string()};
    // One byte over the limit, so an oversized file reaches the decoder still too long, not cut to
    // an allowed size.
    std::string bytes(Rules::MaxReplayBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return Rules::DecodeReplay(bytes);
}

std::vector<Rules::Replay> ReplayStore::LoadAll() const {
    std::vector<Rules::Replay> out;
    for (const fs::path& file : Files()) {
        auto r = Load(file);
        if (auto* e = std::get_if<Rules::ReplayError>(&r)) {
            Engine::Log::Warning("Replay " + file.filename().string() + " skipped: " + e->Why);
            continue;
        }
        out.push_back(std::move(std::get<Rules::Replay>(r)));
    }
    return out;
}

std::optional<fs::path>& ReplayStore::GameFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

}  // namespace Puzzle
