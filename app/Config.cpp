#include "app/Config.h"

#include "files/FileWriter.h"
#include "resources/Settings.h"

#include <cassert>
#include <cstdio>
#include <iterator>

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
// empty line in front of the row.
struct PSettingRow
{
    const char* name;
    int32_t* intVariable;
    float* floatVariable;
    double defaultValue;
    PWritten written;
    bool blankBefore;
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
            g_bindings[n] = MakeRef<CPIntDator>(row.intVariable);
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
        if (row.intVariable)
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
