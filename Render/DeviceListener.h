#pragma once
// Holders of device resources embed a device listener: when the device is lost they drop what they hold
// there, and when it is back they make it again. The renderer walks the listeners in registration order.

#include <vector>

class IPDeviceListener
{
public:
    IPDeviceListener();
    virtual ~IPDeviceListener();
    IPDeviceListener(const IPDeviceListener&) = delete;
    IPDeviceListener& operator=(const IPDeviceListener&) = delete;

    virtual void OnDeviceLost() = 0;
    virtual void OnDeviceReset() = 0;
};

// Calls OnDeviceLost on every listener, in registration order.
void NotifyDeviceLost();
// Calls OnDeviceReset on every listener, in registration order.
void NotifyDeviceReset();
