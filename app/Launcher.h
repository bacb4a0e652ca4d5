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

// Shows the settings dialog over the current screen settings and, on OK with an entry selected, copies the
// chosen mode into them. Answers the dialog's result (1 OK, 2 Cancel, 1002 closed).
int RunSettingsDialog();
// Shows the launcher. Answers 1001 for "Старт" and 1002 for "Выход" or closing it.
int RunLauncherDialog();
