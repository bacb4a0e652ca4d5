#pragma once
// Failed device calls go to the engine log with where they were made and what the failure means.

#include "Render/Device/DeviceTypes.h" // Required for: PStatus, GetDeviceErrorName()

#include <string_view>

// Logs "DXError if <source> on line <line>" with the failure's name and description (channel 0). `file` is
// the caller's __FILE__; the line names it as SourceName does.
void LogDeviceError(const char* file, int line, PStatus status);

// A source file as the repository names it, without its extension ("Render/Texture" for the __FILE__ of
// Render/Texture.cpp), whatever folder the build ran in. A path outside the repository loses only its
// extension.
std::string_view SourceName(std::string_view file);

// Evaluates a device call; a failure is logged with this place. Answers the status.
#define P_CHECK_DEVICE(call) CheckDeviceCall((call), __FILE__, __LINE__)

inline PStatus CheckDeviceCall(PStatus status, const char* file, int line)
{
    if (Failed(status))
        LogDeviceError(file, line, status);
    return status;
}
