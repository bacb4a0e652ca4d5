#pragma once
// The settings registry: setting names bound to CPDators, and the reader of settings lines "name = value".
//
// Line grammar: an empty line is ignored. A leading '+' or '-' is taken off and remembered. With an '=',
// the name is the text before the first '=' and the value the text after it; without one, the whole line
// is the name and the value is "1" after a '+' and "0" otherwise ("+bboxes" switches a flag on, "-bboxes"
// and "bboxes" switch it off). Name and value are trimmed. A registered name gets Set(value) (the sign never
// means add or subtract); any other name is ignored without a message. There is no comment syntax: "//x"
// is just a name nobody registered.
//
// The registry is a plain object; the application makes the one instance and fills it at start-up.

#include "core/RefObject.h"
#include "resources/Dator.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class CPSettingsRegistry
{
public:
    // Settings files are read in lines of at most this many bytes; longer lines are skipped whole.
    static constexpr size_t kMaxLineLength = 1023;

    CPSettingsRegistry() = default;
    CPSettingsRegistry(const CPSettingsRegistry&) = delete;
    CPSettingsRegistry& operator=(const CPSettingsRegistry&) = delete;
    ~CPSettingsRegistry() { Clear(); }

    // Stores `dator` under `name` (matched byte for byte, case-sensitive), releasing the dator stored there
    // before. A null dator removes the name.
    void Register(std::string_view name, RefPtr<CPDator> dator);
    // The dator registered under `name`, or null; borrowed, valid while it stays registered.
    CPDator* Find(std::string_view name) const;
    // Parses one settings line and applies it (grammar above).
    void ApplyLine(std::string_view line);
    // Applies each line of the plain file `path` (read from the file system, not the game archive) in
    // order. Lines end at LF; a trailing CR is trimmed with the value. A line is read up to its first byte 0.
    // A line longer than kMaxLineLength bytes is skipped whole, so no part of it can set anything. Answers
    // false, changing nothing, when the file cannot be opened or read.
    bool LoadSettings(const std::string& path);
    // Releases every dator and empties the registry.
    void Clear() { m_dators.clear(); }

private:
    std::map<std::string, RefPtr<CPDator>, std::less<>> m_dators;
};
