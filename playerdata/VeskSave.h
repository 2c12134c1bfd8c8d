// The saved player document: loaded once by the loading screen, changed in place, and written
// back whole after every change (one committed store write per change, so a killed process
// leaves either the previous or the new document). Stored text that cannot be read is copied
// to a key of its own before the game carries on without it; when even that copy cannot be
// written, this run plays on a fresh document in memory only and never writes over it.
#pragma once
#include "engine/core/App.h"
#include "playerdata/SaveRecords.h"

#include <functional>
#include <optional>
#include <string>

namespace Player {

class VeskSave {
public:
    // The preference key of the document.
    static constexpr const char* Key = "veskConfig";
    // Unreadable stored text is copied to Key + KeptAsideSuffix + "YYYYmmdd-HHMMSS" (UTC; "-n"
    // added when that key is taken).
    static constexpr const char* KeptAsideSuffix = ".broken-";

    // The running App's document: empty until LoadVeskConfig, then the document for the rest of
    // the run.
    static std::optional<VeskConfig>& veskConfig() { return run().Config; }

    // Builds veskConfig from the stored text, or a new root; a root without a player record gets
    // a fresh all-zero one and an empty achievement list. Writes nothing, except when the text
    // had to be kept aside: the copy, and for a document with members of the wrong type its
    // readable form.
    static void LoadVeskConfig();
    // First-run values (level 1 everywhere, challenge invitations on, skin 0 owned), then save.
    // The setters return whether the change was committed; a change that was not is undone in
    // memory too.
    static bool Init();
    // Writes the whole document under Key; true when committed (or when this run is in memory
    // only). Without a loaded document nothing is written, so an early call can never replace
    // the stored one.
    static bool SaveVeskConfig();
    static bool SetFirst();
    static bool SetSkinActive(int32_t id);
    static bool SetTutorial();

    // The loading screen's first-run step: when isFirst is false, Init, then switchSoundOn (music
    // and effects on), then SetFirst. Returns whether it ran.
    static bool RunFirstStart(const std::function<void()>& switchSoundOn);

    // The skin the board draws: skinActive, or the default skin 0 before the document is loaded.
    static int32_t SkinActive() { return veskConfig() ? veskConfig()->skinActive : 0; }

    // The key the last LoadVeskConfig copied unreadable text to, if it did.
    static const std::optional<std::string>& LastKeptAside() { return run().LastKeptAside; }

    // True when the stored value could not be read nor kept aside: this run's document lives in
    // memory only, and the next start tries again.
    static bool InMemoryOnly() { return run().MemoryOnly; }

    // Forget the loaded document, as a new process would.
    static void Unload() { run() = {}; }

    // The changes of one event written as one: while a OneWrite is open, the setters change the
    // document in memory and SaveVeskConfig only notes that a write is due; Commit writes the
    // whole document once. A commit that fails, or a OneWrite that ends without one, puts the
    // document back as it was when it opened, so a crash or a full disk never keeps half of it.
    // Nested ones commit with the outermost.
    class OneWrite {
    public:
        OneWrite();
        ~OneWrite();
        OneWrite(const OneWrite&) = delete;
        OneWrite& operator=(const OneWrite&) = delete;
        // True when committed (or nothing was changed); false when it was not and is undone.
        bool Commit();

    private:
        std::optional<VeskConfig> before;
        bool open = true;
    };

private:
    struct Run {
        std::optional<VeskConfig> Config;
        std::optional<std::string> LastKeptAside;
        bool MemoryOnly = false;
        int OpenWrites = 0;   // OneWrites open
        bool WriteDue = false;  // a save came while one was open
    };
    static Run& run() { return Engine::RunStateOf<Run>(); }
};

}  // namespace Player
