// Small synthesis kit for the game's own sounds: oscillators with envelopes and pitch glides,
// filtered noise, echo and a loop-aware stereo buffer. Everything is deterministic (noise
// comes from a fixed-seed generator), so a clip sounds the same on every run.
#pragma once
#include "engine/audio/AudioClip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Synth {

enum class Wave { Sine, Triangle, Square, Saw, Noise };

struct Envelope {
    float Attack = 0.005f;  // seconds
    float Decay = 0.1f;
    float Sustain = 0.6f;   // level 0..1
    float Release = 0.1f;
    // Level at `t` seconds into a note held for `held` seconds (release follows).
    float At(double t, double held) const;
};

struct Voice {
    Wave Shape = Wave::Sine;
    double Hz = 440.0;
    double EndHz = 0.0;     // > 0: glide to this pitch over the note
    float Gain = 0.5f;
    Envelope Env;
    float Pan = 0.f;        // -1 left .. 1 right
    float VibratoHz = 0.f;
    float VibratoDepth = 0.f;  // in semitones
    float Duty = 0.5f;      // square waves
    float Brightness = 1.f; // < 1 softens harmonics (one-pole low-pass on the voice)
};

class Buffer {
public:
    explicit Buffer(double seconds, int sampleRate = 44100, bool loop = false);

    int SampleRate() const { return rate; }
    size_t Frames() const { return left.size(); }
    double Seconds() const { return static_cast<double>(left.size()) / rate; }

    // A note starting at `start` seconds, held `held` seconds, then released. In a loop
    // buffer what runs past the end comes back in at the start, so the loop is seamless.
    void AddNote(double start, double held, const Voice& v);
    // Noise through a low-pass whose cutoff glides from `fromHz` to `toHz`.
    void AddNoise(double start, double held, float gain, const Envelope& env, double fromHz, double toHz,
                  float pan = 0.f);
    // A sung vowel: harmonics of a gliding pitch shaped by two formants that move from one
    // vowel to the next (F1/F2 in Hz), for short cheers.
    void AddVowel(double start, double held, double fromHz, double toHz, double f1From, double f2From,
                  double f1To, double f2To, float gain, const Envelope& env);
    void Echo(double delaySeconds, float feedback, float mix);
    // Adds another buffer of the same rate, scaled, starting at frame 0.
    void Mix(const Buffer& other, float gain);
    // Scales so the loudest sample sits at `peak` (0..1).
    void Normalize(float peak);
    float Peak() const;

    std::shared_ptr<AudioClip> ToClip(std::string name) const;

private:
    void Add(size_t frame, float l, float r);
    int rate;
    bool loop;
    std::vector<float> left, right;
};

double NoteHz(int midiNote);  // 69 = A4 = 440 Hz

}  // namespace Engine::Synth
