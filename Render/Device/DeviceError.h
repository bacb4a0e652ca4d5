#pragma once
// Failed device calls go to the engine log with where they were made and what the failure means.

#include "Render/Device/DeviceTypes.h" // Required for: PStatus, GetDeviceErrorName()

// Logs "DXError if <file> on line <line>" with the failure's name and description (channel 0).
void LogDeviceError(const char* file, int line, PStatus status);

// Evaluates a device call; a failure is logged with this place. Answers the status.
#define P_CHECK_DEVICE(call) CheckDeviceCall((call), __FILE__, __LINE__)

inline PStatus CheckDeviceCall(PStatus status, const char* file, int line)
{
    if (Failed(status))
        LogDeviceError(file, line, status);
    return status;
}
