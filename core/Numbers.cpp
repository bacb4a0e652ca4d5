#include "core/Numbers.h"

#include <algorithm> // Required for: std::clamp
#include <cerrno>
#include <charconv> // Required for: std::from_chars
#include <cmath>
#include <cstdlib> // Required for: std::strtod, std::strtoll
#include <limits>
#include <string>

namespace
{
// The bytes formatted stream extraction skips before a number (isspace in the classic locale).
bool IsStreamSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading whitespace and a '+'; a '-' stays for from_chars. Answers the text where the digits must
// start, or nothing when the next character cannot begin a number (`allowPoint`: ".5" is a float).
std::optional<std::string_view> NumberStart(std::string_view text, bool allowPoint)
{
    size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Only a digit (or a point for floats) may follow the sign: this rejects "+-5", "inf", "nan".
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || (allowPoint && text[i] == '.')))
        return std::nullopt;
    return text.substr(text[start] == '+' ? start + 1 : start);
}
} // namespace

float ToFloat(double value)
{
    // Round to nearest, as the conversion does within range: up to half a step (2^103) above the largest
    // float still rounds down to it ("3.4028235e+38", its shortest text, reads a little above); from there on
    // it is an infinity. Converting a double beyond that range would be undefined.
    constexpr double kRoundsToMax = std::numeric_limits<float>::max() + 0x1p103;
    if (value >= kRoundsToMax)
        return std::numeric_limits<float>::infinity();
    if (value <= -kRoundsToMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

int32_t TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int32_t TextToInt(std::string_view text)
{
    const std::string terminated(text);
    const long long value = std::strtoll(terminated.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

float TextToFloat(std::string_view text)
{
    const std::string terminated(text);
    return ToFloat(std::strtod(terminated.c_str(), nullptr));
}

bool ParseWholeDouble(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(terminated.c_str(), &end);
    if (end != terminated.c_str() + terminated.size() || errno == ERANGE || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

bool ParseWholeFloat(std::string_view text, float& value)
{
    double d = 0.0;
    if (!ParseWholeDouble(text, d) || !std::isfinite(ToFloat(d)))
        return false;
    value = ToFloat(d);
    return true;
}

bool ParseWholeInteger(std::string_view text, long long min, long long max, long long& value)
{
    if (text.empty())
        return false;
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(terminated.c_str(), &end, 10);
    return errno == 0 && end == terminated.c_str() + terminated.size() && value >= min && value <= max;
}

std::optional<int32_t> ReadLeadingInt(std::string_view text)
{
    const auto number = NumberStart(text, false);
    if (!number)
        return std::nullopt;
    int32_t value = 0;
    const auto result = std::from_chars(number->data(), number->data() + number->size(), value);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

std::optional<float> ReadLeadingFloat(std::string_view text)
{
    const auto number = NumberStart(text, true);
    if (!number)
        return std::nullopt;
    float value = 0.0f;
    const auto result =
        std::from_chars(number->data(), number->data() + number->size(), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
