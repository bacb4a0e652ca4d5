#include "resources/Dator.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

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

// The number at the start of `text`, or nothing when there is none or it is outside the int32 range.
std::optional<int32_t> ParseLeadingInt(std::string_view text)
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

// The number at the start of `text`, or nothing when there is none or it is not a finite float.
std::optional<float> ParseLeadingFloat(std::string_view text)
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

// Stores `value` when it fits the int32 range; 64 bits hold any sum or difference of two int32 values.
void StoreIfInRange(int32_t* variable, int64_t value)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        *variable = static_cast<int32_t>(value);
}

void StoreIfFinite(float* variable, float value)
{
    if (std::isfinite(value))
        *variable = value;
}
} // namespace

CPDator& CPIntDator::Set(std::string_view text)
{
    if (const auto value = ParseLeadingInt(text))
        *m_variable = *value;
    return *this;
}

CPDator& CPIntDator::Add(std::string_view text)
{
    if (const auto value = ParseLeadingInt(text))
        StoreIfInRange(m_variable, int64_t{*m_variable} + *value);
    return *this;
}

CPDator& CPIntDator::Subtract(std::string_view text)
{
    if (const auto value = ParseLeadingInt(text))
        StoreIfInRange(m_variable, int64_t{*m_variable} - *value);
    return *this;
}

std::string CPIntDator::ToString() const
{
    return std::to_string(*m_variable);
}

CPDator& CPFloatDator::Set(std::string_view text)
{
    if (const auto value = ParseLeadingFloat(text))
        *m_variable = *value;
    return *this;
}

CPDator& CPFloatDator::Add(std::string_view text)
{
    if (const auto value = ParseLeadingFloat(text))
        StoreIfFinite(m_variable, *m_variable + *value);
    return *this;
}

CPDator& CPFloatDator::Subtract(std::string_view text)
{
    if (const auto value = ParseLeadingFloat(text))
        StoreIfFinite(m_variable, *m_variable - *value);
    return *this;
}

std::string CPFloatDator::ToString() const
{
    // Six significant digits without trailing zeros, as "%g" and default stream insertion write it, but
    // independent of the C locale (a locale with a decimal comma must not change the file format).
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), *m_variable, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}
