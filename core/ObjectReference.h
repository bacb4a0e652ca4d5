#pragma once
// The text form of a reference to an engine object: its address in signed decimal, as script command
// parameters and scripts carry it. The text is only meaningful inside one run of the program; reading it back
// answers an object only while the live-object registry (core/RefObject.h) holds one at that address.

#include <string>
#include <string_view>

class CPRefObject;

// The object's address as text: signed decimal, "0" for null.
std::string FormatObjectReference(const CPRefObject* object);

// Reads text written by FormatObjectReference (or by a script) back: leading blanks are skipped, an optional
// sign and the digits that follow are read, reading stops at the first other character. Answers the engine
// object at that address when one is alive there, and null for anything else (no digits, out of range, a
// destroyed object, an address that never held one).
CPRefObject* ParseObjectReference(std::string_view text);
