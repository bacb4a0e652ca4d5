#pragma once
// The game's one random generator. Like the C library's rand() it answers 0 ... 32767, on every platform.

#include <cstdint>

inline constexpr int P_RAND_MAX = 32767;

void SeedRandom(uint32_t seed);
// The generator's whole state: equal states give equal sequences from here on.
uint32_t GetRandomState();
int Random(); // 0 ... P_RAND_MAX
inline float RandomUnit() { return static_cast<float>(Random()) / static_cast<float>(P_RAND_MAX); } // 0 ... 1
