#pragma once
// Numbers between types and from text, with a fixed answer for every case a plain conversion or the C
// library leaves undefined. The text readers come in three families because their callers promise different
// things about bad text: the atoi/atof family never fails (game data the original formats read that way),
// the whole-text family refuses anything that is not exactly one number (command lines, tool input), and the
// leading-number family answers nothing so that a setting keeps its value.

#include <cstdint>
#include <optional>
#include <string_view>

// --- Doubles into narrower types ---

// Narrows to the nearest float; beyond the float range (by more than the rounding allows) an infinity of its
// sign. NaN stays NaN.
float ToFloat(double value);
// Truncates toward zero, saturating at the int32 range; NaN gives 0.
int32_t TruncateToInt(double value);

// --- Text as the C library's atoi and atof read it ---

// atoi: leading blanks, a sign and the digits that follow; no digits give 0; clamped to the int32 range.
int32_t TextToInt(std::string_view text);
// atof: leading blanks, then the longest number prefix ("2,5" reads 2); no number gives 0. Values beyond the
// float range become infinities.
float TextToFloat(std::string_view text);

// --- Text that is one number as a whole ---

// strtod's forms (leading blanks allowed) over the whole text, a finite double that needs no rounding to zero
// or infinity. Answers false for anything else (empty text, trailing bytes, out of range) and leaves `value`
// as it was.
bool ParseWholeDouble(std::string_view text, double& value);
// The same, then narrowed to a float, which must be finite too.
bool ParseWholeFloat(std::string_view text, float& value);
// A decimal integer over the whole text (leading blanks and a sign allowed) within [min, max]. Answers false
// for anything else and then leaves nothing promised in `value`.
bool ParseWholeInteger(std::string_view text, long long min, long long max, long long& value);

// --- A leading number as formatted stream extraction reads it ---
// Leading whitespace is skipped, an optional '+' or '-' follows, and the longest valid numeric prefix is read
// ("12abc" gives 12, "0x10" gives 0, "1e" gives 1). Text that does not start with a number (empty text
// included), "nan" and "inf" give nothing.

// Nothing also when the number is outside the int32 range.
std::optional<int32_t> ReadLeadingInt(std::string_view text);
// Nothing also when the number is not a finite float.
std::optional<float> ReadLeadingFloat(std::string_view text);
