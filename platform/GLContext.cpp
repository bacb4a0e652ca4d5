#include "platform/GLContext.h"

#include "platform/Window.h" // Required for: GetMainWindow()

#include <SDL2/SDL.h>

namespace
{
SDL_GLContext g_context = nullptr;
SDL_Window* g_contextWindow = nullptr;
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
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The device renders into its own framebuffer; the window's only receives the finished picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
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
    SDL_GL_MakeCurrent(g_contextWindow, nullptr);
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
    return g_context && SDL_GL_MakeCurrent(g_contextWindow, g_context) == 0;
}

void SwapGLBuffers()
{
    if (g_context)
        SDL_GL_SwapWindow(g_contextWindow);
}

bool SetGLSwapInterval(int32_t interval)
{
    return g_context && SDL_GL_SetSwapInterval(interval) == 0;
}

void GetGLDrawableSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (g_contextWindow)
        SDL_GL_GetDrawableSize(g_contextWindow, &width, &height);
}
