#pragma once
// Everything the weapons system fires is a shot: bullets and rockets that fly in the plane z = 0 and test the
// distance they move each frame against the level, and explosions (game/Explosion.h). A weapon's template is
// made from one line of "Data\weapons.dat" by Init; fired objects are clones of it, launched again and again
// (the weapons system pools them), so Launch resets everything Update changes.
//
// A flying shot ends when it hits something (it sends "shot" to the script of what it hit, moves to the end
// of its step and fires its explosion weapon there), when its path starts outside the playing area, or when
// it has flown its range.

#include "core/Math.h"
#include "scene/RenderObject.h"
#include "Sound/LaunchSound.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PSegmentQuery;

// The parameter fields of a weapon line (its text split at ";").
using PShotFields = std::vector<std::string>;

class CPShot : public CPRenderObject
{
public:
    // A shot of the weapon `weaponName`, named "CPShot" as every object of the family.
    explicit CPShot(std::string weaponName);
    // A copy of `other`, a weapon's template (Clone makes them): it shares the template's model (a copy of
    // its geometry, tree and boxes with the same material) and launch sound. The copy constructors of the
    // classes below take every other member as it is; a template is never launched, so that is its
    // parameters with nothing flown.
    CPShot(const CPShot& other);

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPShot"; }

    // A copy of this object made by its class's copy constructor. The caller gets one counted reference.
    virtual RefPtr<CPShot> Clone() = 0;
    // One frame; false when the object is finished.
    virtual bool Update() = 0;
    const std::string& GetWeaponName() const { return m_weaponName; }
    // Reads the parameter fields of the weapon line (missing fields read as empty text). Answers true.
    virtual bool Init(const PShotFields& fields) = 0;
    // Places the object at `position`, heading along the unit `direction`, and restarts the launch sound
    // (at most once every kLaunchSoundInterval frames per weapon).
    virtual void Launch(PVector3 position, PVector3 direction);

    PVector3 GetPosition() const { return m_position; }
    PVector3 GetDirection() const { return m_direction; }
    const std::string& GetSoundName() const { return m_soundName; }
    CPLaunchSound* GetSound() const { return m_sound.Get(); }

    // Field `index`, or an empty text past the end.
    static const std::string& Field(const PShotFields& fields, size_t index);

protected:
    // The launch sound from the last field: none for "none" (or no field), else a positioned sound.
    void InitSound(const PShotFields& fields);
    // Loads the definition "<name>.rdf" and takes its model; nothing when the name is empty or doesn't load.
    void LoadModel(const std::string& name);

    PVector3 m_position;
    PVector3 m_direction = {0.0f, -1.0f, 0.0f};
    std::string m_weaponName;
    std::string m_soundName;
    RefPtr<CPLaunchSound> m_sound;
};

// A straight shot (class key "simple"). Fields: model; target side ("enemy" for the player's shots, anything
// else hits the player); speed; damage; explosion weapon; launch sound (the last field).
class CPBullet : public CPShot
{
public:
    // How far a bullet or rocket flies.
    static constexpr float kRange = 50.0f;

    explicit CPBullet(std::string weaponName) : CPShot(std::move(weaponName)) {}

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPBullet"; }

    RefPtr<CPShot> Clone() override;
    bool Update() override;
    bool Init(const PShotFields& fields) override;
    void Launch(PVector3 position, PVector3 direction) override;

    float GetSpeed() const { return m_speed; }
    float GetDamage() const { return m_damage; }
    float GetTravelled() const { return m_travelled; }
    const std::string& GetExplosionName() const { return m_explosionName; }
    bool HitsPlayer() const { return m_hitsPlayer; }

protected:
    // The fields a bullet shares with rockets.
    void InitFlight(const PShotFields& fields);
    // One step of `step` units: the collision test, then the move or the hit. Past `range` the shot ends,
    // exploding first when `explodeAtRange` is set. Answers whether the shot flies on.
    bool Fly(float step, float range, bool explodeAtRange);
    // Called before a step that hit nothing moves the shot.
    virtual void BeforeMove() {}
    // Whether the "shot" text names the side hit (bullets) or not (rockets).
    virtual bool ReportsSide() const { return true; }

    float m_speed = 0.0f;
    float m_damage = 0.0f;
    float m_travelled = 0.0f;
    std::string m_explosionName;
    bool m_hitsPlayer = true;

private:
    // "shot" to the script of what the query hit; moves to the end of the step and fires the explosion.
    void Hit(const PSegmentQuery& query, float step);
    void Explode(float step);
};

// A straight shot that leaves a particle trail (class key "rocket"). Fields as a bullet's, then the trail's
// particle system, particle half-size and particle lifetime, then the launch sound.
class CPRocket : public CPBullet
{
public:
    // A trail particle every this many units flown.
    static constexpr float kTrailSpacing = 0.1f;

    explicit CPRocket(std::string weaponName) : CPBullet(std::move(weaponName)) {}

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPRocket"; }

    RefPtr<CPShot> Clone() override;
    bool Update() override;
    bool Init(const PShotFields& fields) override;
    void Launch(PVector3 position, PVector3 direction) override;

    const std::string& GetTrailName() const { return m_trailName; }
    float GetTrailSize() const { return m_trailSize; }
    float GetTrailLifetime() const { return m_trailLifetime; }

protected:
    void BeforeMove() override;
    bool ReportsSide() const override { return false; }

    std::string m_trailName;
    float m_trailSize = 0.0f;
    float m_trailLifetime = 0.0f;
    float m_trailDistance = 0.0f;
};

// A rocket that homes in (class key "srocket"): after kHomingDelay seconds it turns every frame toward the
// player (enemy fire) or an enemy in play, by at most 3 radians a second. It explodes after kSeekingRange
// units.
class CPSeekingRocket : public CPRocket
{
public:
    static constexpr float kHomingDelay = 0.3f;
    static constexpr float kTurnRate = 3.0f;
    static constexpr float kSeekingRange = 20.0f;

    explicit CPSeekingRocket(std::string weaponName) : CPRocket(std::move(weaponName)) {}

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPSeekingRocket"; }

    RefPtr<CPShot> Clone() override;
    bool Update() override;
    void Launch(PVector3 position, PVector3 direction) override;

    CPRenderObject* GetTarget() const { return m_target.Get(); }

private:
    // The point to steer at: the player, the kept target while it is in play, else a random enemy in play,
    // else (0, -1000, 0).
    PVector3 TargetPoint();

    float m_homingTime = 0.0f;
    RefPtr<CPRenderObject> m_target;
};

// The template of the class key (one of "simple", "rocket", "srocket", "s_explosion", "g_explosion",
// compared exactly) for the weapon `weaponName`, not yet initialised; null for any other key. The caller
// gets one counted reference.
RefPtr<CPShot> CreateShot(std::string_view classKey, const std::string& weaponName);
