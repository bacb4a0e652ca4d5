#pragma once
// Status values of operations that can fail: 0 is success, the generic failure code is negative.

#include <cstdint>

using PStatus = int32_t;

inline constexpr PStatus P_OK = 0;
inline constexpr PStatus P_FAIL = static_cast<PStatus>(0x80004005u);

inline constexpr bool Failed(PStatus status) { return status < 0; }
inline constexpr bool Succeeded(PStatus status) { return status >= 0; }
