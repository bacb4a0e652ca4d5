/*
 * Holds the one renderer host pointer that SetRenderHost installs and the getters read.
 */
#include "Render/RenderHost.h"

namespace
{
IPRenderHost* s_host = nullptr;
} // namespace

IPRenderHost* GetRenderHost()
{
    return s_host;
}

CPDevice* GetRenderDevice()
{
    return s_host ? s_host->GetDevice() : nullptr;
}

void SetRenderHost(IPRenderHost* host)
{
    s_host = host;
}
