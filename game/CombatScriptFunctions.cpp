/*
 * Script entry points for combat. Shot maps a local point and direction into world space, flattens
 * them onto z = 0 and passes them to the weapons system. StopScript only asks a script to stop.
 */
#include "game/CombatScriptFunctions.h"

#include "game/WeaponsSystem.h"
#include "scene/RenderObject.h"
#include "script/LuaScript.h"
#include "script/ScriptFunctions.h"

#include <cmath>

int ScriptShot(lua_State* L)
{
    const std::string_view weapon = ArgRequiredText(L, 1);
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 2);
    const PVector3 point = ArgVector3(L, 3);
    // Arguments 3 to 5 are the point, so the direction starts at argument 6.
    const PVector3 along = ArgVector3(L, 6);
    if (!object || !g_pWeaponsSystem)
        return 0;
    const PVector4 a = Vec3Transform(point, object->GetWorldMatrix());
    const PVector4 b = Vec3Transform(point + along, object->GetWorldMatrix());
    // The direction is the difference of two transformed points, so the matrix's translation
    // cancels and only its turn and scale remain.
    PVector2 direction = {b.x - a.x, b.y - a.y};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero-length direction is passed on as the zero vector instead of being divided by zero.
    if (length != 0.0f)
        direction /= length;
    g_pWeaponsSystem->Fire(weapon, {a.x, a.y, 0.0f}, {direction.x, direction.y, 0.0f});
    return 0;
}

int ScriptStopScript(lua_State* L)
{
    if (CPLuaScript* script = ArgObject<CPLuaScript>(L, 1))
        script->RequestStop();
    return 0;
}
