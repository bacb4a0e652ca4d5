#include "game/GameScriptFunctions.h"

#include "core/GlobalTimer.h"
#include "game/StarField.h"
#include "Render/Camera.h"
#include "Render/PRender.h"
#include "script/ScriptFunctions.h"

#include <utility>

int ScriptClearTimer(lua_State*)
{
    g_deltaTime = 0.0f;
    return 0;
}

int ScriptSetDefaultCamera(lua_State*)
{
    RefPtr<CPPerspectiveCamera> camera = MakeRef<CPPerspectiveCamera>();
    camera->LookAt({0.0f, 0.0f, 120.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    camera->SetPerspective(0.17453294f, 10.0f, 500.0f);
    camera->Update();
    if (g_pRender)
        g_pRender->SetGroupCamera(kGameCameraGroup, camera);
    return 0;
}

int ScriptCreateStarField(lua_State* L)
{
    const float x0 = ToFloat(ArgNumber(L, 1));
    const float x1 = ToFloat(ArgNumber(L, 2));
    const float y0 = ToFloat(ArgNumber(L, 3));
    const float y1 = ToFloat(ArgNumber(L, 4));
    const int32_t count = TruncateToInt(ArgNumber(L, 5));
    RefPtr<CPStarField> field = MakeRef<CPStarField>();
    field->Fill(x0, x1, y0, y1, count);
    field->Advance(0.0f, 0.0f);
    PushOwnedObject(L, std::move(field));
    return 1;
}
