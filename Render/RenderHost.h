#pragma once
// What the rest of Render/ needs of the renderer: effects, textures and vertex buffers make their device
// resources on its device; materials and render blocks hand it the frame being built. The renderer
// implements it and makes itself the host for as long as it exists, so that none of them knows the renderer.

class CPDevice;
class CPIVBlock;
class CPMaterial;
class CPRenderBlock;

class IPRenderHost
{
public:
    // The device; null before it is made and after it is released.
    virtual CPDevice* GetDevice() const = 0;
    // Enters a material into the render tree (a material calls it the first time something is queued on it).
    virtual void RegisterMaterial(CPMaterial* material) = 0;
    // A material calls it for each piece it queues, for the bounding-box display.
    virtual void AddDebugBoxes(const CPIVBlock& piece) = 0;
    // A submitted block is refreshed at the start of the next frame.
    virtual void AddToUpdateList(CPRenderBlock* block) = 0;

protected:
    ~IPRenderHost() = default;
};

// The renderer; null when there is none.
IPRenderHost* GetRenderHost();
// The renderer's device; null when there is no renderer or no device.
CPDevice* GetRenderDevice();
// Called by the renderer only, with itself when made and null when destroyed.
void SetRenderHost(IPRenderHost* host);
