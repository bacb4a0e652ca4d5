#pragma once
// The main window on SDL: starting video, making the window, full screen and windowed play.

#include <cstdint>
#include <string>

// Starts the video subsystem. With `headless`, SDL's offscreen driver gives real OpenGL and no visible
// window. Answers false (and fills `error`) when no video device can be opened.
bool InitVideo(bool headless, std::string* error = nullptr);
void ShutdownVideo();
bool IsHeadlessVideo();
// Whether InitVideo succeeded and ShutdownVideo has not been called since.
bool IsVideoStarted();

struct PWindowOptions
{
    std::string title;
    int32_t width = 640;
    int32_t height = 480;
    // true: a normal window with caption and borders; false: borderless and full screen.
    bool framed = false;
};

// Creates and shows the main window (with an OpenGL surface). Answers the native handle, or null.
void* CreateMainWindow(const PWindowOptions& options, std::string* error = nullptr);
void DestroyMainWindow();
// Takes the main window off the screen (it stays until destroyed), so that a message box is not behind it.
void HideMainWindow();
void* GetMainWindow();
// Size of the main window's drawable area in pixels (0, 0 when there is no window).
void GetMainWindowDrawableSize(int32_t& width, int32_t& height);
// Hides the system pointer over the main window.
void HideSystemCursor();
// Whether the main window covers the screen (false without a window).
bool IsMainWindowFullScreen();
// Switches the main window between full screen and a framed, resizable window; the window comes back at
// the size it had when it was last framed (at first the size it was made with). Nothing without a window
// or with --headless. Answers whether the window is full screen now.
bool SetMainWindowFullScreen(bool fullScreen);
