#pragma once
// The game's settings: program-wide variables read directly by the subsystems that use them, bound to the
// names of "config.cfg", read at start-up and written back when the game ends.

#include <cstdint>
#include <string>

extern int32_t g_screenWidth;  // "screenWidth", pixels
extern int32_t g_screenHeight; // "screenHeight", pixels
extern int32_t g_screenBPP;    // "screenBPP", colour depth in bits
extern int32_t g_fullScreen;   // "fullScreen"
extern int32_t g_statistic;    // "statistic": show the frame statistics
extern int32_t g_splines;      // "splines": show the splines' paths
extern int32_t g_bboxes;       // "bboxes": draw the objects' collision boxes
extern int32_t g_channels;     // "channels" of the sound output
extern int32_t g_frequency;    // "frequency" of the sound output, Hz
extern int32_t g_bitrate;      // "bitrate": bits per sample of the sound output
extern float g_soundVolume;    // "soundVolume", 0 ... 1
extern float g_musicVolume;    // "musicVolume", 0 ... 1

class CPSettingsRegistry;

// The configuration registry: binds every setting name to its variable and reads and writes "config.cfg".
class CPConfig
{
public:
    static constexpr const char* kPath = "config.cfg";

    // Sets the defaults and registers the twelve settings in table order.
    CPConfig();
    ~CPConfig();
    CPConfig(const CPConfig&) = delete;
    CPConfig& operator=(const CPConfig&) = delete;

    // Applies the lines of the file; a missing file leaves the defaults. Names it doesn't know are ignored.
    void Load(const std::string& path = kPath);
    // Writes the eleven-line file from the current values. The old file stays whole if the write fails.
    bool Write(const std::string& path = kPath) const;
    // Releases the program-wide references to the bindings (the registry keeps its own until destroyed).
    void ReleaseBindings();
    CPSettingsRegistry& GetRegistry() { return *m_registry; }

private:
    CPSettingsRegistry* m_registry;
};

extern CPConfig* g_pConfig;

// The text Write puts in the file for the current values.
std::string FormatConfig();
