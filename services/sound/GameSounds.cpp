/*
 * Synthesises the game's sounds in code instead of loading them. Each recipe function layers notes
 * and noise in a Buffer, normalises it and turns it into a clip; two tables pair the recipes with
 * names. GameSounds::Clip looks a name up in a shared cache, renders it on the first request and
 * returns the cached clip afterwards. The name lists and the bulk getters are built from the same
 * tables, so a new row reaches them all.
 */
#include "services/sound/GameSounds.h"

#include "engine/audio/Synth.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Tavri {
namespace {

using namespace Engine::Synth;

// Common level for the effects. MovePill goes below it, at 0.64, and Explosion above it, at 0.9.
constexpr float EffectPeak = 0.8f;

// A sustain of zero lets the note die away during its decay, however long it is held.
Envelope Pluck(float decay, float release = 0.05f) { return {0.002f, decay, 0.f, release}; }

Engine::AudioClipPtr Button() {
    Buffer b(0.12);
    b.AddNote(0, 0.012, {.Shape = Wave::Sine, .Hz = 1900, .EndHz = 1100, .Gain = 0.6f, .Env = {0.001f, 0.02f, 0.3f, 0.04f}});
    // 950 Hz is half of the sine's starting 1900 Hz, so this layer sits an octave below the start
    // of the click.
    b.AddNote(0, 0.01, {.Shape = Wave::Triangle, .Hz = 950, .Gain = 0.35f, .Env = Pluck(0.03f)});
    b.AddNoise(0, 0.004, 0.25f, {0.0005f, 0.004f, 0.f, 0.01f}, 6000, 3000);
    b.Normalize(EffectPeak);
    return b.ToClip("button");
}

Engine::AudioClipPtr MovePill() {
    Buffer b(0.09);
    b.AddNote(0, 0.015, {.Shape = Wave::Triangle, .Hz = 560, .EndHz = 470, .Gain = 0.6f, .Env = {0.001f, 0.03f, 0.2f, 0.04f}});
    b.AddNoise(0, 0.006, 0.2f, {0.0005f, 0.006f, 0.f, 0.015f}, 3500, 1500);
    b.Normalize(EffectPeak * 0.8f);
    return b.ToClip("move_pill");
}

Engine::AudioClipPtr Eat() {
    Buffer b(0.45);
    // Rows are start time, start pitch and end pitch. Each pop sweeps up by more than an octave
    // and begins higher than the one before.
    const double pops[][3] = {{0.0, 420, 950}, {0.07, 620, 1350}, {0.14, 820, 1750}};
    for (auto& p : pops)
        b.AddNote(p[0], 0.035, {.Shape = Wave::Sine, .Hz = p[1], .EndHz = p[2], .Gain = 0.55f, .Env = {0.002f, 0.03f, 0.5f, 0.06f}});
    // Two chimes a major third apart follow the pops. The later one ends at about 0.24 + 0.05 +
    // 0.12 = 0.41 s, inside the 0.45 s buffer; longer tails need a longer buffer.
    b.AddNote(0.2, 0.05, {.Shape = Wave::Triangle, .Hz = NoteHz(96), .Gain = 0.2f, .Env = Pluck(0.12f, 0.15f)});
    b.AddNote(0.24, 0.05, {.Shape = Wave::Triangle, .Hz = NoteHz(100), .Gain = 0.15f, .Env = Pluck(0.12f, 0.12f)});
    b.Normalize(EffectPeak);
    return b.ToClip("eat");
}

// A cascade's call-out: a bright arpeggio that climbs higher with every step of the chain.
template <int Chain>
Engine::AudioClipPtr Combo() {
    Buffer b(0.5);
    // Each step of the chain raises the root by two semitones: Combo<2> starts at note 72,
    // Combo<5> at 78. Chain is a template parameter because Recipe::Make takes no arguments.
    const int root = 72 + 2 * (Chain - 2);
    // Semitones above the root: a major triad and its octave. The closing note at root + 19 is a
    // fifth above that octave.
    const int steps[] = {0, 4, 7, 12};
    for (int i = 0; i < 4; ++i)
        b.AddNote(0.05 * i, 0.05, {.Shape = Wave::Triangle, .Hz = NoteHz(root + steps[i]), .EndHz = NoteHz(root + steps[i]) * 1.02, .Gain = 0.45f, .Env = Pluck(0.1f, 0.12f)});
    b.AddNote(0.2, 0.12, {.Shape = Wave::Sine, .Hz = NoteHz(root + 19), .Gain = 0.25f, .Env = {0.005f, 0.1f, 0.4f, 0.15f}});
    b.Normalize(EffectPeak);
    return b.ToClip("combo_" + std::to_string(Chain));
}

Engine::AudioClipPtr Wood() {
    Buffer b(0.3);
    // Two knocks 85 ms apart, the second higher and softer. Every layer scales with g, so the
    // balance within a knock stays the same.
    for (auto [t, hz, g] : {std::tuple{0.0, 190.0, 0.7f}, std::tuple{0.085, 235.0, 0.45f}}) {
        b.AddNote(t, 0.006, {.Shape = Wave::Sine, .Hz = hz * 1.02, .EndHz = hz, .Gain = g, .Env = {0.001f, 0.05f, 0.f, 0.12f}});
        // 2.76 is not a whole multiple of the base pitch, which makes the knock sound like a
        // struck bar and not a tuned note.
        b.AddNote(t, 0.004, {.Shape = Wave::Triangle, .Hz = hz * 2.76, .Gain = g * 0.35f, .Env = {0.001f, 0.025f, 0.f, 0.03f}});
        b.AddNoise(t, 0.004, g * 0.4f, {0.0005f, 0.01f, 0.f, 0.02f}, 1800, 700);
    }
    b.Normalize(EffectPeak);
    return b.ToClip("wood");
}

Engine::AudioClipPtr Explosion() {
    Buffer b(1.2);
    b.AddNoise(0, 0.08, 0.9f, {0.002f, 0.15f, 0.5f, 0.9f}, 5000, 120);
    b.AddNote(0, 0.05, {.Shape = Wave::Sine, .Hz = 95, .EndHz = 32, .Gain = 0.9f, .Env = {0.002f, 0.1f, 0.6f, 0.55f}});
    // Crackles over the rumble. The last argument grows with the time, from -0.44 at 0.12 s to
    // 0.61 at 0.47 s; a crackle later than 0.6 s would push it past 1.
    for (double t : {0.12, 0.21, 0.33, 0.47})
        b.AddNoise(t, 0.01, 0.3f, {0.001f, 0.02f, 0.f, 0.04f}, 7000, 2500, static_cast<float>(t * 3 - 0.8));
    b.Normalize(EffectPeak + 0.1f);
    return b.ToClip("explosion");
}

Engine::AudioClipPtr GameOver() {
    Buffer b(2.3);
    // Three notes falling by semitones, each doubled an octave lower. At 0.36 s apart they lead
    // straight into the long note at 3 * 0.36 = 1.08 s.
    const int notes[] = {67, 66, 65};
    for (int i = 0; i < 3; ++i) {
        b.AddNote(i * 0.36, 0.26, {.Shape = Wave::Square, .Hz = NoteHz(notes[i]), .Gain = 0.35f, .Env = {0.01f, 0.1f, 0.7f, 0.08f}, .Duty = 0.4f, .Brightness = 0.25f});
        b.AddNote(i * 0.36, 0.26, {.Shape = Wave::Triangle, .Hz = NoteHz(notes[i] - 12), .Gain = 0.35f, .Env = {0.01f, 0.1f, 0.7f, 0.08f}});
    }
    // The last note slides down six semitones, 64 to 58; the layer below it slides from 52 to 46,
    // keeping the octave.
    b.AddNote(1.08, 0.7, {.Shape = Wave::Square, .Hz = NoteHz(64), .EndHz = NoteHz(58), .Gain = 0.35f, .Env = {0.01f, 0.2f, 0.7f, 0.45f}, .VibratoHz = 5.5f, .VibratoDepth = 0.35f, .Duty = 0.4f, .Brightness = 0.25f});
    b.AddNote(1.08, 0.7, {.Shape = Wave::Triangle, .Hz = NoteHz(52), .EndHz = NoteHz(46), .Gain = 0.4f, .Env = {0.01f, 0.2f, 0.7f, 0.45f}});
    // The echo comes before Normalize so that the repeats count towards the peak. Its 0.18 s is
    // half the spacing of the notes.
    b.Echo(0.18, 0.3f, 0.25f);
    b.Normalize(EffectPeak);
    return b.ToClip("game_over");
}

Engine::AudioClipPtr Win() {
    Buffer b(1.7);
    // The run climbs the C major triad in steps of 0.12 s, so the full chord at 0.36 s lands where
    // a fourth note would.
    const int run[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i)
        b.AddNote(i * 0.12, 0.09, {.Shape = Wave::Square, .Hz = NoteHz(run[i]), .Gain = 0.3f, .Env = {0.004f, 0.05f, 0.7f, 0.05f}, .Duty = 0.3f, .Brightness = 0.35f});
    for (int n : {72, 76, 79, 84})
        b.AddNote(0.36, 0.55, {.Shape = Wave::Saw, .Hz = NoteHz(n), .Gain = 0.16f, .Env = {0.01f, 0.25f, 0.6f, 0.35f}, .VibratoHz = 5.f, .VibratoDepth = 0.08f, .Brightness = 0.2f});
    b.AddNote(0.36, 0.55, {.Shape = Wave::Square, .Hz = NoteHz(84), .Gain = 0.25f, .Env = {0.005f, 0.2f, 0.6f, 0.35f}, .Duty = 0.3f, .Brightness = 0.35f});
    b.AddNote(0.36, 0.55, {.Shape = Wave::Triangle, .Hz = NoteHz(48), .Gain = 0.45f, .Env = {0.005f, 0.3f, 0.5f, 0.3f}});
    // Sparkles over the fading chord: notes 96, 100, 104 and 96 again, on alternating sides.
    for (int i = 0; i < 4; ++i)
        b.AddNote(0.95 + i * 0.05, 0.03, {.Shape = Wave::Triangle, .Hz = NoteHz(96 + (i % 3) * 4), .Gain = 0.12f, .Env = Pluck(0.1f, 0.2f), .Pan = i % 2 ? 0.6f : -0.6f});
    b.Echo(0.15, 0.25f, 0.3f);
    b.Normalize(EffectPeak);
    return b.ToClip("win");
}

Engine::AudioClipPtr Yeah() {
    Buffer b(0.8);
    // "ye-ah!": an "e" gliding into "a" over a rising then falling pitch.
    b.AddVowel(0, 0.42, 210, 280, 420, 2100, 780, 1250, 0.8f, {0.02f, 0.1f, 0.85f, 0.2f});
    // A quieter second voice enters 20 ms later at 315 against 210, a fifth higher.
    b.AddVowel(0.02, 0.4, 315, 405, 440, 2200, 820, 1300, 0.35f, {0.03f, 0.1f, 0.8f, 0.2f});
    b.AddNoise(0, 0.45, 0.12f, {0.05f, 0.1f, 0.6f, 0.2f}, 2500, 1500);
    // Three chimes at notes 91, 96 and 101, moving across the stereo field from -0.5 through 0 to
    // 0.5.
    for (int i = 0; i < 3; ++i)
        b.AddNote(0.3 + i * 0.07, 0.03, {.Shape = Wave::Triangle, .Hz = NoteHz(91 + i * 5), .Gain = 0.15f, .Env = Pluck(0.1f, 0.2f), .Pan = (i - 1) * 0.5f});
    b.Normalize(EffectPeak);
    return b.ToClip("yeah");
}

// The menu and game music: 16 bars at 120 beats a minute, C major, looping seamlessly.
Engine::AudioClipPtr MusicNo() {
    // Times are in seconds: a beat is 0.5, a bar 2, the whole piece 32.
    constexpr double Beat = 0.5, Bar = 4 * Beat;
    constexpr int Bars = 16;
    // The melody has its own buffer so that it can be echoed alone; both share length and rate so
    // that they line up when mixed.
    Buffer mix(Bars * Bar, 44100, true), lead(Bars * Bar, 44100, true);
    struct Chord {
        int Root;            // bass note
        int Tones[3];        // triad around middle C
    };
    // Roots stay between notes 33 and 43 for the bass line, while the triads are voiced closely so
    // that chord changes move the pad little.
    const Chord C{36, {60, 64, 67}}, Am{33, {57, 60, 64}}, F{41, {53, 57, 60}}, G{43, {55, 59, 62}},
        Em{40, {52, 55, 59}}, Dm{38, {50, 53, 57}};
    // One chord per bar. If Bars grows, this list must grow too: missing entries would be
    // zero-filled and play as note 0.
    const Chord chords[Bars] = {C, Am, F, G, C, Am, F, G, F, G, Em, Am, Dm, G, C, G};

    for (int bar = 0; bar < Bars; ++bar) {
        const double t0 = bar * Bar;
        // Pad notes are held for 1.9 s and released over 0.4 s, so each chord fades under the
        // start of the next.
        const Chord& ch = chords[bar];
        // Warm pad.
        for (int n : ch.Tones)
            mix.AddNote(t0, Bar - 0.1, {.Shape = Wave::Saw, .Hz = NoteHz(n), .Gain = 0.05f, .Env = {0.25f, 0.3f, 0.8f, 0.4f}, .Pan = (n % 3 - 1) * 0.4f, .Brightness = 0.06f});
        // Bass: root, octave hop, root, fifth.
        const double bassPattern[][3] = {{0, 0, 0.8}, {1.5, 12, 0.35}, {2, 0, 0.8}, {3, 7, 0.7}};
        // Rows are beat, semitones above the root and length in beats. In a C bar {1.5, 12, 0.35}
        // plays note 48 at 0.75 s for 0.175 s.
        for (auto& p : bassPattern)
            mix.AddNote(t0 + p[0] * Beat, p[2] * Beat, {.Shape = Wave::Triangle, .Hz = NoteHz(ch.Root + static_cast<int>(p[1])), .Gain = 0.32f, .Env = {0.005f, 0.15f, 0.6f, 0.08f}});
        // Plucked arpeggio in eighths.
        const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
        // The order runs up and down the triad twice a bar, an octave above the pad: a C bar gives
        // 72, 76, 79, 76 and repeats.
        for (int e = 0; e < 8; ++e) {
            const int n = ch.Tones[order[e]] + 12 + (e == 4 ? 0 : 0);
            mix.AddNote(t0 + e * Beat / 2, 0.05, {.Shape = Wave::Triangle, .Hz = NoteHz(n), .Gain = 0.1f, .Env = Pluck(0.18f, 0.1f), .Pan = e % 2 ? 0.45f : -0.45f});
        }
        // Drums: kick on 1 and 3, snare on 2 and 4, soft hats on eighths.
        for (int k : {0, 2}) mix.AddNote(t0 + k * Beat, 0.02, {.Shape = Wave::Sine, .Hz = 130, .EndHz = 42, .Gain = 0.38f, .Env = {0.001f, 0.08f, 0.3f, 0.12f}});
        // Every fourth bar gets an extra kick half a beat before the next bar, leading into the
        // next phrase.
        if (bar % 4 == 3) mix.AddNote(t0 + 3.5 * Beat, 0.02, {.Shape = Wave::Sine, .Hz = 130, .EndHz = 42, .Gain = 0.35f, .Env = {0.001f, 0.08f, 0.3f, 0.1f}});
        // Beats count from zero here, so 1 and 3 are the second and fourth. Noise gives the
        // rattle, the short falling tone the body.
        for (int s : {1, 3}) {
            mix.AddNoise(t0 + s * Beat, 0.02, 0.16f, {0.001f, 0.05f, 0.2f, 0.1f}, 6000, 2500);
            mix.AddNote(t0 + s * Beat, 0.01, {.Shape = Wave::Triangle, .Hz = 210, .EndHz = 170, .Gain = 0.12f, .Env = Pluck(0.06f)});
        }
        for (int h = 0; h < 8; ++h)
            mix.AddNoise(t0 + h * Beat / 2, 0.005, h % 2 ? 0.05f : 0.035f, {0.0005f, 0.02f, 0.f, 0.03f}, 12000, 9000, 0.3f);
    }

    // Lead melody: (bar, beat, note, beats).
    struct N {
        int Bar;
        double At;
        int Note;
        double Len;
    };
    // Bars and beats count from zero. The last bar stops after three beats, leaving a rest before
    // the loop begins again.
    const N melody[] = {
        {0, 0, 64, 1}, {0, 1, 67, 1}, {0, 2, 72, 1.5}, {0, 3.5, 71, 0.5},
        {1, 0, 69, 1.5}, {1, 1.5, 67, 0.5}, {1, 2, 64, 2},
        {2, 0, 65, 1}, {2, 1, 69, 1}, {2, 2, 72, 1}, {2, 3, 69, 1},
        {3, 0, 67, 1.5}, {3, 1.5, 65, 0.5}, {3, 2, 62, 2},
        {4, 0, 64, 0.5}, {4, 0.5, 67, 0.5}, {4, 1, 72, 1}, {4, 2, 74, 1}, {4, 3, 76, 1},
        {5, 0, 72, 1.5}, {5, 1.5, 71, 0.5}, {5, 2, 69, 2},
        {6, 0, 69, 1}, {6, 1, 72, 1}, {6, 2, 77, 1}, {6, 3, 76, 0.5}, {6, 3.5, 74, 0.5},
        {7, 0, 74, 1}, {7, 1, 71, 1}, {7, 2, 67, 2},
        {8, 0, 69, 1.5}, {8, 1.5, 72, 0.5}, {8, 2, 69, 1}, {8, 3, 65, 1},
        {9, 0, 71, 1.5}, {9, 1.5, 74, 0.5}, {9, 2, 71, 1}, {9, 3, 67, 1},
        {10, 0, 67, 1}, {10, 1, 71, 1}, {10, 2, 76, 2},
        {11, 0, 72, 1}, {11, 1, 71, 1}, {11, 2, 69, 2},
        {12, 0, 65, 1}, {12, 1, 69, 1}, {12, 2, 74, 1}, {12, 3, 72, 1},
        {13, 0, 71, 1}, {13, 1, 74, 1}, {13, 2, 67, 2},
        {14, 0, 64, 1}, {14, 1, 67, 1}, {14, 2, 72, 2},
        {15, 0, 74, 0.5}, {15, 0.5, 72, 0.5}, {15, 1, 71, 1}, {15, 2, 67, 1},
    };
    for (const N& n : melody) {
        // Holding only 90% of the written length separates repeated notes: {0, 3.5, 71, 0.5}
        // starts at 1.75 s and is held for 0.225 s.
        const double start = n.Bar * Bar + n.At * Beat, held = n.Len * Beat * 0.9;
        lead.AddNote(start, held, {.Shape = Wave::Square, .Hz = NoteHz(n.Note), .Gain = 0.13f, .Env = {0.01f, 0.12f, 0.65f, 0.12f}, .VibratoHz = 5.f, .VibratoDepth = 0.1f, .Duty = 0.25f, .Brightness = 0.22f});
        lead.AddNote(start, held, {.Shape = Wave::Sine, .Hz = NoteHz(n.Note + 12), .Gain = 0.06f, .Env = {0.01f, 0.12f, 0.5f, 0.12f}});
    }
    // Applied before mixing, so the accompaniment stays dry. The delay is 0.75 s, three eighths,
    // which keeps the repeats on the beat grid.
    lead.Echo(3 * Beat / 2, 0.35f, 0.35f);
    mix.Mix(lead, 1.f);
    mix.Normalize(0.85f);
    return mix.ToClip("music_no");
}

struct Recipe {
    const char* Name;
    Engine::AudioClipPtr (*Make)();
};
// Row order is the order of EffectNames and Effects. Names must be unique, as the lookup stops at
// the first match.
constexpr Recipe Effects_[] = {{"button", Button}, {"eat", Eat},         {"move_pill", MovePill},
                               {"game_over", GameOver}, {"win", Win}, {"wood", Wood},
                               {"explosion", Explosion}, {"yeah", Yeah}, {"combo_2", Combo<2>},
                               {"combo_3", Combo<3>}, {"combo_4", Combo<4>}, {"combo_5", Combo<5>}};
constexpr Recipe Musics_[] = {{"music_no", MusicNo}};

std::mutex cacheLock;
// The transparent comparator lets Clip search with a string_view without building a string.
std::map<std::string, Engine::AudioClipPtr, std::less<>>& Cache() {
    static std::map<std::string, Engine::AudioClipPtr, std::less<>> cache;
    return cache;
}

}  // namespace

const std::vector<std::string>& GameSounds::EffectNames() {
    // Built once, on the first call; the language makes that initialisation safe across threads.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& r : Effects_) n.emplace_back(r.Name);
        return n;
    }();
    return names;
}

const std::vector<std::string>& GameSounds::MusicNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& r : Musics_) n.emplace_back(r.Name);
        return n;
    }();
    return names;
}

Engine::AudioClipPtr GameSounds::Clip(std::string_view name) {
    // Held while rendering too, so two threads cannot build the same clip twice; a request made
    // during a long render waits for it.
    std::lock_guard lock(cacheLock);
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    // An entry is added only after its recipe returns. An unknown name gives nullptr and leaves
    // the cache unchanged.
    for (auto& r : Effects_)
        if (name == r.Name) return cache[r.Name] = r.Make();
    for (auto& r : Musics_)
        if (name == r.Name) return cache[r.Name] = r.Make();
    return nullptr;
}

std::vector<Engine::AudioClipPtr> GameSounds::Effects() {
    std::vector<Engine::AudioClipPtr> out;
    // Renders whatever is not cached yet, so the first call is the slow one. Clip takes the lock
    // for each name; holding cacheLock around this loop would deadlock.
    for (auto& n : EffectNames()) out.push_back(Clip(n));
    return out;
}

std::vector<Engine::AudioClipPtr> GameSounds::Musics() {
    std::vector<Engine::AudioClipPtr> out;
    for (auto& n : MusicNames()) out.push_back(Clip(n));
    return out;
}

}  // namespace Tavri
