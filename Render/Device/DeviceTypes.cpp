/*
 * Turns a PStatus into text for the engine log: either its symbolic name or a one-sentence
 * explanation. Both cover P_OK, P_FAIL and the four device failure codes.
 */
#include "Render/Device/DeviceTypes.h"

const char* GetDeviceErrorName(PStatus status)
{
    switch (status)
    {
    case P_OK:
        return "P_OK";
    case P_FAIL:
        return "P_FAIL";
    case P_DEVICE_LOST:
        return "P_DEVICE_LOST";
    case P_DEVICE_NOT_RESET:
        return "P_DEVICE_NOT_RESET";
    case P_INVALID_CALL:
        return "P_INVALID_CALL";
    case P_OUT_OF_VIDEO_MEMORY:
        return "P_OUT_OF_VIDEO_MEMORY";
    default:
        // Codes outside the list still tell which side they fall on. Failed() separates failure
        // codes from success codes.
        return Failed(status) ? "unknown error" : "unknown success";
    }
}

const char* GetDeviceErrorDescription(PStatus status)
{
    switch (status)
    {
    case P_OK:
        return "The call succeeded.";
    case P_FAIL:
        return "The call failed.";
    case P_DEVICE_LOST:
        return "The device is lost and can't be reset yet.";
    case P_DEVICE_NOT_RESET:
        return "The device is lost and can be reset.";
    case P_INVALID_CALL:
        return "The call is invalid: a parameter is out of range or the device is in the wrong state.";
    case P_OUT_OF_VIDEO_MEMORY:
        return "There is not enough video memory for the request.";
    default:
        // Every unlisted code, success or failure, gets the same placeholder description.
        return "No description.";
    }
}
