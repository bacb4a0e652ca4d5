#include "app/Config.h"

#include "files/FileWriter.h"
#include "resources/Settings.h"

#include <cassert>
#include <cstdio>
#include <iterator>

int32_t g_screenWidth = 640;
int32_t g_screenHeight = 480;
int32_t g_screenBPP = 16;
int32_t g_fullScreen = 0;
int32_t g_statistic = 0;
int32_t g_splines = 0;
int32_t g_bboxes = 0;
int32_t g_channels = 2;
int32_t g_frequency = 22050;
int32_t g_bitrate = 8;
float g_soundVolume = 0.5f;
float g_musicVolume = 0.5f;

CPConfig* g_pConfig = nullptr;

namespace
{
struct PIntSetting
{
    const char* name;
    int32_t* variable;
    int32_t defaultValue;
};

const PIntSetting kIntSettings[] = {
    {"screenWidth", &g_screenWidth, 640},
    {"screenHeight", &g_screenHeight, 480},
    {"screenBPP", &g_screenBPP, 16},
    {"fullScreen", &g_fullScreen, 0},
    {"statistic", &g_statistic, 0},
    {"splines", &g_splines, 0},
    {"bboxes", &g_bboxes, 0},
    {"channels", &g_channels, 2},
    {"frequency", &g_frequency, 22050},
    {"bitrate", &g_bitrate, 8},
};

struct PFloatSetting
{
    const char* name;
    float* variable;
    float defaultValue;
};

const PFloatSetting kFloatSettings[] = {
    {"soundVolume", &g_soundVolume, 0.5f},
    {"musicVolume", &g_musicVolume, 0.5f},
};

// The program-wide references to the bindings, in registration order: the int settings, then the float ones.
RefPtr<CPDator> g_bindings[std::size(kIntSettings) + std::size(kFloatSettings)];
} // namespace

CPConfig::CPConfig() : m_registry(new CPSettingsRegistry())
{
    assert(!g_pConfig);
    g_pConfig = this;
    size_t n = 0;
    for (const PIntSetting& setting : kIntSettings)
    {
        *setting.variable = setting.defaultValue;
        g_bindings[n] = MakeRef<CPIntDator>(setting.variable);
        m_registry->Register(setting.name, g_bindings[n++]);
    }
    for (const PFloatSetting& setting : kFloatSettings)
    {
        *setting.variable = setting.defaultValue;
        g_bindings[n] = MakeRef<CPFloatDator>(setting.variable);
        m_registry->Register(setting.name, g_bindings[n++]);
    }
}

CPConfig::~CPConfig()
{
    ReleaseBindings();
    delete m_registry;
    if (g_pConfig == this)
        g_pConfig = nullptr;
}

void CPConfig::Load(const std::string& path)
{
    m_registry->LoadSettings(path);
}

std::string FormatConfig()
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "screenWidth = %d\nscreenHeight = %d\nscreenBPP = %d\nfullScreen = %d\nstatistic = %d\n"
                  "bboxes = %d\n\nchannels = %d\nfrequency = %d\nbitrate = %d\nsoundVolume = %.2f\n"
                  "musicVolume = %.2f\n",
                  g_screenWidth, g_screenHeight, g_screenBPP, g_fullScreen, g_statistic, g_bboxes, g_channels,
                  g_frequency, g_bitrate, static_cast<double>(g_soundVolume),
                  static_cast<double>(g_musicVolume));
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
