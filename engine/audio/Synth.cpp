/*
 * Synthesizes stereo sound into float buffers. Notes, noise bursts and vowels are computed sample
 * by sample, shaped by an Envelope and summed through Buffer::Add, which wraps or drops what runs
 * past the end. Mix and Echo then work on the whole buffer, and Normalize scales it. ToClip comes
 * last and clips whatever still exceeds full scale, so loud mixes need Normalize first.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Engine::Synth {

namespace {
constexpr double TwoPi = 6.283185307179586;

// A xorshift generator: the same seed gives the same noise. A state of 0 would stay 0 for ever.
uint32_t NoiseState(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
float NoiseSample(uint32_t& s) { return static_cast<float>(NoiseState(s)) / 2147483648.f - 1.f; }

float Osc(Wave w, double phase, float duty, uint32_t& noise) {
    // Phase counts whole cycles, not radians, so only its fraction matters.
    const double p = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine: return static_cast<float>(std::sin(TwoPi * p));
        case Wave::Triangle: return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
        case Wave::Square: return p < duty ? 0.8f : -0.8f;
        case Wave::Saw: return static_cast<float>(2 * p - 1) * 0.8f;
        case Wave::Noise: return NoiseSample(noise);
    }
    return 0.f;
}
}  // namespace

// Release starts from the level reached when the note is let go. With an Attack of 0.1 s and a
// note held for 0.05 s that is 0.5, so short notes do not jump.
float Envelope::At(double t, double held) const {
    if (t < 0) return 0.f;
    auto sustained = [&](double x) -> double {
        if (x < Attack) return Attack > 0 ? x / Attack : 1.0;
        x -= Attack;
        if (x < Decay) return 1.0 - (1.0 - Sustain) * (Decay > 0 ? x / Decay : 1.0);
        return Sustain;
    };
    if (t < held) return static_cast<float>(sustained(t));
    const double level = sustained(held);
    const double r = t - held;
    if (Release <= 0 || r >= Release) return 0.f;
    // Exponential-looking fall that still reaches zero.
    const double k = 1.0 - r / Release;
    // Halfway through the release a quarter of the level is left.
    return static_cast<float>(level * k * k);
}

Buffer::Buffer(double seconds, int sampleRate, bool isLoop)
    : rate(sampleRate), loop(isLoop),
      left(static_cast<size_t>(std::max(0.0, seconds) * sampleRate), 0.f),
      right(left.size(), 0.f) {}

void Buffer::Add(size_t frame, float l, float r) {
    // Also protects the remainder below from a length of zero.
    if (left.empty()) return;
    if (frame >= left.size()) {
        if (!loop) return;
        // In a loop of 1000 frames, frame 1005 lands on frame 5, so a note's tail sounds on at the
        // start.
        frame %= left.size();
    }
    left[frame] += l;
    right[frame] += r;
}

void Buffer::AddNote(double start, double held, const Voice& v) {
    const double total = held + v.Env.Release;
    const size_t first = static_cast<size_t>(std::max(0.0, start) * rate);
    const size_t count = static_cast<size_t>(total * rate);
    // Equal-power panning: -1 is all left, 1 all right, and 0 gives both sides about 0.707.
    const float panL = static_cast<float>(std::cos((v.Pan + 1) * TwoPi / 8));
    const float panR = static_cast<float>(std::sin((v.Pan + 1) * TwoPi / 8));
    // Seeded from the pitch, so the same note renders the same way each time.
    uint32_t noise = 0x9E3779B9u ^ static_cast<uint32_t>(v.Hz * 1000);
    double phase = 0;
    float lp = 0;
    const float alpha = std::clamp(v.Brightness, 0.01f, 1.f);
    // The glide is exponential in pitch: one constant ratio per sample.
    const double glide = v.EndHz > 0 && v.Hz > 0 ? std::exp(std::log(v.EndHz / v.Hz) / std::max(1.0, total * rate)) : 1.0;
    // Vibrato of a fraction of a semitone: 2^(x/12) ~ 1 + x ln2 / 12.
    const double vibrato = v.VibratoDepth * 0.05776226504666211;
    double hz = v.Hz;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Vibrato bends a copy, so it does not build up in the gliding pitch.
        double now = hz;
        if (vibrato > 0) now *= 1.0 + vibrato * std::sin(TwoPi * v.VibratoHz * t);
        hz *= glide;
        // Summing the steps keeps the wave continuous while the pitch changes.
        phase += now / rate;
        float s = Osc(v.Shape, phase, v.Duty, noise);
        // A one-pole low-pass: at a Brightness of 1 the wave passes unchanged, and lower values
        // dull it.
        lp += alpha * (s - lp);
        s = lp * v.Gain * v.Env.At(t, held);
        Add(first + i, s * panL, s * panR);
    }
}

void Buffer::AddNoise(double start, double held, float gain, const Envelope& env, double fromHz, double toHz,
                      float pan) {
    const double total = held + env.Release;
    const size_t first = static_cast<size_t>(std::max(0.0, start) * rate);
    const size_t count = static_cast<size_t>(total * rate);
    const float panL = static_cast<float>(std::cos((pan + 1) * TwoPi / 8));
    const float panR = static_cast<float>(std::sin((pan + 1) * TwoPi / 8));
    // The start frame is part of the seed, so bursts at different starts differ while each stays
    // repeatable.
    uint32_t noise = 0x1234567u + static_cast<uint32_t>(first);
    float lp1 = 0, lp2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Sweeps by equal ratios: from 8000 to 500 Hz it passes 2000 Hz halfway. Both ends must be
        // above zero.
        const double cutoff = fromHz * std::pow(toHz / fromHz, std::min(1.0, t / std::max(1e-6, total)));
        const float a = static_cast<float>(1.0 - std::exp(-TwoPi * cutoff / rate));
        lp1 += a * (NoiseSample(noise) - lp1);
        // A second pass through the same filter makes the cut steeper.
        lp2 += a * (lp1 - lp2);
        const float s = lp2 * gain * env.At(t, held) * 2.f;
        Add(first + i, s * panL, s * panR);
    }
}

void Buffer::AddVowel(double start, double held, double fromHz, double toHz, double f1From, double f2From,
                      double f1To, double f2To, float gain, const Envelope& env) {
    const double total = held + env.Release;
    const size_t first = static_cast<size_t>(std::max(0.0, start) * rate);
    const size_t count = static_cast<size_t>(total * rate);
    constexpr int Harmonics = 24;
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The glide ends when the note is let go; pitch and formants then hold through the
        // release.
        const double k = std::min(1.0, t / std::max(1e-6, held));
        // Smoothstep eases both ends: a quarter of the way in, only about 0.16 of the change is
        // done.
        const double shaped = k * k * (3 - 2 * k);
        const double f0 = fromHz + (toHz - fromHz) * shaped;
        const double f1 = f1From + (f1To - f1From) * shaped, f2 = f2From + (f2To - f2From) * shaped;
        phase += f0 / rate;
        double s = 0;
        for (int h = 1; h <= Harmonics; ++h) {
            const double f = f0 * h;
            // Stops short of half the sample rate, above which harmonics would fold back as false
            // tones.
            if (f > rate * 0.45) break;
            // Each harmonic is loud near the formants f1 and f2, and a small share falling with h
            // keeps the rest audible.
            const double a = std::exp(-std::pow((f - f1) / 130.0, 2)) + 0.6 * std::exp(-std::pow((f - f2) / 200.0, 2)) +
                             0.15 / h;
            s += a * std::sin(TwoPi * phase * h);
        }
        const float v = static_cast<float>(s * 0.25) * gain * env.At(t, held);
        Add(first + i, v, v);
    }
}

void Buffer::Mix(const Buffer& other, float gain) {
    // Mixes from the first frame and ignores whatever is longer in either buffer.
    const size_t n = std::min(left.size(), other.left.size());
    for (size_t i = 0; i < n; ++i) {
        left[i] += other.left[i] * gain;
        right[i] += other.right[i] * gain;
    }
}

void Buffer::Echo(double delaySeconds, float feedback, float mix) {
    const size_t d = static_cast<size_t>(delaySeconds * rate);
    // A delay of zero, or one as long as the buffer, leaves the sound unchanged.
    if (d == 0 || d >= left.size()) return;
    // Echoes gather here, so the dry signal stays intact while it is being read.
    std::vector<float> l(left.size(), 0.f), r(right.size(), 0.f);
    const size_t n = left.size();
    // Ping-pong: each repeat crosses to the other side. In a loop the tail wraps around.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) {
            size_t j = i + d;
            if (j >= n) {
                if (!loop) continue;
                j -= n;
            }
            // Reading r while filling l makes each repeat feed the next one on the other side. In
            // a loop, the second pass picks up tails that the first one wrapped to the start.
            l[j] += (right[i] * mix + r[i] * feedback) * (pass == 0 ? 1.f : 0.5f);
            r[j] += (left[i] * mix + l[i] * feedback) * (pass == 0 ? 1.f : 0.5f);
        }
    for (size_t i = 0; i < n; ++i) {
        left[i] += l[i] * 0.5f;
        right[i] += r[i] * 0.5f;
    }
}

float Buffer::Peak() const {
    float p = 0.f;
    for (size_t i = 0; i < left.size(); ++i) p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
    return p;
}

void Buffer::Normalize(float peak) {
    const float p = Peak();
    // Silence stays as it is, which also avoids dividing by zero.
    if (p <= 0.f) return;
    // One factor for both sides keeps the stereo balance: a peak of 2 with a target of 0.9 gives
    // 0.45.
    const float k = std::clamp(peak, 0.f, 1.f) / p;
    for (size_t i = 0; i < left.size(); ++i) left[i] *= k, right[i] *= k;
}

std::shared_ptr<AudioClip> Buffer::ToClip(std::string name) const {
    std::vector<float> interleaved(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    // An empty buffer yields null, as FromPcm refuses it.
    return AudioClip::FromFloat(std::move(name), interleaved, 2, rate);
}

// Note 69 is 440 Hz and every 12 notes double it, so 81 gives 880.
double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

}  // namespace Engine::Synth
