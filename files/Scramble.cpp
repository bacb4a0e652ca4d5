#include "files/Scramble.h"

void Scramble(uint8_t* bytes, size_t n)
{
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
    {
        bytes[i] = static_cast<uint8_t>(bytes[i] + kScrambleKey[k]);
        if (++k == kScrambleKeySize)
            k = 0;
    }
}

void Unscramble(uint8_t* bytes, size_t n)
{
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
    {
        bytes[i] = static_cast<uint8_t>(bytes[i] - kScrambleKey[k]);
        if (++k == kScrambleKeySize)
            k = 0;
    }
}
