#pragma once
// Shared by the scene tests: a kernel of their own, a fixed frame time, the script side of render objects
// recorded instead of sent, and small object builders.

#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "scene/ObjectEvents.h"
#include "scene/RenderObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scenetest
{
// What the object sent towards a script: a started script (command empty) or an event.
struct PScriptCall
{
    CPLuaScript* script = nullptr;
    std::string command; // empty for a start
    std::string parameter;
    int32_t priority = 0;
};

inline std::vector<PScriptCall>& ScriptCalls()
{
    static std::vector<PScriptCall> calls;
    return calls;
}

// A script address that is never dereferenced.
inline CPLuaScript* FakeScript(int n)
{
    static char scripts[8];
    return reinterpret_cast<CPLuaScript*>(&scripts[n]);
}

// A render object that counts its animation-end notifications.
class CPCountingObject : public CPRenderObject
{
public:
    using CPRenderObject::CPRenderObject;
    void OnAnimationEnd() override
    {
        ++ends;
        CPRenderObject::OnAnimationEnd();
    }
    int ends = 0;
};

class CPSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyAllObjects(false);
        ScriptCalls().clear();
        PObjectScriptHandlers handlers;
        handlers.startScript = [](CPLuaScript* script, int32_t priority) {
            ScriptCalls().push_back({script, "", "", priority});
        };
        handlers.sendCommand = [](CPLuaScript* script, const char* command, const std::string& parameter) {
            ScriptCalls().push_back({script, command, parameter, 0});
        };
        SetObjectScriptHandlers(handlers);
        kernel = std::make_unique<CPKernel>();
        g_deltaTime = 0.0f;
    }
    void TearDown() override
    {
        kernel.reset();
        SetObjectScriptHandlers({});
        g_deltaTime = 0.0f;
        DestroyAllObjects(false);
    }

    // One kernel pass of `seconds`, then the collection the kernel loop would make.
    void Pass(float seconds)
    {
        g_deltaTime = seconds;
        kernel->RunPass();
        CollectDeletedObjects();
    }

    // The events (not the starts) sent so far, as "command parameter".
    static std::vector<std::string> Events()
    {
        std::vector<std::string> out;
        for (const PScriptCall& call : ScriptCalls())
            if (!call.command.empty())
                out.push_back(call.command + " " + call.parameter);
        return out;
    }

    std::unique_ptr<CPKernel> kernel;
};

// A track of `n` keys, each key k translating by (10 k, 0, 0), with the given durations.
inline RefPtr<CPPartAnimation> MakeTrack(const std::vector<float>& durations)
{
    std::vector<PMatrix> matrices;
    for (size_t k = 0; k < durations.size(); ++k)
        matrices.push_back(MatrixTranslation(10.0f * static_cast<float>(k), 0.0f, 0.0f));
    RefPtr<CPPartAnimation> track = MakeRef<CPPartAnimation>();
    track->SetKeys(matrices, durations);
    return track;
}

inline PVertex MakeVertex(float x, float y, float z)
{
    PVertex v;
    v.position = {x, y, z};
    v.normal = {0.0f, 0.0f, 1.0f};
    v.diffuse = 0xFF102030u;
    v.specular = 0x01020304u;
    v.tex0 = {0.25f, 0.5f};
    v.tex1 = {0.75f, 1.0f};
    return v;
}
} // namespace scenetest
