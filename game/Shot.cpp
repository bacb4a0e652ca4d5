/*
 * Implements the shot family. The shared base places a shot and plays its sound; bullets test each
 * frame's step against the level before moving; rockets add a trail; seeking rockets steer before
 * each step. Init reads a template's fields once. Clone copies the template through the class's
 * own copy constructor, and Launch then resets per-flight state from the most derived class down
 * to CPShot::Launch, which places the object. Update runs each frame and answers false once the
 * shot has hit, left play or flown its range.
 */
#include "game/Shot.h"

#include "core/GlobalTimer.h"
#include "core/Numbers.h" // Required for: TextToFloat
#include "core/ObjectReference.h"
#include "core/Random.h"
#include "core/SegmentQuery.h"
#include "game/Explosion.h"
#include "game/Level.h"
#include "game/Spline.h" // Required for: TurnToward
#include "game/WeaponsSystem.h"
#include "particles/ParticlesManager.h"
#include "resources/RenderObjectLoader.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kQuarterTurn = 1.5707964f;
// Steered at when there is no level or no enemy: a point far down the -Y axis.
constexpr PVector3 kNoTarget = {0.0f, -1000.0f, 0.0f};

// A speed from data: one that is not a number or infinite would leave the shot somewhere no test can end it.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// CPShot

CPShot::CPShot(std::string weaponName) : CPRenderObject("CPShot"), m_weaponName(std::move(weaponName))
{
    m_isStatic = false;
}

const std::string& CPShot::Field(const PShotFields& fields, size_t index)
{
    static const std::string empty;
    return index < fields.size() ? fields[index] : empty;
}

void CPShot::InitSound(const PShotFields& fields)
{
    // The sound name is always the last field; an empty list gives no name.
    m_soundName = fields.empty() ? std::string() : fields.back();
    m_sound = nullptr;
    if (m_soundName.empty() || m_soundName == "none")
        return;
    m_sound = CreateLaunchSound(m_soundName);
}

void CPShot::LoadModel(const std::string& name)
{
    if (name.empty() || !g_pRenderObjectLoader)
        return;
    RefPtr<CPRenderObject> model =
        g_pRenderObjectLoader->LoadRenderObjectFile(name + ".rdf", kEngineGroupBase);
    if (!model)
        return;
    // The name and static flag are set after CopyFrom, so they are a shot's whatever the loaded
    // model carried.
    CopyFrom(model);
    m_name = "CPShot";
    m_isStatic = false;
}

CPShot::CPShot(const CPShot& other)
    : CPRenderObject("CPShot"), m_weaponName(other.m_weaponName), m_soundName(other.m_soundName),
      m_sound(other.m_sound)
{
    // CopyFrom holds its source counted while it copies; it changes nothing in it.
    CopyFrom(RefPtr<CPRenderObject>(const_cast<CPShot*>(&other)));
    m_name = "CPShot";
    m_isStatic = false;
}

void CPShot::Launch(PVector3 position, PVector3 direction)
{
    m_position = position;
    m_direction = direction;
    // Clamped because acos is undefined outside [-1, 1], which rounding in a unit direction could
    // reach. Direction (0, -1, 0) gives an angle of π/2, negated for y < 0, plus the quarter turn:
    // rotation 0. Direction (1, 0, 0) gives π/2.
    const float angle = std::acos(std::clamp(direction.x, -1.0f, 1.0f));
    SetLocalMatrix(MatrixRotationZ((direction.y < 0.0f ? -angle : angle) + kQuarterTurn));
    // Placed and turned at once, so that what reads the world matrix before the first move (homing) sees
    // this flight and not the last one.
    SetParentMatrix(MatrixTranslation(position.x, position.y, position.z));
    UpdateTransform();
    if (m_sound)
        PlayLaunchSound(*m_sound, position, g_frameCounter);
}

// ---------------------------------------------------------------------------------------------------------
// CPBullet

void CPBullet::InitFlight(const PShotFields& fields)
{
    LoadModel(Field(fields, 0));
    // Any text other than exactly "enemy", including a missing field, makes the shot hit the
    // player.
    m_hitsPlayer = Field(fields, 1) != "enemy";
    // Only the speed goes through FiniteOrZero; the damage is used as read.
    m_speed = FiniteOrZero(TextToFloat(Field(fields, 2)));
    m_damage = TextToFloat(Field(fields, 3));
    m_explosionName = Field(fields, 4);
}

bool CPBullet::Init(const PShotFields& fields)
{
    InitFlight(fields);
    InitSound(fields);
    return true;
}

RefPtr<CPShot> CPBullet::Clone()
{
    // Each subclass overrides Clone, so its copy constructor runs and its own fields come along.
    return MakeRef<CPBullet>(*this);
}

void CPBullet::Launch(PVector3 position, PVector3 direction)
{
    // Reset before CPShot::Launch, so a pooled bullet starts its range over.
    m_travelled = 0.0f;
    CPShot::Launch(position, direction);
}

bool CPBullet::Update()
{
    // The step is this frame's distance: a speed of 25 with a 0.02 s frame gives 0.5 units.
    return Fly(g_deltaTime * m_speed, kRange, false);
}

bool CPBullet::Fly(float step, float range, bool explodeAtRange)
{
    PSegmentQuery query;
    query.origin = m_position;
    query.direction = m_direction;
    query.length = step;
    // Without a level nothing is hit, and the shot only flies out its range.
    PLevelTestResult result = kLevelNoHit;
    if (g_pLevel)
        result = m_hitsPlayer ? g_pLevel->TestAgainstPlayer(query) : g_pLevel->TestAgainstEnemies(query);

    switch (result)
    {
    case kLevelHit:
        Hit(query, step);
        return false;
    // Leaving the playing area ends the shot with no explosion.
    case kLevelOutsidePlay:
        return false;
    case kLevelNoHit:
        break;
    }
    // The hook runs before the position changes, so a trail particle sits where the shot was at
    // the start of the step.
    BeforeMove();
    m_travelled += step;
    m_position += m_direction * step;
    SetParentMatrix(MatrixTranslation(m_position.x, m_position.y, m_position.z));
    UpdateTransform();
    // The move comes before the range test, so the shot ends past its range: with steps of 20 and
    // a range of 50 it moves to 20, 40, 60 and ends there.
    if (!(m_travelled > range))
        return true;
    if (explodeAtRange)
        Explode(step);
    return false;
}

void CPBullet::Hit(const PSegmentQuery& query, float step)
{
    // Only an owner that has a script gets the message, and only when there is a script manager;
    // the explosion fires either way.
    CPRenderObject* owner = query.hitObject.Get();
    if (owner && owner->GetScript() && g_pScriptManager)
    {
        // Two 64-bit references, a float as "%f" prints it (up to 47 characters) and the side.
        char text[160];
        const double damage = static_cast<double>(m_damage);
        // Bullets add "player" or "enemy", the side their shots hit; rockets leave it out.
        if (ReportsSide())
            std::snprintf(text, sizeof text, "%s,%s,%f,%s", FormatObjectReference(owner).c_str(),
                          FormatObjectReference(query.hitPart.Get()).c_str(), damage,
                          m_hitsPlayer ? "player" : "enemy");
        else
            std::snprintf(text, sizeof text, "%s,%s,%f", FormatObjectReference(owner).c_str(),
                          FormatObjectReference(query.hitPart.Get()).c_str(), damage);
        g_pScriptManager->SendCommandByObject(owner->GetScript(), "shot", text);
    }
    Explode(step);
}

void CPBullet::Explode(float step)
{
    // The explosion goes at the end of the step, the same point a shot that hits or runs out of
    // range has reached.
    m_position += m_direction * step;
    if (g_pWeaponsSystem)
        g_pWeaponsSystem->Fire(m_explosionName, m_position, m_direction);
}

// ---------------------------------------------------------------------------------------------------------
// CPRocket

bool CPRocket::Init(const PShotFields& fields)
{
    InitFlight(fields);
    m_trailName = Field(fields, 5);
    m_trailSize = TextToFloat(Field(fields, 6));
    m_trailLifetime = TextToFloat(Field(fields, 7));
    InitSound(fields);
    return true;
}

RefPtr<CPShot> CPRocket::Clone()
{
    return MakeRef<CPRocket>(*this);
}

void CPRocket::Launch(PVector3 position, PVector3 direction)
{
    m_trailDistance = 0.0f;
    CPBullet::Launch(position, direction);
}

bool CPRocket::Update()
{
    const float step = g_deltaTime * m_speed;
    // The distance is counted before the step is tested, so the step about to be flown already
    // counts toward the next trail particle.
    m_trailDistance += step;
    return Fly(step, kRange, false);
}

void CPRocket::BeforeMove()
{
    // Reset to 0 rather than reduced, so each frame gives at most one trail particle: with steps
    // of 0.25, the trail gets one particle every 0.25 units, not two.
    if (!(m_trailDistance > kTrailSpacing))
        return;
    m_trailDistance = 0.0f;
    // The spacing resets even when there is no manager to emit to.
    if (!g_pParticlesManager)
        return;
    PParticleEmission emission;
    emission.position = m_position;
    emission.halfSize = m_trailSize;
    emission.lifetime = m_trailLifetime;
    emission.fade = 1.0f;
    g_pParticlesManager->Emit(m_trailName, emission);
}

// ---------------------------------------------------------------------------------------------------------
// CPSeekingRocket

RefPtr<CPShot> CPSeekingRocket::Clone()
{
    return MakeRef<CPSeekingRocket>(*this);
}

void CPSeekingRocket::Launch(PVector3 position, PVector3 direction)
{
    m_homingTime = 0.0f;
    CPRocket::Launch(position, direction);
}

PVector3 CPSeekingRocket::TargetPoint()
{
    if (!g_pLevel)
        return kNoTarget;
    if (m_hitsPlayer)
        return g_pLevel->playerPosition;
    const std::vector<RefPtr<CPRenderObject>>& enemies = g_pLevel->GetEnemies();
    // The kept target stays only while it is still in the level's enemy list; the counted
    // reference keeps the object alive meanwhile.
    const bool inPlay = m_target && std::find(enemies.begin(), enemies.end(), m_target) != enemies.end();
    if (!inPlay)
        m_target = enemies.empty() ? nullptr : enemies[static_cast<size_t>(Random()) % enemies.size()];
    return m_target ? WorldPosition(*m_target) : kNoTarget;
}

bool CPSeekingRocket::Update()
{
    const float dt = g_deltaTime;
    const float step = dt * m_speed;
    m_trailDistance += step;
    m_homingTime += dt;
    // Strictly more than 0.3 s; until then the rocket flies straight.
    if (m_homingTime > kHomingDelay)
    {
        // The turn is limited to dt × 3 radians, so a 0.02 s frame allows 0.06 rad.
        const float heading = TurnToward(*this, TargetPoint(), dt * kTurnRate);
        SetLocalMatrix(MatrixRotationZ(heading));
        // A heading of 0 gives (0, -1, 0), the same facing Launch gives rotation 0, so the model
        // and the direction agree.
        m_direction = {std::sin(heading), -std::cos(heading), 0.0f};
    }
    // Seeking rockets explode at the end of their 20 units, where plain bullets and rockets just
    // end.
    return Fly(step, kSeekingRange, true);
}

// ---------------------------------------------------------------------------------------------------------

RefPtr<CPShot> CreateShot(std::string_view classKey, const std::string& weaponName)
{
    if (classKey == "simple")
        return MakeRef<CPBullet>(weaponName);
    if (classKey == "rocket")
        return MakeRef<CPRocket>(weaponName);
    if (classKey == "srocket")
        return MakeRef<CPSeekingRocket>(weaponName);
    if (classKey == "s_explosion")
        return MakeRef<CPSpriteExplosion>(weaponName);
    if (classKey == "g_explosion")
        return MakeRef<CPGibExplosion>(weaponName);
    // Unknown keys answer null, so callers must check the result.
    return nullptr;
}
