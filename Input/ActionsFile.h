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
// line number; the first such line goes to `problem` when it is given ("line 3: no key is named "Spa"").
// Answers the number of lines that bound a key.
int32_t ReadActions(std::string_view text, PKeyBindings& bindings, std::string* problem = nullptr);

// Whether `code` is one of the game controller's keys (the rest are the keyboard's).
bool IsPadKeyCode(int32_t code);

// The text of an "Actions.cfg" in which the key `keyName` sends `action`, made from the file's `text`: the
// lines that bind that key are dropped, and so are the lines that bind the action to other keys of the same
// kind (keyboard or controller), so an action keeps one key per kind while its key of the other kind stays.
// The new line takes the place of the first line dropped for the action and its note; with none it goes at
// the end of the file, or first when the end is not read (after an unclosed "/*" or a "[]" line). Comments,
// blank lines and every other line stay as they were. False, leaving `result` untouched, when no key has that
// name or the action is empty or holds what a line can't carry (';', '"', a line break, a byte 0 or a comment
// mark), or would not read back as written (blanks around it).
bool RebindAction(std::string_view text, std::string_view action, std::string_view keyName,
                  std::string& result);
