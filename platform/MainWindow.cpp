#include "platform/MainWindow.h"

#include <SDL2/SDL.h>

#include <cstdlib> // Required for: std::getenv
#include <cstring> // Required for: std::strcmp
#include <string>

namespace
{
SDL_Window* g_window = nullptr;
bool g_videoStarted = false;
bool g_headless = false;
// The size the main window has when framed, kept while it is full screen.
int g_framedWidth = 640;
int g_framedHeight = 480;

// Borderless and as large as the desktop, in SDL's full-screen state.
void MakeFullScreen(SDL_Window* window)
{
    // The window is made desktop-sized itself too, so it covers the screen even where no window manager
    // applies the full-screen state.
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowResizable(window, SDL_FALSE);
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
    {
        SDL_SetWindowPosition(window, 0, 0);
        SDL_SetWindowSize(window, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void MakeFramed(SDL_Window* window)
{
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowResizable(window, SDL_TRUE);
    SDL_SetWindowSize(window, g_framedWidth, g_framedHeight);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// Where no Wayland display is named, SDL would still probe for one, and the Wayland library prints its own
// complaint about XDG_RUNTIME_DIR on stderr when there is none; so the Wayland driver is left out of the
// drivers SDL tries. A driver the player chose (SDL_VIDEODRIVER) stays as chosen.
void SkipWaylandWithoutDisplay()
{
    const auto named = [](const char* variable)
    {
        const char* value = std::getenv(variable);
        return value && *value;
    };
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) || named("WAYLAND_DISPLAY") || named("WAYLAND_SOCKET"))
        return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || SDL_strcasecmp(name, "wayland") == 0)
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
} // namespace

bool InitVideo(bool headless, std::string* error)
{
    if (g_videoStarted)
        return true;
    g_headless = headless;
    if (headless)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    else
        SkipWaylandWithoutDisplay();
    // The window procedure decides what closing means; SDL must not add a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SIGTERM and SIGINT are ours (platform/Signals): a script busy in a loop must hear of them too.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; a player would wait for a window that
    // never comes, so only --headless may run on them.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!headless && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (error)
            *error = "no display";
        return false;
    }
    g_videoStarted = true;
    return true;
}

void ShutdownVideo()
{
    DestroyMainWindow();
    if (g_videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_videoStarted = false;
}

bool IsHeadlessVideo()
{
    return g_headless;
}

bool IsVideoStarted()
{
    return g_videoStarted;
}

void* CreateMainWindow(const PWindowOptions& options, std::string* error)
{
    if (!g_videoStarted || g_window)
    {
        if (error)
            *error = g_window ? "the main window exists already" : "video is not started";
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int width = options.width;
    int height = options.height;
    g_framedWidth = width;
    g_framedHeight = height;
    if (!options.framed)
    {
        // Borderless and full screen at the desktop's own mode; the renderer scales its back buffer of
        // screen width x height into it ("scaling" of config.cfg). The window is made desktop-sized itself
        // too, so it covers the screen even where no window manager applies the full-screen state.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = 0;
        y = 0;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
        {
            width = desktop.w;
            height = desktop.h;
        }
    }
    else
        flags |= SDL_WINDOW_RESIZABLE;
    g_window = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    if (!g_window && error)
        *error = SDL_GetError();
    return g_window;
}

void DestroyMainWindow()
{
    if (g_window)
        SDL_DestroyWindow(g_window);
    g_window = nullptr;
}

void HideMainWindow()
{
    if (g_window)
        SDL_HideWindow(g_window);
}

void* GetMainWindow()
{
    return g_window;
}

void GetMainWindowDrawableSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (g_window)
        SDL_GL_GetDrawableSize(g_window, &width, &height);
}

void HideSystemCursor()
{
    if (g_videoStarted)
        SDL_ShowCursor(SDL_DISABLE);
}

bool IsMainWindowFullScreen()
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool SetMainWindowFullScreen(bool fullScreen)
{
    if (!g_window || g_headless || fullScreen == IsMainWindowFullScreen())
        return IsMainWindowFullScreen();
    if (fullScreen)
    {
        SDL_GetWindowSize(g_window, &g_framedWidth, &g_framedHeight);
        MakeFullScreen(g_window);
    }
    else
        MakeFramed(g_window);
    return IsMainWindowFullScreen();
}
