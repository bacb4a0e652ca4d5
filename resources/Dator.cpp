#include "resources/Dator.h"

#include "core/Numbers.h" // Required for: ReadLeadingInt, ReadLeadingFloat

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
std::optional<int32_t> ReadNumber(std::string_view text, int32_t)
{
    return ReadLeadingInt(text);
}

std::optional<float> ReadNumber(std::string_view text, float)
{
    return ReadLeadingFloat(text);
}

// a + sign * b when it fits the int32 range; 64 bits hold any sum or difference of two int32 values.
std::optional<int32_t> Combine(int32_t a, int32_t b, int sign)
{
    const int64_t value = sign > 0 ? int64_t{a} + b : int64_t{a} - b;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// a + sign * b when it is a finite float.
std::optional<float> Combine(float a, float b, int sign)
{
    const float value = sign > 0 ? a + b : a - b;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Format(int32_t value)
{
    return std::to_string(value);
}

std::string Format(float value)
{
    // Six significant digits without trailing zeros, as "%g" and default stream insertion write it, but
    // independent of the C locale (a locale with a decimal comma must not change the file format).
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}
} // namespace

template <class T> CPDator& CPNumberDator<T>::Set(std::string_view text)
{
    if (const auto value = ReadNumber(text, T{}))
        *m_variable = *value;
    return *this;
}

template <class T> CPDator& CPNumberDator<T>::Add(std::string_view text)
{
    return Change(text, 1);
}

template <class T> CPDator& CPNumberDator<T>::Subtract(std::string_view text)
{
    return Change(text, -1);
}

template <class T> CPDator& CPNumberDator<T>::Change(std::string_view text, int sign)
{
    if (const auto value = ReadNumber(text, T{}))
        if (const auto result = Combine(*m_variable, *value, sign))
            *m_variable = *result;
    return *this;
}

template <class T> std::string CPNumberDator<T>::ToString() const
{
    return Format(*m_variable);
}

template class CPNumberDator<int32_t>;
template class CPNumberDator<float>;
