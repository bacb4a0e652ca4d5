#pragma once
// The program-wide settings of "config.cfg": plain variables that the subsystems using them read directly.
// app/Config binds them to their names, reads them at start-up and writes them back when the game ends.

#include <cstdint>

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
extern int32_t g_windowed;     // "windowed": play in a window instead of full screen (our own key)
extern int32_t g_scaling;     // "scaling": how the picture fills the window, a PScaling (our own key)
extern int32_t g_vsync;       // "vsync": present at the vertical blank (our own key)
