#pragma once
// Stamps: numbers that name one version of something (a set of indices, one lock of a buffer), so that two
// equal stamps mean the same version without comparing the things themselves.

#include <atomic>
#include <cstdint>

// A stamp never handed out before in this process, and never 0 (which callers keep for "none").
inline uint64_t NewStamp()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
