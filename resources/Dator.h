#pragma once
// Setting bindings: a CPDator binds a setting to a variable owned elsewhere (an int32 or a float) and
// converts text to and from it. The variable is not owned and must outlive the dator.
//
// Text becomes a number the way formatted stream extraction reads it: leading whitespace is skipped, an
// optional '+' or '-' follows, and the longest valid numeric prefix is read ("12abc" gives 12, "0x10"
// gives 0, "1e" gives 1). Text that does not start with a number (empty text included), an integer outside
// the int32 range, a float outside the float range, and "nan"/"inf" leave the variable unchanged, so a
// malformed setting keeps its previous value. Add and Subtract likewise leave it unchanged when the
// result would overflow the int32 range or not be a finite float.

#include "core/RefObject.h"

#include <cstdint>
#include <string>
#include <string_view>

class CPDator : public CPRefObject
{
public:
    // The variable becomes the number read from `text`. Answers the dator itself.
    virtual CPDator& Set(std::string_view text) = 0;
    // Adds the number read from `text` to the variable. Answers the dator itself.
    virtual CPDator& Add(std::string_view text) = 0;
    // Subtracts the number read from `text` from the variable. Answers the dator itself.
    virtual CPDator& Subtract(std::string_view text) = 0;
    // True when ToString() equals `text` byte for byte.
    virtual bool Equals(std::string_view text) const { return ToString() == text; }
    virtual bool NotEquals(std::string_view text) const { return !Equals(text); }
    // Whether the dator binds a list; the integer and float dators do not.
    virtual bool IsList() const { return false; }
    // The value as text: an integer in decimal, a float with six significant digits ("0.25", "0.8").
    virtual std::string ToString() const = 0;

    std::string GetClassName() const override { return "CPDator"; }

protected:
    CPDator() = default;
};

// Bound to a variable of type T: int32_t or float, the two types settings have.
template <class T> class CPNumberDator : public CPDator
{
public:
    explicit CPNumberDator(T* variable) : m_variable(variable) {}

    CPDator& Set(std::string_view text) override;
    CPDator& Add(std::string_view text) override;
    CPDator& Subtract(std::string_view text) override;
    std::string ToString() const override;
    uint32_t GetSize() const override { return sizeof(*this); }

private:
    // Adds (`sign` 1) or subtracts (-1) the number read from `text`, when the result is a valid value.
    CPDator& Change(std::string_view text, int sign);

    T* m_variable;
};

extern template class CPNumberDator<int32_t>;
extern template class CPNumberDator<float>;

// Bound to an int32 variable.
class CPIntDator : public CPNumberDator<int32_t>
{
public:
    using CPNumberDator::CPNumberDator;
};

// Bound to a float variable.
class CPFloatDator : public CPNumberDator<float>
{
public:
    using CPNumberDator::CPNumberDator;
};
