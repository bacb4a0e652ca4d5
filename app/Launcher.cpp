/*
 * Keeps the screen globals that config.cfg sets usable and connects them to the launcher's
 * settings dialog. RepairScreenSettings replaces bad sizes with a mode of kVideoModes. The dialog
 * is shown the table as text with the current mode preselected, and a mode chosen there is written
 * back into the globals.
 */
#include "app/Launcher.h"

#include "app/Config.h"
#include "core/Log.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <cstdlib> // Required for: std::abs
#include <utility>

bool RepairScreenSettings()
{
    auto inRange = [](int32_t side) { return side >= kMinScreenSide && side <= kMaxScreenSide; };
    if (inRange(g_screenWidth) && inRange(g_screenHeight))
        return false;
    // The nearest mode by the sides that are usable; with neither, the first mode (the default screen).
    const PVideoMode* nearest = &kVideoModes[0];
    int64_t best = INT64_MAX;
    for (const PVideoMode& mode : kVideoModes)
    {
        int64_t distance = 0;
        if (inRange(g_screenWidth))
            distance += std::abs(int64_t{mode.width} - g_screenWidth);
        if (inRange(g_screenHeight))
            distance += std::abs(int64_t{mode.height} - g_screenHeight);
        if (distance < best)
        {
            best = distance;
            nearest = &mode;
        }
    }
    for (const auto& [name, side] :
         {std::pair{"screenWidth", g_screenWidth}, std::pair{"screenHeight", g_screenHeight}})
        if (!inRange(side))
            LogMessage(kLogFormat, "config.cfg: %s = %d is out of range (%d ... %d); the screen is %dx%d\n",
                       name, static_cast<int>(side), static_cast<int>(kMinScreenSide),
                       static_cast<int>(kMaxScreenSide), static_cast<int>(nearest->width),
                       static_cast<int>(nearest->height));
    g_screenWidth = nearest->width;
    g_screenHeight = nearest->height;
    return true;
}

std::vector<std::string> FormatVideoModes()
{
    std::vector<std::string> texts;
    for (const PVideoMode& mode : kVideoModes)
        texts.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                        std::to_string(mode.bits));
    return texts;
}

int FindVideoMode(int32_t width, int32_t height, int32_t bits)
{
    for (int i = 0; i < kVideoModeCount; ++i)
        if (kVideoModes[i].width == width && kVideoModes[i].height == height && kVideoModes[i].bits == bits)
            return i;
    // With no match the dialog preselects entry 0 rather than nothing.
    return 0;
}

int RunSettingsDialog()
{
    int chosen = -1;
    bool windowed = g_windowed != 0;
    const int result = ShowSettingsDialog(
        FormatVideoModes(), FindVideoMode(g_screenWidth, g_screenHeight, g_screenBPP), chosen, windowed);
    // The windowed choice is kept on OK even when no mode is selected.
    if (result == kDialogOk)
        g_windowed = windowed ? 1 : 0;
    if (result == kDialogOk && chosen >= 0 && chosen < kVideoModeCount)
    {
        g_screenWidth = kVideoModes[chosen].width;
        g_screenHeight = kVideoModes[chosen].height;
        g_screenBPP = kVideoModes[chosen].bits;
    }
    return result;
}

int RunLauncherDialog()
{
    // The settings dialog's result is dropped, since its changes are already in the globals.
    return ShowLauncherDialog([] { RunSettingsDialog(); });
}
