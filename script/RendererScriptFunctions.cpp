/*
 * Script entry points for renderer state: drawing an object tree into the dynamic block, the fade
 * level and the vertical sync flag, each working when g_pRender is null.
 */
#include "script/RendererScriptFunctions.h"

#include "core/GameSettings.h" // Required for: g_vsync
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "scene/RenderObject.h"
#include "script/ScriptFunctions.h"

int ScriptDrawDynamicObject(lua_State* L)
{
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    CPRenderBlock* block = g_pRender ? g_pRender->GetDynamicBlock() : nullptr;
    if (object && block)
        AddObjectTree(*block, object);
    return 0;
}

int ScriptSetFade(lua_State* L)
{
    // ArgNumber gives 0 for a missing or non-numeric argument, so SetFade() with no level sets 0.
    const float level = ToFloat(ArgNumber(L, 1));
    if (g_pRender)
        g_pRender->SetFade(level);
    return 0;
}

int ScriptGetVerticalSync(lua_State* L)
{
    // Any non-zero stored value reads as true.
    PushFlag(L, g_vsync != 0);
    return 1;
}

int ScriptSetVerticalSync(lua_State* L)
{
    const bool on = ArgFlag(L, 1);
    // Without a renderer the setting is still kept for the next start.
    if (g_pRender)
        g_pRender->SetVerticalSync(on);
    else
        g_vsync = on ? 1 : 0;
    return 0;
}
