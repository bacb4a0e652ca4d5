#include "game/GameScriptFunctions.h"

#include "core/GlobalTimer.h"
#include "Render/Camera.h"
#include "Render/PRender.h"
#include "script/ScriptFunctions.h"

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
