#include "resources/Dator.h"

#include "core/Numbers.h" // Required for: ReadLeadingInt, ReadLeadingFloat

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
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
    if (const auto value = ReadLeadingInt(text))
        *m_variable = *value;
    return *this;
}

CPDator& CPIntDator::Add(std::string_view text)
{
    if (const auto value = ReadLeadingInt(text))
        StoreIfInRange(m_variable, int64_t{*m_variable} + *value);
    return *this;
}

CPDator& CPIntDator::Subtract(std::string_view text)
{
    if (const auto value = ReadLeadingInt(text))
        StoreIfInRange(m_variable, int64_t{*m_variable} - *value);
    return *this;
}

std::string CPIntDator::ToString() const
{
    return std::to_string(*m_variable);
}

CPDator& CPFloatDator::Set(std::string_view text)
{
    if (const auto value = ReadLeadingFloat(text))
        *m_variable = *value;
    return *this;
}

CPDator& CPFloatDator::Add(std::string_view text)
{
    if (const auto value = ReadLeadingFloat(text))
        StoreIfFinite(m_variable, *m_variable + *value);
    return *this;
}

CPDator& CPFloatDator::Subtract(std::string_view text)
{
    if (const auto value = ReadLeadingFloat(text))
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
