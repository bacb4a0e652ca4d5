#include "Render/Device/DeviceError.h"

#include "core/Log.h"

void LogDeviceError(const char* file, int line, PStatus status)
{
    LogMessage(kLogError, "DXError if %s on line %d\n%s\n%s\n", file, line, GetDeviceErrorName(status),
               GetDeviceErrorDescription(status));
}
