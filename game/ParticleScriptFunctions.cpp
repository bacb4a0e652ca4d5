/*
 * Lua-callable functions that emit fading particles through the global particles manager. Each
 * returns 0 results to the script and does nothing when there is no manager. RandomHeading turns
 * the unit X axis by a rotation, which keeps its length at 1, so burst particles fly at one unit a
 * second in random directions. Fading fills in the emission fields that all three functions share.
 */
#include "game/ParticleScriptFunctions.h"

#include "core/Random.h"
#include "game/Level.h"
#include "particles/ParticlesManager.h"
#include "scene/RenderObject.h"
#include "script/ScriptFunctions.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kBurstHalfSize = 0.5f;
constexpr float kBurstMinLifetime = 0.2f;

// (1, 0, 0) turned by three random angles, drawn in the order roll, pitch, yaw.
PVector3 RandomHeading()
{
    const float roll = RandomUnit() * kTwoPi;
    const float pitch = RandomUnit() * kTwoPi;
    const float yaw = RandomUnit() * kTwoPi;
    return Vec3TransformNormal({1.0f, 0.0f, 0.0f}, MatrixRotationYawPitchRoll(yaw, pitch, roll));
}

PParticleEmission Fading(PVector3 position, PVector3 velocity, float halfSize, float lifetime)
{
    PParticleEmission emission;
    emission.position = position;
    emission.velocity = velocity;
    emission.halfSize = halfSize;
    emission.lifetime = lifetime;
    emission.fade = 1.0f;
    return emission;
}
} // namespace

int ScriptShleyf(lua_State* L)
{
    const std::string_view system = ArgRequiredText(L, 1);
    const float lifetime = ToFloat(ArgRequiredNumber(L, 2));
    const float size = ToFloat(ArgRequiredNumber(L, 3));
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 4);
    // A null object or a missing manager emits nothing.
    if (!object || !g_pParticlesManager)
        return 0;
    g_pParticlesManager->Emit(system, Fading(WorldPosition(*object), {}, size, lifetime));
    return 0;
}

int ScriptTakeBonus(lua_State* L)
{
    const PVector3 position = ArgVector3(L, 1);
    if (!g_pParticlesManager)
        return 0;
    for (int i = 0; i < 20; ++i)
    {
        const float r = RandomUnit();
        const PVector3 velocity = RandomHeading();
        // The lifetime is the draw plus 0.2 seconds, so a draw of 0.4 lives 0.6 seconds.
        g_pParticlesManager->Emit("rocket2",
                                  Fading(position, velocity, kBurstHalfSize, r + kBurstMinLifetime));
    }
    return 0;
}

int ScriptHideTitle(lua_State*)
{
    if (!g_pParticlesManager)
        return 0;
    // Without a level, the band is placed about 0.
    const float scroll = g_pLevel ? g_pLevel->GetScrollPosition() : 0.0f;
    for (int i = 0; i < 70; ++i)
    {
        const float x = RandomUnit() * 10.0f - 5.0f;
        // For draws from 0 to 1 this spans scroll - 1.5 to scroll + 0.5; a draw of 0.25 gives
        // scroll - 1.
        const float y = RandomUnit() * 2.0f - 1.0f + scroll - 0.5f;
        const float r = RandomUnit();
        const PVector3 velocity = RandomHeading();
        g_pParticlesManager->Emit("rocket",
                                  Fading({x, y, 0.0f}, velocity, kBurstHalfSize, r + kBurstMinLifetime));
    }
    return 0;
}
