#include "app/Config.h"

#include "core/Log.h"
#include "core/ScreenScaling.h" // Required for: kScalingNames
#include "core/Strings.h"       // Required for: AsciiEqualsIgnoreCase()
#include "files/FileWriter.h"
#include "resources/Settings.h"

#include <cassert>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>

CPConfig* g_pConfig = nullptr;

namespace
{
// Whether "config.cfg" gets a setting: always, never, or only when it is not 0.
enum class PWritten
{
    Always,
    Never,
    WhenSet,
};

// One row per setting, in registration order. Exactly one of `intVariable` and `floatVariable` is set.
// Written rows go to "config.cfg" in this order, ints as "%d" and floats as "%.2f"; `blankBefore` puts an
// empty line in front of the row. An int row with `choices` is a named choice: the file holds the name,
// the variable its index (the default is index 0, and "when set" means another one).
struct PSettingRow
{
    const char* name;
    int32_t* intVariable;
    float* floatVariable;
    double defaultValue;
    PWritten written;
    bool blankBefore;
    std::span<const char* const> choices = {};
};

// Bound to an int variable that holds the index of one of a few names. A text that is none of them
// (ASCII case ignored) leaves the variable as it was and is kept, so that loading can report it.
class CPChoiceDator final : public CPDator
{
public:
    CPChoiceDator(int32_t* variable, std::span<const char* const> names)
        : m_variable(variable), m_names(names)
    {
    }

    CPDator& Set(std::string_view text) override
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (AsciiEqualsIgnoreCase(text, m_names[i]))
            {
                *m_variable = static_cast<int32_t>(i);
                m_rejected.reset();
                return *this;
            }
        m_rejected = std::string(text);
        return *this;
    }
    // A choice has no arithmetic.
    CPDator& Add(std::string_view) override { return *this; }
    CPDator& Subtract(std::string_view) override { return *this; }
    std::string ToString() const override { return m_names[Index()]; }
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPChoiceDator"; }

    // The variable's index, or 0 when something put a number out of range there.
    size_t Index() const
    {
        return *m_variable >= 0 && size_t(*m_variable) < m_names.size() ? size_t(*m_variable) : 0;
    }
    // The text the last Set could not take, once; nothing when it took it.
    std::optional<std::string> TakeRejected() { return std::exchange(m_rejected, std::nullopt); }
    std::span<const char* const> GetNames() const { return m_names; }

private:
    int32_t* m_variable;
    std::span<const char* const> m_names;
    std::optional<std::string> m_rejected;
};

const PSettingRow kSettings[] = {
    {"screenWidth", &g_screenWidth, nullptr, 640, PWritten::Always, false},
    {"screenHeight", &g_screenHeight, nullptr, 480, PWritten::Always, false},
    {"screenBPP", &g_screenBPP, nullptr, 16, PWritten::Always, false},
    {"fullScreen", &g_fullScreen, nullptr, 0, PWritten::Always, false},
    {"statistic", &g_statistic, nullptr, 0, PWritten::Always, false},
    {"splines", &g_splines, nullptr, 0, PWritten::Never, false},
    {"bboxes", &g_bboxes, nullptr, 0, PWritten::Always, false},
    {"channels", &g_channels, nullptr, 2, PWritten::Always, true},
    {"frequency", &g_frequency, nullptr, 22050, PWritten::Always, false},
    {"bitrate", &g_bitrate, nullptr, 8, PWritten::Always, false},
    {"soundVolume", nullptr, &g_soundVolume, 0.5, PWritten::Always, false},
    {"musicVolume", nullptr, &g_musicVolume, 0.5, PWritten::Always, false},
    {"windowed", &g_windowed, nullptr, 0, PWritten::WhenSet, false},
    {"scaling", &g_scaling, nullptr, 0, PWritten::WhenSet, false, kScalingNames},
    {"vsync", &g_vsync, nullptr, 0, PWritten::WhenSet, false},
};

// The program-wide references to the bindings, one per row.
RefPtr<CPDator> g_bindings[std::size(kSettings)];
} // namespace

CPConfig::CPConfig() : m_registry(std::make_unique<CPSettingsRegistry>())
{
    assert(!g_pConfig);
    g_pConfig = this;
    for (size_t n = 0; n < std::size(kSettings); ++n)
    {
        const PSettingRow& row = kSettings[n];
        if (row.intVariable)
        {
            *row.intVariable = static_cast<int32_t>(row.defaultValue);
            if (row.choices.empty())
                g_bindings[n] = MakeRef<CPIntDator>(row.intVariable);
            else
                g_bindings[n] = MakeRef<CPChoiceDator>(row.intVariable, row.choices);
        }
        else
        {
            *row.floatVariable = static_cast<float>(row.defaultValue);
            g_bindings[n] = MakeRef<CPFloatDator>(row.floatVariable);
        }
        m_registry->Register(row.name, g_bindings[n]);
    }
}

CPConfig::~CPConfig()
{
    ReleaseBindings();
    m_registry.reset();
    if (g_pConfig == this)
        g_pConfig = nullptr;
}

void CPConfig::Load(const std::string& path)
{
    m_registry->LoadSettings(path);
    // A choice the file names wrongly keeps its default, which is written back (or left out) at exit.
    for (size_t n = 0; n < std::size(kSettings); ++n)
    {
        auto* choice = dynamic_cast<CPChoiceDator*>(g_bindings[n].Get());
        if (!choice)
            continue;
        const std::optional<std::string> rejected = choice->TakeRejected();
        if (!rejected)
            continue;
        std::string names;
        for (const char* name : choice->GetNames())
            names += std::string(names.empty() ? "" : ", ") + name;
        LogMessage(kLogFormat, "%s: %s = %s is not one of %s; it stays %s\n", path.c_str(), kSettings[n].name,
                   rejected->c_str(), names.c_str(), choice->ToString().c_str());
    }
}

std::string FormatConfig()
{
    std::string text;
    for (const PSettingRow& row : kSettings)
    {
        const bool set = row.intVariable ? *row.intVariable != 0 : *row.floatVariable != 0.0f;
        if (row.written == PWritten::Never || (row.written == PWritten::WhenSet && !set))
            continue;
        char line[128];
        if (!row.choices.empty())
        {
            const int32_t value = *row.intVariable;
            const bool known = value >= 0 && size_t(value) < row.choices.size();
            if (!known && row.written == PWritten::WhenSet)
                continue;
            std::snprintf(line, sizeof line, "%s%s = %s\n", row.blankBefore ? "\n" : "", row.name,
                          row.choices[known ? size_t(value) : 0]);
        }
        else if (row.intVariable)
            std::snprintf(line, sizeof line, "%s%s = %d\n", row.blankBefore ? "\n" : "", row.name,
                          *row.intVariable);
        else
            std::snprintf(line, sizeof line, "%s%s = %.2f\n", row.blankBefore ? "\n" : "", row.name,
                          static_cast<double>(*row.floatVariable));
        text += line;
    }
    return text;
}

bool CPConfig::Write(const std::string& path) const
{
    const std::string text = FormatConfig();
    CPFileWriter writer(path, false);
    writer.Write(text.data(), text.size());
    return Succeeded(writer.Save());
}

void CPConfig::ReleaseBindings()
{
    for (RefPtr<CPDator>& binding : g_bindings)
        binding = nullptr;
}
