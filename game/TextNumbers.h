#pragma once
// Numbers in the text fields of game data, read as the C library's atof and atoi read them, without their
// undefined cases.

#include "resources/RenderObjectLoader.h" // Required for: ParseDefinitionInteger()

#include <cstdlib> // Required for: std::strtod
#include <limits>
#include <string>

// atof: leading blanks, then the longest number prefix ("2,5" reads 2); no number reads 0. Values beyond
// the float range become infinities.
inline float TextToFloat(const std::string& text)
{
    const double value = std::strtod(text.c_str(), nullptr);
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax)
        return std::numeric_limits<float>::infinity();
    if (value < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// atoi: leading blanks, a sign and the digits that follow; no digits read 0; clamped to the int32 range.
inline int32_t TextToInt(const std::string& text)
{
    return ParseDefinitionInteger(text);
}
