#include "core/GameSettings.h"

// The defaults are set by app/Config's table when the configuration is created; these hold until then.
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
int32_t g_windowed = 0;
int32_t g_scaling = 0;
int32_t g_vsync = 0;
