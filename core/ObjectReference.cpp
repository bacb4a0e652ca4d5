/*
 * Writes an object's address as signed decimal and reads such text back, answering an object only
 * when UsableObjectAt finds a live, unqueued one there.
 */
#include "core/ObjectReference.h"

#include "core/RefObject.h"

#include <charconv>
#include <cstdint>

std::string FormatObjectReference(const CPRefObject* object)
{
    return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(object)));
}

CPRefObject* ParseObjectReference(std::string_view text)
{
    size_t at = 0;
    // The blanks the C library's conversion skips.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    if (at < text.size() && text[at] == '+')
    {
        // from_chars reads a '-' itself, so "+-5" would otherwise read as -5.
        if (at + 1 == text.size() || text[at + 1] == '-')
            return nullptr;
        ++at;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    (void)end;
    // Zero is refused before any lookup, as null is.
    if (error != std::errc() || value == 0)
        return nullptr;
    return UsableObjectAt(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}
