#include "files/Scramble.h"

namespace
{
// Adds (or subtracts) the key byte by byte, one key length at a time: the inner loop has no wrap of the key
// index in it, so the compiler can do many bytes at once.
template <class Step> void ApplyKey(uint8_t* bytes, size_t n, Step step)
{
    for (size_t start = 0; start < n; start += kScrambleKeySize)
    {
        const size_t length = n - start < kScrambleKeySize ? n - start : kScrambleKeySize;
        uint8_t* block = bytes + start;
        for (size_t k = 0; k < length; ++k)
            block[k] = step(block[k], kScrambleKey[k]);
    }
}
} // namespace

void Scramble(uint8_t* bytes, size_t n)
{
    ApplyKey(bytes, n, [](uint8_t plain, uint8_t key) { return static_cast<uint8_t>(plain + key); });
}

void Unscramble(uint8_t* bytes, size_t n)
{
    ApplyKey(bytes, n, [](uint8_t stored, uint8_t key) { return static_cast<uint8_t>(stored - key); });
}
