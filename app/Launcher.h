#pragma once
// The launcher and its settings dialog: what their buttons do and the table of video modes they offer.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

struct PVideoMode
{
    int32_t width;
    int32_t height;
    int32_t bits;
};

inline constexpr PVideoMode kVideoModes[] = {
    {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}, {640, 480, 32}, {800, 600, 32}, {1024, 768, 32},
};
inline constexpr int kVideoModeCount = static_cast<int>(std::size(kVideoModes));

// "%dx%dx%d" for each mode, in table order.
std::vector<std::string> FormatVideoModes();
// The first mode equal to the given screen settings, or 0 when none is.
int FindVideoMode(int32_t width, int32_t height, int32_t bits);

// Screen sizes the renderer can make a back buffer of; a setting outside them can't start the game.
inline constexpr int32_t kMinScreenSide = 200;
inline constexpr int32_t kMaxScreenSide = 8192;
// Replaces a screen width or height outside kMinScreenSide ... kMaxScreenSide (a corrupt or hand-edited
// config.cfg) by the nearest mode of the table, logging each repaired key on channel 1. Answers whether
// anything was repaired.
bool RepairScreenSettings();

// Shows the settings dialog over the current screen settings and, on OK with an entry selected, copies the
// chosen mode into them. Answers the dialog's result (1 OK, 2 Cancel, 1002 closed).
int RunSettingsDialog();
// Shows the launcher. Answers 1001 for "Старт" and 1002 for "Выход" or closing it.
int RunLauncherDialog();
