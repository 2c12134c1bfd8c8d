#include "engine/core/Random.h"

namespace Engine {
namespace {
uint64_t seedValue = 0x5eed5eedULL;
std::mt19937_64& Gen() {
    static std::mt19937_64 g(seedValue);
    return g;
}
}  // namespace

void Random::Seed(uint64_t seed) {
    seedValue = seed;
    Gen().seed(seed);
}
uint64_t Random::CurrentSeed() { return seedValue; }
std::mt19937_64& Random::Generator() { return Gen(); }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Our own mapping (not std::uniform_int_distribution) so a seed gives the same game on
    // every standard library.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do r = Gen()(); while (r >= limit);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(r % span));
}

float Random::Value() {
    // 24 random bits over [0, 2^24] so both ends are reachable.
    const uint64_t r = Gen()() % ((1ULL << 24) + 1);
    return static_cast<float>(static_cast<double>(r) / static_cast<double>(1ULL << 24));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace Engine
