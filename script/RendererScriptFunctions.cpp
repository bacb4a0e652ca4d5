#include "script/RendererScriptFunctions.h"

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
    const float level = ToFloat(ArgNumber(L, 1));
    if (g_pRender)
        g_pRender->SetFade(level);
    return 0;
}
