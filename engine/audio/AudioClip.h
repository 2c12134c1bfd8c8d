// A sound held in memory as 16-bit PCM, made from sample buffers (the game synthesizes its
// clips). The device copy is made lazily on first play, so clips can be built and inspected
// without an audio device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class AudioClip {
public:
    // Interleaved samples; `channels` is 1 or 2. Null for an empty buffer or bad format.
    static std::shared_ptr<AudioClip> FromPcm(std::string name, std::vector<int16_t> interleaved, int channels,
                                              int sampleRate);
    // Float samples in -1..1 (clamped), interleaved.
    static std::shared_ptr<AudioClip> FromFloat(std::string name, const std::vector<float>& interleaved,
                                                int channels, int sampleRate);

    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return name; }
    float Length() const;  // seconds
    int Channels() const { return channels; }
    int SampleRate() const { return sampleRate; }
    size_t Frames() const { return samples.size() / channels; }
    const std::vector<int16_t>& Samples() const { return samples; }

    struct DeviceData;
    DeviceData* Device() const;  // the device copy, made on demand; null without a device

private:
    AudioClip(std::string name, std::vector<int16_t> samples, int channels, int sampleRate);
    std::string name;
    std::vector<int16_t> samples;
    int channels = 1;
    int sampleRate = 44100;
    mutable std::unique_ptr<DeviceData> device;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace Engine
