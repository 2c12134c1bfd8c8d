// Internal to capsa_audio: the SDL_mixer side. Not for game code.
#pragma once
#include "engine/audio/AudioClip.h"

#include <SDL_mixer.h>

#include <cstdint>

namespace Engine::AudioBackend {

bool IsOpen();
// Bumped each time the device opens: device copies of clips made before are stale.
uint64_t Epoch();
// Plays a chunk on a free channel (growing the channel count when all are busy); -1 on failure.
int PlayChunk(Mix_Chunk* chunk, bool loop, uint64_t token);
bool Owns(int channel, uint64_t token);
void Release(int channel, uint64_t token);
uint64_t NextToken();

}  // namespace Engine::AudioBackend

namespace Engine {
struct AudioClip::DeviceData {
    Mix_Chunk* Chunk = nullptr;
    uint64_t Epoch = 0;
    ~DeviceData() {
        if (Chunk) Mix_FreeChunk(Chunk);
    }
};
}  // namespace Engine
