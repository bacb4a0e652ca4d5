#include "platform/GLContext.h"

#include "platform/MainWindow.h" // Required for: GetMainWindow()

#include <SDL2/SDL.h>

namespace
{
SDL_GLContext g_context = nullptr;
SDL_Window* g_contextWindow = nullptr;

// Whether the window the context was made on still exists.
bool WindowAlive()
{
    return g_contextWindow && GetMainWindow() == g_contextWindow;
}
} // namespace

bool CreateGLContext(std::string* error)
{
    if (g_context)
        return true;
    auto* window = static_cast<SDL_Window*>(GetMainWindow());
    if (!window)
    {
        if (error)
            *error = "there is no main window";
        return false;
    }
    // Only the context's version and profile: the framebuffer attributes belong to the window, which was
    // made with SDL's defaults (the device draws into its own framebuffer and needs nothing of them).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    g_context = SDL_GL_CreateContext(window);
    if (!g_context)
    {
        if (error)
            *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    g_contextWindow = window;
    if (SDL_GL_MakeCurrent(window, g_context) != 0)
    {
        if (error)
            *error = std::string("the OpenGL context can't be made current: ") + SDL_GetError();
        DestroyGLContext();
        return false;
    }
    return true;
}

void DestroyGLContext()
{
    if (!g_context)
        return;
    SDL_GL_MakeCurrent(WindowAlive() ? g_contextWindow : nullptr, nullptr);
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    g_contextWindow = nullptr;
}

bool HasGLContext()
{
    return g_context != nullptr;
}

bool MakeGLContextCurrent()
{
    return g_context && WindowAlive() && SDL_GL_MakeCurrent(g_contextWindow, g_context) == 0;
}

void SwapGLBuffers()
{
    if (g_context && WindowAlive())
        SDL_GL_SwapWindow(g_contextWindow);
}

bool SetGLSwapInterval(int32_t interval)
{
    return g_context && SDL_GL_SetSwapInterval(interval) == 0;
}

void GetGLDrawableSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (WindowAlive())
        SDL_GL_GetDrawableSize(g_contextWindow, &width, &height);
}
