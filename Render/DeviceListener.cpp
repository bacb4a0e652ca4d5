#include "Render/DeviceListener.h"

#include <algorithm>

namespace
{
std::vector<IPDeviceListener*>& Listeners()
{
    static std::vector<IPDeviceListener*> listeners;
    return listeners;
}

template <class F> void ForEachListener(F f)
{
    // A listener may go away (or come) while the list is walked: walk a copy, skip those gone.
    const std::vector<IPDeviceListener*> snapshot = Listeners();
    for (IPDeviceListener* listener : snapshot)
        if (std::find(Listeners().begin(), Listeners().end(), listener) != Listeners().end())
            f(listener);
}
} // namespace

IPDeviceListener::IPDeviceListener() { Listeners().push_back(this); }

IPDeviceListener::~IPDeviceListener() { std::erase(Listeners(), this); }

void NotifyDeviceLost()
{
    ForEachListener([](IPDeviceListener* listener) { listener->OnDeviceLost(); });
}

void NotifyDeviceReset()
{
    ForEachListener([](IPDeviceListener* listener) { listener->OnDeviceReset(); });
}
