// A child process saves the document in a loop and is killed with SIGKILL at a random moment,
// many times over; every reopen must find a document that was written whole.
#include "PlayerDataFixture.h"

#include "engine/core/Log.h"
#include "playerdata/PlayerManager.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace PlayerTest {
namespace {

namespace fs = std::filesystem;
using Engine::PlayerPrefs;
using Engine::PreferenceStore;
using Player::VeskSave;

constexpr int Rounds = 200;

// Save number n: the coin balance counts the saves and the name's length varies, so that the
// text spans a changing number of database pages.
void ApplySave(Player::VeskConfig& root, int32_t n) {
    root.playerData->ModeChallenge.Coin = n;
    root.playerData->Username = std::string(static_cast<size_t>((n * 733) % 9000), static_cast<char>('a' + n % 26));
}

[[noreturn]] void SaveForever(const fs::path& file, int readyFd) {
    Engine::Log::SetConsoleLevel("off");
    PlayerPrefs::Use(PreferenceStore::Open(file));
    Engine::App run;  // this process's run
    VeskSave::LoadVeskConfig();
    auto& root = *VeskSave::veskConfig();
    int32_t n = root.playerData->ModeChallenge.Coin;
    const char ready = 'r';
    if (write(readyFd, &ready, 1) != 1) _exit(2);
    close(readyFd);
    for (;;) {
        ApplySave(root, ++n);
        VeskSave::SaveVeskConfig();
    }
}

TEST(CrashSafety, EveryReopenAfterSigkillFindsADocumentThatWasWritten) {
    char pattern[] = "/tmp/capsa-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const fs::path file = folder / PreferenceStore::FileName;

    PlayerPrefs::Use(PreferenceStore::Open(file));
    {
        Engine::App first;
        VeskSave::LoadVeskConfig();
        VeskSave::RunFirstStart({});
    }
    PlayerPrefs::Use(nullptr);

    std::mt19937 random(20261222);
    int kills = 0, advanced = 0;
    int32_t last = 0;
    // On a loaded machine one save can outlast the kill window: widen it after a round with no
    // save, so the kills keep landing inside writes rather than before the first one.
    useconds_t window = 6000;
    for (int round = 0; round < Rounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            SaveForever(file, pipeFds[1]);
        }
        close(pipeFds[1]);
        char ready = 0;
        const bool started = read(pipeFds[0], &ready, 1) == 1;
        close(pipeFds[0]);
        usleep(std::uniform_int_distribution<useconds_t>(0, window)(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(started) << "round " << round << ": the child did not start";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
        ++kills;

        PlayerPrefs::Use(PreferenceStore::Open(file));
        ASSERT_TRUE(PlayerPrefs::Current().IsPersistent());
        ASSERT_FALSE(PlayerPrefs::Current().MovedAside()) << "round " << round << ": the store was broken";
        Engine::Log::Capture log;
        Engine::App reopened;  // a new run, as the player's next start
        VeskSave::LoadVeskConfig();
        ASSERT_FALSE(VeskSave::LastKeptAside()) << "round " << round;
        ASSERT_EQ(log.Count(Engine::LogLevel::Warning) + log.Count(Engine::LogLevel::Error), 0) << "round " << round;
        const std::string stored = PlayerPrefs::GetString(VeskSave::Key);
        const int32_t n = VeskSave::veskConfig()->playerData->ModeChallenge.Coin;
        ASSERT_GE(n, last) << "round " << round << ": an older document came back";
        // The very text of save n.
        auto expected = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(FirstRunDocument).value();
        if (n > 0) ApplySave(expected, n);
        ASSERT_EQ(stored, JsonUtils::ExportDataString(expected)) << "round " << round;
        advanced += n > last;
        window = n == last ? std::min<useconds_t>(window * 2, 200000) : std::max<useconds_t>(window * 3 / 4, 6000);
        last = n;
        PlayerPrefs::Use(nullptr);
    }
    PlayerPrefs::Use(PreferenceStore::OpenInMemory());
    std::cout << "[ CRASH    ] " << kills << " SIGKILLs, " << advanced << " rounds saved before the kill, " << last
              << " saves in all; every reopen found a written document\n";
    RecordProperty("kills", kills);
    RecordProperty("saves", last);
    EXPECT_EQ(kills, Rounds);
    EXPECT_GT(advanced, Rounds / 4) << "most kills came before any save: the test no longer probes the write";
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace PlayerTest
