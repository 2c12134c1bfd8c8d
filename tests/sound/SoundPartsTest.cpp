/*
 * Tests the smaller sound parts on their own: the bank of reusable effect sources, button sounds,
 * the master volume slider and the game's synthesised clips. Components are added to a bare app
 * and usually stepped once, because their Start does the real setting up. The bank's instance, the
 * mixer, the volume hooks and the preference store are shared by the whole process, so tests reset
 * the ones they touch. The clip tests need no app and measure the samples themselves.
 */
#include "engine/audio/AudioMixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "services/sound/ButtonAudio.h"
#include "services/sound/GameSounds.h"
#include "services/sound/OptionSoundAdjust.h"
#include "services/sound/SoundControl.h"
#include "services/sound/SoundUtils.h"
#include "services/sound/VolumeSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Engine;
using namespace Tavri;

namespace {

// Kept in an unnamed namespace, so a helper of the same name in another test source does not clash
// when they are linked together.
AudioClipPtr Tone(const char* name, double seconds) {
    Synth::Buffer b(seconds, 8000);
    b.AddNote(0, seconds * 0.8, {.Hz = 330, .Gain = 0.4f});
    return b.ToClip(name);
}

}  // namespace

// ---- the effect bank ----------------------------------------------------------------------

class SoundControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bank found last is remembered statically and would otherwise point into the app of
        // an earlier test.
        SoundControl::ResetInstance();
        group = &AudioMixer::Default().AddGroup("Bank");
        auto& go = app.ActiveScene().Spawn("Bank");
        bank = &go.Add<SoundControl>();
        // The fields are id, clip, mixer group, number of sources and volume. "hit" gets two
        // sources at 0.4 and "none" gets none. Both clips last 2 s, so a source stays busy for the
        // length of a test.
        bank->Sounds = {{"hit", Tone("hit", 2.0), group, 2, 0.4f}, {"none", Tone("none", 2.0), group, 0, 1.f}};
        app.Step(0.02f);  // Start builds the sources
    }
    App app;
    SoundControl* bank = nullptr;
    AudioMixerGroup* group = nullptr;
};

TEST_F(SoundControlTest, StartMakesTheSourcesOfEachDescriptor) {
    auto hit = bank->SourcesOf("hit");
    ASSERT_EQ(hit.size(), 2u);
    for (auto* s : hit) {
        EXPECT_EQ(s->Clip->Name(), "hit");
        EXPECT_EQ(s->OutputAudioMixerGroup, group);
        EXPECT_FLOAT_EQ(s->Volume, 0.4f);
        // The sources sit on the bank's own object, not on children, and so share its lifetime.
        EXPECT_EQ(&s->GetGameObject(), &bank->GetGameObject());
    }
    EXPECT_EQ(SoundControl::Instance(), bank);
}

// Without force a free source is used if there is one; otherwise a new one is added. The added one
// takes the clip and group of the descriptor but plays at 1.0, not at the 0.4 of the first two.
TEST_F(SoundControlTest, BusyBankGrowsByOneAtFullVolume) {
    bank->PlaySound("hit", false);
    bank->PlaySound("hit", false);
    EXPECT_EQ(bank->SourcesOf("hit").size(), 2u) << "free sources are used first";
    bank->PlaySound("hit", false);
    auto hit = bank->SourcesOf("hit");
    ASSERT_EQ(hit.size(), 3u);
    EXPECT_TRUE(hit[2]->IsPlaying());
    EXPECT_FLOAT_EQ(hit[2]->Volume, 1.f);
    EXPECT_EQ(hit[2]->OutputAudioMixerGroup, group);
    EXPECT_EQ(hit[2]->Clip, hit[0]->Clip);
}

// With force the bank never grows: three requests still leave two sources.
TEST_F(SoundControlTest, ForcePlayRestartsTheLastSourceAndAddsNone) {
    bank->PlaySound("hit", true);
    bank->PlaySound("hit", true);
    bank->PlaySound("hit", true);
    auto hit = bank->SourcesOf("hit");
    ASSERT_EQ(hit.size(), 2u);
    EXPECT_TRUE(hit[1]->IsPlaying());
    // A position near zero shows that the last request started the source afresh; the small
    // allowance covers real time passing meanwhile.
    EXPECT_LT(hit[1]->Time(), 0.05f);
}

TEST_F(SoundControlTest, UnknownIdDoesNothingAndAnEmptyIdGrowsFromItsDescriptor) {
    bank->PlaySound("nope", false);
    EXPECT_TRUE(bank->SourcesOf("nope").empty());
    // Force needs an existing source, and a descriptor with a count of zero has none. The request
    // without force below does add one, which an unknown id cannot do because it has no clip to
    // take.
    bank->PlaySound("none", true);  // nothing to restart
    EXPECT_TRUE(bank->SourcesOf("none").empty());
    bank->PlaySound("none", false);
    ASSERT_EQ(bank->SourcesOf("none").size(), 1u);
    EXPECT_EQ(bank->SourcesOf("none")[0]->Clip->Name(), "none");
}

TEST(SoundControlLookup, TwoBanksLogTheGuardError) {
    App app;
    SoundControl::ResetInstance();
    app.ActiveScene().Spawn("A").Add<SoundControl>();
    app.ActiveScene().Spawn("B").Add<SoundControl>();
    // Starts after both banks are added, so the error must come from the lookup. The lookup still
    // returns a bank rather than null.
    Log::Capture capture;
    EXPECT_NE(SoundControl::Instance(), nullptr);
    EXPECT_TRUE(capture.Contains("there should never be more than 1 singleton", LogLevel::Error));
    // Forgets the bank before this test's app is destroyed.
    SoundControl::ResetInstance();
}

TEST(SoundControlLookup, BeforeStartPlayingDoesNothing) {
    App app;
    // No step follows, so Start has not run. Playing then does nothing at all, not even adding a
    // source as a busy bank would.
    auto& bank = app.ActiveScene().Spawn("A").Add<SoundControl>();
    bank.Sounds = {{"hit", Tone("hit", 1.0), nullptr, 1, 1.f}};
    bank.PlaySound("hit", false);
    EXPECT_TRUE(bank.SourcesOf("hit").empty());
}

// ---- control sounds -----------------------------------------------------------------------

TEST(ButtonAudioTest, PlaysItsClipsEvenWithEffectsOff) {
    App app;
    PlayerPrefs::Use(PreferenceStore::OpenInMemory());
    // Turns off the switch that the sound manager reads for effects. Button sounds go straight to
    // their own source and do not ask it.
    PlayerPrefs::SetInt("sound", 0);
    auto& go = app.ActiveScene().Spawn("Button");
    auto& source = go.Add<AudioSource>();
    auto& button = go.Add<ButtonAudio>();
    button.ButtonClickSound = Tone("click", 1.0);
    button.ButtonEnterSound = Tone("enter", 1.0);
    app.Step(0.02f);
    button.OnPointerExit();  // no clip: stays silent
    EXPECT_FALSE(source.IsPlaying());
    button.OnPointerEnter();
    EXPECT_EQ(source.Clip->Name(), "enter");
    button.OnPointerClick();
    EXPECT_EQ(source.Clip->Name(), "click");
    EXPECT_TRUE(source.IsPlaying());
    // The clip staying "click" shows that the handler gives up before touching a disabled source.
    source.SetEnabled(false);
    button.OnPointerEnter();
    EXPECT_EQ(source.Clip->Name(), "click") << "a disabled source is left alone";
    PlayerPrefs::Use(nullptr);
}

TEST(ButtonAudioTest, WithoutASourceSaysSoAndStaysSilent) {
    App app;
    Log::Capture capture;
    auto& button = app.ActiveScene().Spawn("Button").Add<ButtonAudio>();
    button.ButtonClickSound = Tone("click", 1.0);
    app.Step(0.02f);
    EXPECT_TRUE(capture.Contains("No AudioSource on ButtonAudio"));
    // Must return without using the source that was not found.
    button.OnPointerClick();
}

// ---- master volume slider -----------------------------------------------------------------

class VolumeSlider : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::Use(PreferenceStore::OpenInMemory());
        // Drops hooks installed elsewhere, so the volume comes from the built-in settings.
        VolumeSettings::UseBuiltIn();
        AudioMixer::Default().SetFloat("MasterVolume", 0.f);
    }
    void TearDown() override {
        AudioMixer::Default().SetFloat("MasterVolume", 0.f);
        PlayerPrefs::Use(nullptr);
    }
    // Builds a slider object whose getter and setter work on the field below, then steps once so
    // that Start writes the stored volume into it. A second call adds another object and moves
    // source to that one.
    OptionSoundAdjust& Make() {
        auto& go = app.ActiveScene().Spawn("Slider");
        source = &go.Add<AudioSource>();
        source->Clip = Tone("sample", 1.0);
        auto& adjust = go.Add<OptionSoundAdjust>();
        adjust.SoundSlider = {[this] { return slider; }, [this](float v) { slider = v; }};
        app.Step(0.02f);
        return adjust;
    }
    App app;
    AudioSource* source = nullptr;
    // Far from the volumes that the tests expect, so a Start that writes nothing is noticed.
    float slider = 123.f;
};

TEST_F(VolumeSlider, StartShowsTheSavedVolumeOrFullVolumeWhenNoneIsSaved) {
    Make();
    EXPECT_FLOAT_EQ(slider, 0.f) << "0 dB: full volume";
    PlayerPrefs::SetFloat("AudioVolume", -12.f);
    Make();
    EXPECT_FLOAT_EQ(slider, -12.f);
}

TEST_F(VolumeSlider, MovingSetsTheMixerPlaysASampleAndSavesOnlyOnLeaving) {
    auto& adjust = Make();
    slider = -20.f;
    adjust.SoundSliderOnUpdateHandler();
    float db = 0.f;
    ASSERT_TRUE(AudioMixer::Default().GetFloat("MasterVolume", db));
    EXPECT_NEAR(db, -20.f, 1e-3);
    // The mixer is set in decibels but holds a linear factor: -20 dB is 10 to the power of -20/20,
    // or 0.1.
    EXPECT_NEAR(AudioMixer::Default().Master().Volume, 0.1f, 1e-4);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(VolumeSettings::GetVolume(), -20.f);
    // Moving the slider changes the volume held in memory but not the store; deactivating the
    // object below is what saves it.
    EXPECT_FALSE(PlayerPrefs::HasKey("AudioVolume"));
    adjust.GetGameObject().SetActive(false);
    EXPECT_NEAR(PlayerPrefs::GetFloat("AudioVolume", 5.f), -20.f, 1e-3);
}

TEST_F(VolumeSlider, InstalledHooksTakeOverTheStoredVolume) {
    float held = -3.f;
    bool persisted = false;
    // Two getters and a setter that is also told whether to persist. They refer to locals of this
    // test, so the built-in ones must be back before it ends.
    VolumeSettings::Install({[&] { return held; }, [&] { return held; }, [&](float v, bool p) { held = v, persisted = p; }});
    auto& adjust = Make();
    EXPECT_FLOAT_EQ(slider, -3.f);
    slider = -9.f;
    adjust.SoundSliderOnUpdateHandler();
    EXPECT_FLOAT_EQ(held, -9.f);
    // Moving passes false: the new value applies but is not to be saved yet.
    EXPECT_FALSE(persisted);
    VolumeSettings::UseBuiltIn();
}

// ---- the game's own clips -----------------------------------------------------------------

class GameClip : public ::testing::TestWithParam<std::string> {};

// Every effect the shortcuts name exists, is short, audible and never hits full scale.
TEST_P(GameClip, ExistsWithSaneLengthAndNoClipping) {
    auto clip = GameSounds::Clip(GetParam());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), GetParam());
    const bool music = GetParam() == SoundUtils::MUSIC;
    if (music) {
        EXPECT_GE(clip->Length(), 30.f);
    } else {
        EXPECT_TRUE(clip->Length() > 0.05f && clip->Length() < 3.f) << clip->Length();
    }
    int peak = 0;
    // Summed as a double because squares of 16-bit samples soon overflow an int: 32000 squared is
    // over a billion, so three of them are too many.
    double energy = 0;
    for (int16_t s : clip->Samples()) {
        peak = std::max(peak, std::abs(int(s)));
        energy += double(s) * s;
    }
    const double rms = std::sqrt(energy / clip->Samples().size());
    // Full scale is 32767, so this leaves a little headroom.
    EXPECT_LT(peak, 32000) << "too close to clipping";
    EXPECT_GT(peak, 8000) << "too quiet";
    EXPECT_GT(rms, 300.0);
    if (music) {
        // Seamless loop: the last frame runs smoothly into the first.
        const auto& s = clip->Samples();
        // Samples alternate between two channels, so size - 2 is the first channel of the last
        // frame and is compared with the same channel of the first. A large jump would click at
        // each repeat.
        EXPECT_LT(std::abs(int(s[s.size() - 2]) - int(s[0])), 3000);
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, GameClip,
                         ::testing::Values("button", "eat", "move_pill", "game_over", "win", "wood", "explosion",
                                           "yeah", "combo_2", "combo_5", "music_no"),
                         [](const auto& i) { return i.param; });

TEST(GameClips, ListsMatchTheClipsAndUnknownNamesGiveNothing) {
    EXPECT_EQ(GameSounds::EffectNames().size(), GameSounds::Effects().size());
    EXPECT_EQ(GameSounds::Musics().front()->Name(), "music_no");
    EXPECT_EQ(GameSounds::Clip("no_such_clip"), nullptr);
    // Compares pointers: asking twice yields the same clip object, not an equal copy.
    EXPECT_EQ(GameSounds::Clip("eat"), GameSounds::Clip("eat")) << "made once";
}
