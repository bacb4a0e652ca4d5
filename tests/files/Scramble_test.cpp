/*
 * Checks the fixed key table, that Unscramble undoes Scramble at lengths around the key length,
 * and that scrambling adds the key byte by byte, restarting it after the 1933rd byte.
 */
#include "files/Scramble.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The key table is part of every archive and saved game; this pins it so that no edit changes it unnoticed.
TEST(Scramble, KeyTableIsFixed)
{
    // Folds every table byte into one 32-bit FNV-1a value, so changing any entry changes the
    // expected hash.
    uint32_t hash = 2166136261u; // FNV-1a
    for (const uint8_t byte : kScrambleKey)
    {
        hash ^= byte;
        hash *= 16777619u;
    }
    EXPECT_EQ(hash, 0x3d6257afu);
    EXPECT_EQ(kScrambleKey[0], 166);
    EXPECT_EQ(kScrambleKey[1932], 153);
}

TEST(Scramble, RoundTripRestoresEveryLength)
{
    // The lengths cover empty input, one byte, one short of the key length, exactly the key
    // length, one past it, and several restarts of the key.
    for (const size_t length : {0u, 1u, 1932u, 1933u, 1934u, 5000u})
    {
        std::vector<uint8_t> plain(length);
        for (size_t i = 0; i < length; ++i)
            plain[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> bytes = plain;
        Scramble(bytes.data(), bytes.size());
        if (length > 0)
            EXPECT_NE(bytes, plain) << length;
        Unscramble(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, plain) << length;
    }
}

TEST(Scramble, AddsTheKeyModulo256AndRestartsItAfter1933Bytes)
{
    // Every input byte is 0xFF, so each output is 0xFF plus a key byte, modulo 256: a key byte of
    // 166 gives 421 - 256 = 165. Because the key restarts, bytes 1933 and 1934 must equal bytes 0
    // and 1.
    std::vector<uint8_t> bytes(1935, 0xFF);
    Scramble(bytes.data(), bytes.size());
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(0xFF + kScrambleKey[0]));
    EXPECT_EQ(bytes[1932], static_cast<uint8_t>(0xFF + kScrambleKey[1932]));
    EXPECT_EQ(bytes[1933], bytes[0]);
    EXPECT_EQ(bytes[1934], bytes[1]);
}
} // namespace
