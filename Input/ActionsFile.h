#pragma once
// "Actions.cfg": which key sends which action. Each line holds three fields separated by ';' (quotes keep a
// ';' as text): the action name, a free text for people, and the key's name exactly as Input/KeyNames.h
// gives it. A later line for the same key replaces the earlier binding; one action may have many keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct PKeyBinding
{
    uint8_t code = 0;
    std::string keyName;
    std::string action;
    bool bound = false;
};

using PKeyBindings = std::array<PKeyBinding, 256>;

// Binds the keys the lines of `text` name. A line naming no key is ignored and logged on channel 1 with its
// line number. Answers the number of lines that bound a key.
int32_t ReadActions(std::string_view text, PKeyBindings& bindings);
