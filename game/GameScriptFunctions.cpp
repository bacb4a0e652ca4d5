/*
 * Script entry points that read and change the global level, enemy table, input, render and timer
 * state. Each one checks its global before use and pushes a fixed count of answers. The
 * player-state functions write the level's public fields directly, and the score setters tell the
 * interface scripts to redraw.
 */
#include "game/GameScriptFunctions.h"

#include "core/GlobalTimer.h"
#include "core/SegmentQuery.h"
#include "game/EnemyTable.h"
#include "game/Level.h"
#include "game/Spline.h"
#include "game/StarField.h"
#include "Input/NInput.h"
#include "Render/Camera.h"
#include "Render/PRender.h"
#include "scene/RenderObject.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace
{
// The heading RotateToPlayer measures: acos of the unit direction's x, negative when its y is.
float SignedAngle(PVector3 direction)
{
    // For example, (0, -1, 0) gives acos(0) = π/2, negated to -π/2 because y < 0.
    const PVector3 d = Normalize(direction);
    // The clamp keeps rounding just past ±1 from making acos return NaN.
    const float angle = std::acos(std::clamp(d.x, -1.0f, 1.0f));
    return d.y < 0.0f ? -angle : angle;
}
} // namespace

int ScriptGetEnemyData(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    PEnemyRecord empty;
    // Without a table, a local default record supplies the zero answers. With a table, Get also
    // stores an empty record for an unknown name.
    const PEnemyRecord& record = g_pEnemyTable ? g_pEnemyTable->Get(std::string(name)) : empty;
    PushNumber(L, record.number1);
    PushText(L, record.text1);
    PushNumber(L, record.number2);
    PushText(L, record.text2);
    PushText(L, record.text3);
    PushNumber(L, record.integer);
    // The six values pushed above.
    return 6;
}

int ScriptKillEnemy(lua_State* L)
{
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    if (!object || !g_pLevel)
        return 0;
    // The level and the formation drop their references; the object must outlive the call.
    const RefPtr<CPRenderObject> hold(object);
    g_pLevel->RemoveEnemy(object);
    return 0;
}

int ScriptCrossPlayerRay(lua_State* L)
{
    const PVector3 origin = ArgVector3(L, 1);
    // The ray's components are arguments 4 to 6.
    const PVector3 ray = ArgVector3(L, 4);
    const float length = Length(ray);
    bool hit = false;
    PVector3 answer;
    // A zero, infinite or NaN length skips the test, so the answer stays false with the default
    // vector.
    if (std::isfinite(length) && length > 0.0f)
    {
        PSegmentQuery query;
        query.origin = origin;
        query.direction = ray / length;
        query.length = length;
        hit = g_pLevel && g_pLevel->TestAgainstEnemies(query) == kLevelHit;
        // On a hit, the test has left the nearest hit's distance in query.length.
        answer = hit ? query.direction * query.length : query.direction;
    }
    PushFlag(L, hit);
    PushVector3(L, answer);
    // One flag plus the vector's three numbers.
    return 4;
}

int ScriptRotateToPlayer(lua_State* L)
{
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    // The two arguments' product is the largest turn this call may make.
    const float maxTurn = ArgFloat(L, 2) * ArgFloat(L, 3);
    if (!object)
    {
        // A null object echoes argument 4 back unchanged.
        PushNumber(L, ArgNumber(L, 4));
        return 1;
    }
    const PVector3 position = WorldPosition(*object);
    // The object's local -Y axis in world space; subtracting the position below leaves the facing
    // direction.
    const PVector4 f4 = Vec3Transform({0.0f, -1.0f, 0.0f}, object->GetWorldMatrix());
    const PVector3 player = g_pLevel ? g_pLevel->playerPosition : PVector3{};
    const float current = SignedAngle(PVector3{f4.x, f4.y, f4.z} - position);
    const float target = SignedAngle(player - position);
    const float step = TurnStep(current, target, maxTurn);
    // The turn is composed in front of the local matrix, with the sign flipped to match
    // SignedAngle.
    object->SetLocalMatrix(MatrixRotationZ(-step) * object->GetLocalMatrix());
    object->UpdateTransform();
    PushNumber(L, current);
    return 1;
}

int ScriptClearTimer(lua_State*)
{
    // Later users of the delta time this frame see no time pass.
    g_deltaTime = 0.0f;
    return 0;
}

int ScriptSetActions(lua_State* L)
{
    if (g_pInput)
        g_pInput->SetActionsEnabled(ArgFlag(L, 1));
    g_deltaTime = 0.0f;
    return 0;
}

int ScriptSetDefaultCamera(lua_State*)
{
    RefPtr<CPPerspectiveCamera> camera = MakeRef<CPPerspectiveCamera>();
    // The eye is on +Z looking at the origin, with -Y as up, as in the level camera.
    camera->LookAt({0.0f, 0.0f, 120.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    // 0.17453294 radians is the 10 degrees in the header.
    camera->SetPerspective(0.17453294f, 10.0f, 500.0f);
    camera->Update();
    if (g_pRender)
        g_pRender->SetGroupCamera(kGameCameraGroup, camera);
    return 0;
}

int ScriptCreateStarField(lua_State* L)
{
    const float x0 = ArgFloat(L, 1);
    const float x1 = ArgFloat(L, 2);
    const float y0 = ArgFloat(L, 3);
    const float y1 = ArgFloat(L, 4);
    const int32_t count = ArgInt(L, 5);
    RefPtr<CPStarField> field = MakeRef<CPStarField>();
    field->Fill(x0, x1, y0, y1, count);
    // One Advance with step 0 at position 0 gives the stars their first placement before they are
    // drawn.
    field->Advance(0.0f, 0.0f);
    // The reference goes to the script, which must give it back.
    PushOwnedObject(L, std::move(field));
    return 1;
}

int ScriptInitLevel(lua_State* L)
{
    // A missing name loads from the folder path alone.
    const std::string name(ArgText(L, 1).value_or(""));
    if (g_pLevel)
        g_pLevel->Load(name);
    return 0;
}

int ScriptStartLevel(lua_State*)
{
    if (g_pLevel)
        g_pLevel->Start();
    return 0;
}

int ScriptStopLevel(lua_State*)
{
    if (g_pLevel)
        g_pLevel->Stop();
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The player's state

namespace
{
// The display shows the score; its scripts listen in the category "interface".
void AnnounceScore()
{
    if (g_pScriptManager)
        g_pScriptManager->SendCommandByCategory("interface", "update_game_interface", "");
}
} // namespace

int ScriptSetWeaponUpgrade(lua_State* L)
{
    if (g_pLevel)
        g_pLevel->weaponUpgrade = ArgInt(L, 1);
    return 0;
}

int ScriptSetArmor(lua_State* L)
{
    if (g_pLevel)
        g_pLevel->armor = ArgFloat(L, 1);
    return 0;
}

int ScriptAddLife(lua_State*)
{
    // Lives never exceed kMaxLives.
    if (g_pLevel && g_pLevel->lives < CPLevel::kMaxLives)
        ++g_pLevel->lives;
    return 0;
}

int ScriptGetPlayerLife(lua_State* L)
{
    const bool hadOne = g_pLevel && g_pLevel->lives > 0;
    // Lives never go below 0; at 0 the answer is false.
    if (hadOne)
        --g_pLevel->lives;
    PushFlag(L, hadOne);
    return 1;
}

int ScriptSetScore(lua_State* L)
{
    if (!g_pLevel)
        return 0;
    g_pLevel->score = ArgInt(L, 1);
    AnnounceScore();
    return 0;
}

int ScriptAddScore(lua_State* L)
{
    if (!g_pLevel)
        return 0;
    // The sum saturates at the int32 range instead of wrapping into a negative score.
    const int64_t sum = int64_t{g_pLevel->score} + ArgInt(L, 1);
    // For example, a score of 2147483000 plus 1000 stops at 2147483647.
    g_pLevel->score = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    AnnounceScore();
    return 0;
}

int ScriptGetScore(lua_State* L)
{
    PushNumber(L, g_pLevel ? g_pLevel->score : 0);
    return 1;
}
