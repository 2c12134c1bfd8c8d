/*
 * Checks the audio engine from sample data up to playback: clip formats, mixer gains, synthesized
 * buffers, and sources both on SDL's dummy driver and with no device open. The default mixer, the
 * open device and SDL_AUDIODRIVER are shared by the whole process, so tests that change them put
 * them back or close them. The playback tests run on real time, with clip lengths chosen so that a
 * slow machine does not change the result.
 */
#include "engine/audio/Audio.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <thread>

using namespace Engine;

namespace {

// The buffer sets the clip's length and the note fills its first 80%, so a test can take `seconds`
// as the playing time.
AudioClipPtr Tone(const char* name, double seconds) {
    Synth::Buffer b(seconds);
    b.AddNote(0, seconds * 0.8, {.Hz = 440, .Gain = 0.5f});
    return b.ToClip(name);
}

}  // namespace

struct PcmCase {
    const char* name;
    size_t samples;
    int channels, rate;
    bool valid;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const PcmCase& c, std::ostream* os) { *os << c.name; }
class ClipFormat : public ::testing::TestWithParam<PcmCase> {};

TEST_P(ClipFormat, AcceptsOnlyWholeFramesOfASaneFormat) {
    const auto& c = GetParam();
    auto clip = AudioClip::FromPcm("c", std::vector<int16_t>(c.samples, 0), c.channels, c.rate);
    EXPECT_EQ(static_cast<bool>(clip), c.valid);
    if (clip) {
        // Samples count every channel, so they are divided into frames first: 44100 stereo samples
        // are 22050 frames, which at 44100 Hz last 0.5 s.
        EXPECT_FLOAT_EQ(clip->Length(), float(c.samples / c.channels) / c.rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Audio, ClipFormat,
                         ::testing::Values(PcmCase{"mono_second", 22050, 1, 22050, true},
                                           PcmCase{"stereo_half_second", 44100, 2, 44100, true},
                                           PcmCase{"empty", 0, 1, 44100, false},
                                           PcmCase{"half_a_stereo_frame", 3, 2, 44100, false},
                                           PcmCase{"three_channels", 300, 3, 44100, false},
                                           PcmCase{"rate_zero", 100, 1, 0, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(AudioClip, FloatSamplesAreClampedNotWrapped) {
    // NaN needs handling of its own, because it compares false with both limits and would slip
    // through a plain clamp. The scale is symmetric, so the lowest sample is -32767 and not
    // -32768; 0.5 lands at 16383.5, hence the tolerance of 1.
    auto clip = AudioClip::FromFloat("f", {2.f, -3.f, 0.5f, NAN}, 1, 8000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples()[0], 32767);
    EXPECT_EQ(clip->Samples()[1], -32767);
    EXPECT_NEAR(clip->Samples()[2], 16384, 1);
    EXPECT_EQ(clip->Samples()[3], 0);
}

struct DbCase {
    const char* name;
    float db, gain;
};
void PrintTo(const DbCase& c, std::ostream* os) { *os << c.name; }
class MixerDecibels : public ::testing::TestWithParam<DbCase> {};

TEST_P(MixerDecibels, ConvertsToGain) {
    EXPECT_NEAR(AudioMixer::DecibelsToGain(GetParam().db), GetParam().gain, 1e-3);
}

// Gain is 10^(dB/20), so -20 dB gives 0.1 and -6.0206 dB gives 0.5. By that formula 12 dB would be
// about 3.98, but a boost is held to 1.
INSTANTIATE_TEST_SUITE_P(Audio, MixerDecibels,
                         ::testing::Values(DbCase{"full", 0.f, 1.f}, DbCase{"half", -6.0206f, 0.5f},
                                           DbCase{"tenth", -20.f, 0.1f}, DbCase{"silent", -80.f, 0.f},
                                           DbCase{"below_silent", -200.f, 0.f}, DbCase{"boost_held", 12.f, 1.f}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(AudioMixer, ExposedParametersDriveGroupsAndMultiplyDownTheChain) {
    AudioMixer mixer("test");
    auto& music = mixer.AddGroup("Music");
    auto& quiet = mixer.AddGroup("Quiet", &music);
    mixer.ExposeVolume("MasterVolume", mixer.Master());
    mixer.ExposeVolume("MusicVolume", music);
    EXPECT_TRUE(mixer.SetFloat("MasterVolume", -6.0206f));
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -20.f));
    quiet.Volume = 0.5f;
    // Own volume 0.5, times the parent's 0.1 from -20 dB, times the master's 0.5 from -6.0206 dB,
    // makes 0.025.
    EXPECT_NEAR(quiet.EffectiveVolume(), 0.5f * 0.1f * 0.5f, 1e-4);
    float db = 1.f;
    EXPECT_TRUE(mixer.GetFloat("MusicVolume", db));
    EXPECT_NEAR(db, -20.f, 1e-3);
    EXPECT_FALSE(mixer.SetFloat("NoSuch", 0.f));
    EXPECT_FALSE(mixer.GetFloat("NoSuch", db));
    EXPECT_EQ(mixer.FindGroup("Quiet"), &quiet);
}

TEST(AudioMixer, DefaultMixerExposesTheMasterVolume) {
    auto& mixer = AudioMixer::Default();
    ASSERT_NE(mixer.FindGroup("Music"), nullptr);
    ASSERT_NE(mixer.FindGroup("Effects"), nullptr);
    Audio::SetMasterVolume(-6.0206f);
    EXPECT_NEAR(mixer.FindGroup("Effects")->EffectiveVolume(), 0.5f, 1e-3);
    EXPECT_NEAR(Audio::MasterVolume(), -6.0206f, 1e-3);
    // The default mixer outlives this test, so it goes back to 0 dB; otherwise later volume checks
    // would come out halved.
    Audio::SetMasterVolume(0.f);
}

TEST(Synth, LoopBufferWrapsTailsToTheStart) {
    Synth::Buffer loop(1.0, 8000, true), once(1.0, 8000, false);
    const Synth::Voice v{.Hz = 200, .Gain = 0.5f, .Env = {0.001f, 0.f, 1.f, 0.f}};
    // The note starts at 0.9 s and lasts 0.3 s in a 1 s buffer, so 0.2 s runs past the end. The
    // looping buffer adds that tail at its start, where the sums below look; the other one drops
    // it and stays at exact silence there.
    loop.AddNote(0.9, 0.3, v);
    once.AddNote(0.9, 0.3, v);
    auto l = loop.ToClip("l"), o = once.ToClip("o");
    double headLoop = 0, headOnce = 0;
    for (int i = 0; i < 800; ++i) headLoop += std::abs(l->Samples()[i * 2]), headOnce += std::abs(o->Samples()[i * 2]);
    EXPECT_GT(headLoop, 1000.0);
    EXPECT_EQ(headOnce, 0.0);
}

TEST(Synth, NormalizeSetsThePeak) {
    Synth::Buffer b(0.2);
    // A gain of 3 takes the wave above the target, so Normalize has to scale it down.
    b.AddNote(0, 0.1, {.Shape = Synth::Wave::Square, .Hz = 300, .Gain = 3.f});
    b.Normalize(0.5f);
    EXPECT_NEAR(b.Peak(), 0.5f, 1e-4);
}

// With the dummy driver, SDL_mixer really plays: sources take channels and finish in time.
class AudioDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL reads the variable when audio is opened, so it must be set before Open.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        opened = Audio::Open();
    }
    // The AudioSilent tests need the device closed again and assert it.
    static void TearDownTestSuite() { Audio::Close(); }
    void SetUp() override {
        if (!opened) GTEST_SKIP() << "no audio device, not even the dummy one";
    }
    // The source belongs to the scene of this test's `app`, so the reference is good until the
    // fixture goes away. The device, in contrast, stays open for the whole suite.
    AudioSource& Source(AudioClipPtr clip, bool loop = false) {
        auto& go = app.ActiveScene().Spawn("src");
        auto& s = go.Add<AudioSource>();
        s.Clip = std::move(clip);
        s.Loop = loop;
        return s;
    }
    static inline bool opened = false;
    App app;
};

TEST_F(AudioDevice, ShortClipEndsLoopingClipDoesNot) {
    auto& once = Source(Tone("short", 0.05));
    auto& looping = Source(Tone("loop", 0.05), true);
    const auto started = std::chrono::steady_clock::now();
    // The start time is taken before Play, so the 250 ms wait below covers about five lengths of
    // the 0.05 s loop.
    once.Play();
    looping.Play();
    EXPECT_TRUE(once.IsPlaying());
    EXPECT_TRUE(looping.IsPlaying());
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !once.IsPlaying(); })) << "the short clip never ended";
    // The loop has to outlive several of its lengths, however soon the short one ended.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(250));
    EXPECT_TRUE(looping.IsPlaying());
    looping.Stop();
    EXPECT_FALSE(looping.IsPlaying());
}

TEST_F(AudioDevice, MoreSourcesThanChannelsAllPlay) {
    // Two seconds leave time to start and count all 48 sources before the first one ends.
    auto clip = Tone("busy", 2.0);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 48; ++i) sources.push_back(&Source(clip));
    for (auto* s : sources) s->Play();
    int playing = 0;
    for (auto* s : sources) playing += s->IsPlaying();
    EXPECT_EQ(playing, 48);
    for (auto* s : sources) s->Stop();
}

TEST_F(AudioDevice, DeactivatingTheObjectStopsTheSourceAndAnInactiveOneWillNotStart) {
    auto& s = Source(Tone("t", 1.0));
    s.Play();
    ASSERT_TRUE(s.IsPlaying());
    s.GetGameObject().SetActive(false);
    EXPECT_FALSE(s.IsPlaying());
    // Play on an inactive object is ignored, not held back until it is active again.
    s.Play();
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioDevice, RestartingTakesANewChannelAndTheOldOneIsNotMistakenForIt) {
    auto clip = Tone("t", 1.0);
    auto& a = Source(clip);
    auto& b = Source(clip);
    a.Play();
    a.Stop();
    b.Play();  // may reuse a's channel
    // A source that remembered only its channel number would take b's sound for its own here.
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_TRUE(b.IsPlaying());
    b.Stop();
}

TEST(AudioSilent, WithoutADeviceSourcesKeepTime) {
    ASSERT_FALSE(Audio::IsOpen());
    App app;
    auto& s = app.ActiveScene().Spawn("s").Add<AudioSource>();
    s.Clip = Tone("t", 0.05);
    const auto started = std::chrono::steady_clock::now();
    s.Play();
    EXPECT_TRUE(s.IsPlaying());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !s.IsPlaying(); })) << "the clip never ended";
    // The clock was read before Play, so the measured time cannot be shorter than the clip unless
    // it really ended early.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50)) << "ended before its length";
    EXPECT_FLOAT_EQ(s.Time(), 0.f);
}

TEST(AudioSilent, VolumeFollowsSourceGroupAndMaster) {
    App app;
    auto& s = app.ActiveScene().Spawn("s").Add<AudioSource>();
    s.OutputAudioMixerGroup = AudioMixer::Default().FindGroup("Music");
    s.Volume = 0.5f;
    AudioMixer::Default().SetFloat("MusicVolume", -6.0206f);
    Audio::SetMasterVolume(-6.0206f);
    // Source, Music group and master each give 0.5, and 0.5 * 0.5 * 0.5 is 0.125. With the source
    // held to 1 below, the other two leave 0.25.
    EXPECT_NEAR(s.EffectiveVolume(), 0.125f, 1e-3);
    s.Volume = 7.f;  // held to full
    EXPECT_NEAR(s.EffectiveVolume(), 0.25f, 1e-3);
    AudioMixer::Default().SetFloat("MusicVolume", 0.f);
    Audio::SetMasterVolume(0.f);
}

TEST(AudioFallback, ADeviceIsLikelyOnlyWithAPcmNodeOrASoundServer) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folders.
    const auto dir = std::filesystem::temp_directory_path() / ("capsa-snd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "dev");
    std::filesystem::create_directories(dir / "run");
    const std::string dev = (dir / "dev").string(), run = (dir / "run").string();
    std::ofstream(dir / "dev" / "controlC0").put('x');  // a control node alone plays nothing
    EXPECT_FALSE(Audio::DeviceLikely(dev, nullptr, run.c_str()));
    EXPECT_FALSE(Audio::DeviceLikely(dev, "", nullptr));
    EXPECT_FALSE(Audio::DeviceLikely((dir / "missing").string(), nullptr, nullptr));
    EXPECT_TRUE(Audio::DeviceLikely(dev, "tcp:somewhere", nullptr));
    std::filesystem::create_directories(dir / "run" / "pulse");
    // An ordinary file takes the place of the sound server's socket, so its presence is enough and
    // no connection is tried.
    std::ofstream(dir / "run" / "pulse" / "native").put('x');
    EXPECT_TRUE(Audio::DeviceLikely(dev, nullptr, run.c_str()));
    // With the server's entry gone, only the PCM node can make the last check true.
    std::filesystem::remove_all(dir / "run");
    std::ofstream(dir / "dev" / "pcmC0D0p").put('x');
    EXPECT_TRUE(Audio::DeviceLikely(dev, nullptr, nullptr));
    std::filesystem::remove_all(dir);
}

// A driver that cannot open falls back to silence that keeps time, with one warning line.
TEST(AudioFallback, AFailingDriverFallsBackToTheDummyOneWithOneLine) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The capture has to exist before Open, or the warning would be logged unseen.
    Log::Capture log;
    const bool opened = Audio::Open();
    // Put back before the assertion, which leaves the test on failure and would otherwise pass the
    // bad driver name on to later tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Audio::DriverName(), "dummy");
    size_t warnings = 0;
    // Each matching line adds 1, so a warning repeated for every attempt fails as surely as a
    // missing one.
    for (const auto& line : log.Lines()) warnings += line.Text.find("No sound") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    Audio::Close();
    EXPECT_FALSE(Audio::IsOpen());
}
