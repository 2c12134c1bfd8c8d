/*
 * Runs the real SoundManager in an App without a game around it, on short synthesised clips and an
 * in-memory preference store. Music tracks get lasting sources kept in the manager's list, while
 * effects borrow a source from a pool and hand it back once the clip's length has passed in game
 * time. The on and off switches live in the preference store, so each test needs its own store in
 * place before it touches them. Effect timing is driven by stepping the app, and the SoundUtils
 * shortcuts reach the manager through its static Instance.
 */
#include "engine/audio/AudioMixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/store/PlayerPrefs.h"
#include "services/framework/PoolUtils.h"
#include "services/sound/SoundManager.h"
#include "services/sound/SoundSetup.h"
#include "services/sound/SoundUtils.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <ostream>


using namespace Engine;
using Tavri::SoundManager;
using Tavri::SoundUtils;

namespace {

// The note fills the first 80 percent of the buffer and the rest is silent, so a one-second clip
// sounds for 0.8 seconds. The name matters, since clips are looked up by it.
AudioClipPtr Tone(const char* name, double seconds) {
    Synth::Buffer b(seconds, 8000);
    b.AddNote(0, seconds * 0.8, {.Hz = 330, .Gain = 0.4f});
    return b.ToClip(name);
}

// A sound manager with short stand-in clips, its effect pool, switches on, an empty store.
class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before MusicOn and SoundOn below, which write their switches to whichever
        // store is in use.
        PlayerPrefs::Use(PreferenceStore::OpenInMemory());
        auto& host = app.ActiveScene().Spawn("SoundManager");
        manager = &host.Add<SoundManager>();
        // Differs from every volume the tests pass in, so a check can tell whether the manager's
        // volume or the argument was used.
        manager->volumeMusic = 0.8f;
        manager->musics = {Tone("music_no", 3.0), Tone("other", 3.0)};
        // "win" lasts one second and the others 0.2, and the give-back tests count on that one
        // second.
        for (const char* name : {"button", "eat", "move_pill", "game_over", "win", "wood", "explosion", "yeah", "combo_3", "combo_5"})
            manager->sounds.push_back(Tone(name, std::string(name) == "win" ? 1.0 : 0.2));
        auto& poolObject = host.CreateChild("Pool_Sound");
        pool = &poolObject.Add<SpawnPool>();
        pool->PoolName = Tavri::PoolUtils::POOL_SOUND_KEY;
        pool->AddItem(Tavri::SoundSetup::SoundPoolItem(), 2);
        // An absent key reads as off, so on an empty store both switches must be turned on before
        // anything will play.
        manager->MusicOn();
        manager->SoundOn();
    }
    void TearDown() override { PlayerPrefs::Use(nullptr); }

    int Spawned() const { return pool->CountSpawned("sound_pool"); }
    // Sources lent out are the active children of the pool object and returned ones are inactive,
    // so this lists the effects now holding a source, in child order.
    std::vector<AudioSource*> SpawnedSources() const {
        std::vector<AudioSource*> out;
        for (auto& child : pool->GetGameObject().Children())
            if (child->ActiveSelf())
                if (auto* s = child->Get<AudioSource>()) out.push_back(s);
        return out;
    }
    // A track's source sits on an object named after the track. The result is null until that
    // track has first been started, so tests play it before they use the pointer.
    AudioSource* Music(const char* name) const {
        for (auto& ref : manager->musicList)
            if (ref && ref->GetGameObject().Name == name) return ref.Get();
        return nullptr;
    }

    App app;
    SoundManager* manager = nullptr;
    SpawnPool* pool = nullptr;
};

}  // namespace

// ---- switches -----------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    const char* key;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*on)(SoundManager&);
    void (*off)(SoundManager&);
    bool (*read)(const SoundManager&);
};
// GoogleTest finds this by overload and prints the case's name in messages instead of the struct's
// raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
class SoundSwitch : public SoundFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SoundSwitch, WritesItsKeyAndReadsOnlyOneAsOn) {
    const auto& c = GetParam();
    c.on(*manager);
    // The default of -1 keeps a missing key apart from a stored 0, so the check after switching
    // off proves that a 0 was really written.
    EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), 1);
    EXPECT_TRUE(c.read(*manager));
    c.off(*manager);
    EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), 0);
    EXPECT_FALSE(c.read(*manager));
    // Just the value 1 counts as on. A test for non-zero would take this 2 as on as well.
    PlayerPrefs::SetInt(c.key, 2);
    EXPECT_FALSE(c.read(*manager));
    PlayerPrefs::DeleteKey(c.key);
    EXPECT_FALSE(c.read(*manager)) << "an absent key reads as off";
}

INSTANTIATE_TEST_SUITE_P(
    Sound, SoundSwitch,
    ::testing::Values(SwitchCase{"music", "music", [](SoundManager& m) { m.MusicOn(); },
                                 [](SoundManager& m) { m.MusicOff(); },
                                 [](const SoundManager& m) { return m.IsMusicOn(); }},
                      SwitchCase{"sound", "sound", [](SoundManager& m) { m.SoundOn(); },
                                 [](SoundManager& m) { m.SoundOff(); },
                                 [](const SoundManager& m) { return m.IsSoundOn(); }},
                      SwitchCase{"vibration", "vibration", [](SoundManager& m) { m.VibrationOn(); },
                                 [](SoundManager& m) { m.VibrationOff(); },
                                 [](const SoundManager& m) { return m.IsVibrationOn(); }}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- lookup -------------------------------------------------------------------------------

TEST_F(SoundFixture, InstanceFindsTheLiveManagerNeverMakesOneAndForgetsADestroyedOne) {
    EXPECT_EQ(SoundManager::Instance(), manager);
    // The manager pointer dangles after this line, so the rest of the test works with the lookup
    // and the new object.
    app.DestroyImmediate(&manager->GetGameObject());
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    EXPECT_TRUE(app.FindObjectsOfType<SoundManager>().empty());
    auto& again = app.ActiveScene().Spawn("Again").Add<SoundManager>();
    EXPECT_EQ(SoundManager::Instance(), &again);
}

TEST_F(SoundFixture, ClipLookupIsExactAndFirstMatchWins) {
    auto second = Tone("button", 0.5);
    // Added behind the fixture's own "button", so a lookup that returned the last match would give
    // this clip.
    manager->sounds.push_back(second);
    EXPECT_NE(manager->GetAudioClipByName("button"), second);
    EXPECT_EQ(manager->GetAudioClipByName("Button"), nullptr);
    EXPECT_EQ(manager->GetAudioClipByName("butto"), nullptr);
}

// ---- music --------------------------------------------------------------------------------

TEST_F(SoundFixture, PlayMusicOfAPlayingTrackChangesNothingNotEvenItsVolume) {
    // The 0.3 has no effect: a source made for a new track starts at volumeMusic, 0.8.
    manager->PlayMusic("music_no", 0.3f);
    AudioSource* source = Music("music_no");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_TRUE(source->Loop);
    EXPECT_FLOAT_EQ(source->Volume, 0.8f) << "a new track starts at the music volume";
    // Far enough in that a restart would show as the time going back.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return source->Time() >= 0.04f; }));
    const float before = source->Time();
    manager->PlayMusic("music_no", 0.1f);
    EXPECT_EQ(manager->musicList.size(), 1u);
    EXPECT_FLOAT_EQ(source->Volume, 0.8f);
    EXPECT_GE(source->Time(), before) << "restarted";
    EXPECT_EQ(source->GetGameObject().Parent(), &manager->GetGameObject());
}

TEST_F(SoundFixture, AnotherTrackStopsTheFirstUnlessReloadAndSourcesAreReused) {
    manager->PlayMusic("music_no");
    manager->PlayMusic("other");
    EXPECT_FALSE(Music("music_no")->IsPlaying());
    EXPECT_TRUE(Music("other")->IsPlaying());
    // The third argument lets the other track keep playing. The 0.5 counts here because the source
    // already exists and is stopped, unlike a new one, which starts at the music volume.
    manager->PlayMusic("music_no", 0.5f, true);
    EXPECT_TRUE(Music("music_no")->IsPlaying());
    EXPECT_TRUE(Music("other")->IsPlaying());
    EXPECT_FLOAT_EQ(Music("music_no")->Volume, 0.5f) << "an existing stopped source takes the given volume";
    EXPECT_EQ(manager->musicList.size(), 2u);
}

TEST_F(SoundFixture, UnknownTrackStopsTheOthersAndStartsNothing) {
    manager->PlayMusic("music_no");
    // The running track is stopped even though the requested clip doesn't exist, and no source is
    // added for the unknown name, so the list stays at one.
    manager->PlayMusic("no_such_track");
    EXPECT_FALSE(Music("music_no")->IsPlaying());
    EXPECT_EQ(manager->musicList.size(), 1u);
}

TEST_F(SoundFixture, MusicSwitchOffSilencesPlayAndReplayAndLogsWhenDebugging) {
    manager->PlayMusic("music_no");
    manager->MusicOff();
    EXPECT_FALSE(Music("music_no")->IsPlaying()) << "MusicOff stops every track";
    manager->debugLevel = true;
    Log::Capture capture;
    manager->PlayMusic("music_no");
    EXPECT_TRUE(capture.Contains("[SoundManager.class] - Is Music Off : music_no"));
    // Replaying obeys the music switch too, so the existing stopped source stays silent.
    manager->ReplayMusic("music_no");
    EXPECT_FALSE(Music("music_no")->IsPlaying());
    manager->MusicOn();
    EXPECT_FALSE(Music("music_no")->IsPlaying()) << "MusicOn alone starts nothing";
    manager->ReplayMusic("music_no");
    EXPECT_TRUE(Music("music_no")->IsPlaying());
}

TEST_F(SoundFixture, PlayContinueFollowsTheEffectsSwitch) {
    manager->PlayMusic("music_no");
    manager->StopMusic("music_no");
    // Music is off and effects are on, yet PlayContinue starts the track: it goes by the effects
    // switch and ignores the music one.
    manager->MusicOff();
    manager->PlayContinue("music_no");
    EXPECT_TRUE(Music("music_no")->IsPlaying());
    manager->StopAllMusic();
    manager->SoundOff();
    manager->PlayContinue("music_no");
    EXPECT_FALSE(Music("music_no")->IsPlaying());
    // A track that was never started has no source, and asking about it answers false.
    EXPECT_FALSE(manager->IsMusicPlay("other"));
}

TEST_F(SoundFixture, MusicShortcutsPlayAndResumeTheOneTrack) {
    // The shortcut takes no manager, so it has to reach the fixture's one through the static
    // lookup.
    SoundUtils::Music();
    ASSERT_TRUE(manager->IsMusicPlay("music_no"));
    manager->StopAllMusic();
    EXPECT_EQ(manager->musicList.size(), 1u) << "stopped sources stay in the list";
    SoundUtils::ReplayMusic();
    EXPECT_TRUE(manager->IsMusicPlay("music_no"));
}

// ---- effects ------------------------------------------------------------------------------

TEST_F(SoundFixture, EffectBorrowsAPooledSourceAndGivesItBackAfterItsLengthInGameTime) {
    manager->PlaySound("win", 0.5f);
    ASSERT_EQ(Spawned(), 1);
    auto* source = SpawnedSources().front();
    EXPECT_EQ(source->Clip->Name(), "win");
    EXPECT_FLOAT_EQ(source->Volume, 0.5f);
    EXPECT_FLOAT_EQ(source->SpatialBlend, 0.f);
    EXPECT_TRUE(source->IsPlaying());
    // The clip lasts one second: at 0.9 the source is still out, and at 1.1 it is back in the pool
    // and stopped.
    app.StepSeconds(0.9, 0.05f);
    EXPECT_EQ(Spawned(), 1);
    app.StepSeconds(0.2, 0.05f);
    EXPECT_EQ(Spawned(), 0);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(SoundFixture, QuickRequestsOverlapOnTheirOwnSources) {
    manager->PlaySound("win");
    manager->PlaySound("win");
    manager->PlaySound("win");  // more than the two preloaded
    auto sources = SpawnedSources();
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_NE(sources[0], sources[1]);
    for (auto* s : sources) EXPECT_TRUE(s->IsPlaying());
}

TEST_F(SoundFixture, PausedGameCallsBackAtOnceAndKeepsTheSourceUntilResumed) {
    app.GetClock().SetTimeScale(0.f);
    int calls = 0;
    // The callback was asked for after two seconds, but at time scale zero that moment would not
    // come, so it runs inside the call. The give-back still waits for game time, and resuming must
    // not run the callback a second time.
    manager->PlaySound("win", 0.5f, 2.f, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Spawned(), 1);
    for (int i = 0; i < 40; ++i) app.Step(0.05f);  // two real seconds, no game time
    EXPECT_EQ(Spawned(), 1);
    app.GetClock().SetTimeScale(1.f);
    app.StepSeconds(1.1, 0.05f);
    EXPECT_EQ(Spawned(), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(SoundFixture, EffectsOffPlaysNothingButCallsBackAfterTheGivenGameTime) {
    manager->SoundOff();
    manager->debugLevel = true;
    Log::Capture capture;
    int calls = 0;
    // With effects off no source is borrowed, but the two-second wait still holds: nothing at 1.9
    // seconds, one call by 2.1. Callers can chain on the callback whether or not sound is on.
    manager->PlaySound("eat", 2.f, [&] { ++calls; });
    EXPECT_EQ(Spawned(), 0);
    EXPECT_TRUE(capture.Contains("[SoundManager.class] - Is Sound Off : eat"));
    app.StepSeconds(1.9, 0.05f);
    EXPECT_EQ(calls, 0);
    app.StepSeconds(0.2, 0.05f);
    EXPECT_EQ(calls, 1);
}

TEST_F(SoundFixture, HalvedTimeScaleStretchesTheGiveBack) {
    app.GetClock().SetTimeScale(0.5f);
    manager->PlaySound("win");
    for (int i = 0; i < 36; ++i) app.Step(0.05f);  // 1.8 real seconds = 0.9 game seconds
    EXPECT_EQ(Spawned(), 1);
    // Six more steps make 42 in all, 2.1 real seconds or 1.05 game seconds, just past the clip's
    // one second.
    for (int i = 0; i < 6; ++i) app.Step(0.05f);
    EXPECT_EQ(Spawned(), 0);
}

// The first effect is due back at 1.0 seconds. The second starts at 0.5 on the same source and is
// due at 1.5, so at 1.2 it must still be playing, and at 1.6 it is back. A give-back that looked
// at the source alone would end the second effect at 1.0.
TEST_F(SoundFixture, AnEarlierGiveBackNeverCutsShortTheNextEffectOnTheSameSource) {
    manager->PlaySound("win");
    auto* first = SpawnedSources().front();
    app.StepSeconds(0.5, 0.05f);
    Tavri::PoolUtils::DespawnSound(&first->GetTransform());  // handed back early (a scene clean-up, say)
    manager->PlaySound("win");
    ASSERT_EQ(SpawnedSources().front(), first) << "the pool hands the same source out again";
    app.StepSeconds(0.7, 0.05f);  // past the first effect's give-back time
    EXPECT_EQ(Spawned(), 1);
    EXPECT_TRUE(first->IsPlaying());
    app.StepSeconds(0.4, 0.05f);
    EXPECT_EQ(Spawned(), 0);
}

TEST_F(SoundFixture, MissingClipPlaysNothingAndStillCallsBack) {
    int calls = 0;
    // An unknown name borrows nothing from the pool, and a delay of zero has its callback done by
    // the end of the next step.
    manager->PlaySound("no_such_effect", 0.f, [&] { ++calls; });
    EXPECT_EQ(Spawned(), 0);
    app.Step(0.02f);
    EXPECT_EQ(calls, 1);
}

TEST_F(SoundFixture, NoPoolMeansNoEffectButNoCrash) {
    // The pool pointer is dead from here on, so this test checks the callback and leaves Spawned()
    // alone.
    app.DestroyImmediate(&pool->GetGameObject());
    int calls = 0;
    manager->PlaySound("win", 0.f, [&] { ++calls; });
    app.Step(0.02f);
    EXPECT_EQ(calls, 1);
}

struct ShortcutCase {
    const char* name;
    void (*shortcut)();
    const char* clip;
};
void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }
class SoundShortcut : public SoundFixture, public ::testing::WithParamInterface<ShortcutCase> {};

// The shortcuts pass no volume of their own, so the source must carry the manager's effect volume,
// which is a separate field from volumeMusic.
TEST_P(SoundShortcut, PlaysItsClip) {
    GetParam().shortcut();
    auto sources = SpawnedSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]->Clip->Name(), GetParam().clip);
    EXPECT_FLOAT_EQ(sources[0]->Volume, manager->volume);
}

// Moving and rotating share one clip. A combo of 9 is capped to "combo_5", since no clip exists
// for longer ones. The unary plus turns a lambda into the plain function pointer the struct holds.
INSTANTIATE_TEST_SUITE_P(Sound, SoundShortcut,
                         ::testing::Values(ShortcutCase{"Click", &SoundUtils::Click, "button"},
                                           ShortcutCase{"Eat", &SoundUtils::Eat, "eat"},
                                           ShortcutCase{"MovePill", &SoundUtils::MovePill, "move_pill"},
                                           ShortcutCase{"RotatePill", &SoundUtils::RotatePill, "move_pill"},
                                           ShortcutCase{"GameOver", &SoundUtils::GameOver, "game_over"},
                                           ShortcutCase{"Win", &SoundUtils::Win, "win"},
                                           ShortcutCase{"Wood", &SoundUtils::Wood, "wood"},
                                           ShortcutCase{"Explosion", &SoundUtils::Explosion, "explosion"},
                                           ShortcutCase{"Yeah", &SoundUtils::Yeah, "yeah"},
                                           ShortcutCase{"ComboOfThree", +[] { SoundUtils::Combo(3); }, "combo_3"},
                                           ShortcutCase{"LongComboStaysAtTheTop", +[] { SoundUtils::Combo(9); }, "combo_5"}),
                         [](const auto& i) { return std::string(i.param.name); });

// There is an App here but no manager in it, so each shortcut has to cope with a null Instance,
// and none of them may create a manager on the way.
TEST(SoundShortcutWithoutManager, DoesNothing) {
    App app;
    PlayerPrefs::Use(PreferenceStore::OpenInMemory());
    SoundUtils::Click();
    SoundUtils::Music();
    SoundUtils::ReplayMusic();
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    PlayerPrefs::Use(nullptr);
}
