/*
 * Holds the registry's settings in one sorted map keyed by name. Register and Find work on that
 * map, and ApplyLine parses a line and sets a registered dator found through Find. LoadSettings
 * reads the file in 4096-byte blocks, builds lines from them and hands each to ApplyLine in file
 * order.
 */
#include "resources/Settings.h"

#include "core/TextUtil.h"

#include <cstdio>
#include <memory>

void CPSettingsRegistry::Register(std::string_view name, RefPtr<CPDator> dator)
{
    // One search serves both the removal and the replacement; the map's transparent comparator
    // lets find take the string_view without building a string.
    const auto it = m_dators.find(name);
    if (!dator)
    {
        if (it != m_dators.end())
            m_dators.erase(it);
        return;
    }
    if (it != m_dators.end())
        it->second = std::move(dator);
    else
        m_dators.emplace(std::string(name), std::move(dator));
}

CPDator* CPSettingsRegistry::Find(std::string_view name) const
{
    const auto it = m_dators.find(name);
    return it != m_dators.end() ? it->second.Get() : nullptr;
}

void CPSettingsRegistry::ApplyLine(std::string_view line)
{
    if (line.empty())
        return;

    int sign = 0;
    if (line.front() == '+' || line.front() == '-')
    {
        sign = line.front() == '+' ? 1 : -1;
        line.remove_prefix(1);
    }

    std::string name;
    std::string value;
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos)
    {
        name = line.substr(0, equals);
        value = line.substr(equals + 1);
    }
    else
    {
        name = line;
        value = sign == 1 ? "1" : "0";
    }
    Trim(name);
    Trim(value);

    CPDator* dator = Find(name);
    // A list dator is never set from a settings line, and an unregistered name is dropped without
    // a message.
    if (dator != nullptr && !dator->IsList())
        dator->Set(value);
}

bool CPSettingsRegistry::LoadSettings(const std::string& path)
{
    // The unique_ptr closes the file on every return path, including the early false answers.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;

    std::string line;
    bool tooLong = false;
    bool readAny = false;
    const auto finishLine = [&]
    {
        if (!tooLong)
            ApplyLine(std::string_view(line).substr(0, line.find('\0')));
        line.clear();
        tooLong = false;
    };

    char buffer[4096];
    for (;;)
    {
        const size_t count = std::fread(buffer, 1, sizeof(buffer), file.get());
        if (count == 0)
            break;
        readAny = true;
        for (size_t i = 0; i < count; ++i)
        {
            const char c = buffer[i];
            if (c == '\n')
                finishLine();
            else if (tooLong)
                continue;
            else if (line.size() < kMaxLineLength)
                line += c;
            else
                tooLong = true;
        }
    }
    // A read error (a directory, a device) before any data counts as a file that cannot be read.
    if (std::ferror(file.get()) && !readAny)
        return false;
    // A last line without a closing LF is applied here; a file ending in LF leaves line empty and
    // applies nothing more.
    if (!line.empty() || tooLong)
        finishLine();
    return true;
}
