#pragma once
// The OpenGL context of the main window, on SDL. The GL device of the renderer draws through it; nothing
// but platform/ talks to SDL.

#include <cstdint>
#include <string>

// Creates an OpenGL 3.3 core context on the main window (platform/MainWindow.h) and makes it current. Answers
// false (and fills `error`) when there is no main window or the driver can't give such a context.
bool CreateGLContext(std::string* error = nullptr);
// Destroys the context; harmless when there is none. Call it before the main window is destroyed (and
// destroy the GL device before it); once the window is gone the calls below do nothing.
void DestroyGLContext();
bool HasGLContext();
// Makes the context current on the calling thread again (after another library changed it).
bool MakeGLContextCurrent();
// Shows the frame drawn into the window's default framebuffer.
void SwapGLBuffers();
// 0: present immediately, 1: wait for the vertical blank. Answers false when the driver refuses.
bool SetGLSwapInterval(int32_t interval);
// Size in pixels of the window's default framebuffer (0, 0 without a window).
void GetGLDrawableSize(int32_t& width, int32_t& height);
