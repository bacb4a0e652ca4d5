#pragma once
// The byte scramble of the game archive and of scrambled files on disk: stored[i] = plain[i] + K[i mod 1933]
// (mod 256), with i counted from 0 in every block. The key table K is part of the file format: changing one
// byte of it makes every existing archive and saved game unreadable.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kScrambleKeySize = 1933;

namespace scramble_detail
{
// K is made once from a fixed 32-bit linear congruential sequence (the Numerical Recipes constants) started
// at 0x4B6F7276; each key byte is the top byte of the next state.
constexpr std::array<uint8_t, kScrambleKeySize> MakeScrambleKey()
{
    std::array<uint8_t, kScrambleKeySize> key{};
    uint32_t state = 0x4B6F7276u;
    for (auto& byte : key)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return key;
}
} // namespace scramble_detail

inline constexpr std::array<uint8_t, kScrambleKeySize> kScrambleKey = scramble_detail::MakeScrambleKey();

// Scrambles `n` bytes in place as one block.
void Scramble(uint8_t* bytes, size_t n);

// Undoes Scramble on `n` bytes in place as one block.
void Unscramble(uint8_t* bytes, size_t n);
