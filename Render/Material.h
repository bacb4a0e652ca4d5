#pragma once
// The material a render object is drawn with: the shared pairing of a render group, an effect and a texture
// set. This is the bare engine object the scene code holds; the material manager and the draw queues extend
// it.

#include "core/RefObject.h"

class CPMaterial : public CPRefObject
{
public:
    CPMaterial() = default;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPMaterial"; }
};
