/*
 * One global linear congruential state; Random advances it and answers bits 16 to 30.
 */
#include "core/Random.h"

namespace
{
uint32_t g_randomState = 1;
}

void SeedRandom(uint32_t seed) { g_randomState = seed; }

uint32_t GetRandomState() { return g_randomState; }

int Random()
{
    g_randomState = g_randomState * 1103515245u + 12345u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFF);
}
