#include "app/Launcher.h"

#include "app/Config.h"
#include "platform/Dialogs.h"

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
    return 0;
}

int RunSettingsDialog()
{
    int chosen = -1;
    const int result = ShowSettingsDialog(FormatVideoModes(),
                                          FindVideoMode(g_screenWidth, g_screenHeight, g_screenBPP), chosen);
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
    return ShowLauncherDialog([] { RunSettingsDialog(); });
}
