#pragma once
// A particle system: every live particle of one kind, drawn together as one render object. A particle is a
// textured square in the XY plane that moves in a straight line, may grow and may fade out over its lifetime;
// the system writes one quad per particle, in emission order, with the material of its kind.

#include "core/Math.h"
#include "scene/RenderObject.h"

#include <cstdint>
#include <vector>

// What an emitter gives for one particle: ten numbers.
struct PParticleEmission
{
    PVector3 position;     // start
    PVector3 velocity;     // units per second
    float halfSize = 0.0f; // initial half-size
    float growth = 0.0f;   // of the half-size, per second
    float lifetime = 0.0f; // seconds
    float fade = 0.0f;     // non-zero: the particle fades out over its lifetime
};

struct PParticle
{
    PVector3 position;
    PVector3 velocity;
    float halfSize = 0.0f;
    float growth = 0.0f;
    float age = 0.0f; // seconds since emission
    float lifetime = 0.0f;
    bool fade = false;
};

class CPParticleSystem : public CPRenderObject
{
public:
    // A system holds at most this many particles: four vertices each, all reachable through 16-bit indices
    // within one piece of a render block. Emissions beyond it are dropped.
    static constexpr int32_t kMaxParticles = 16384;

    // An empty system named "particles", dynamic and without collision.
    CPParticleSystem();

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPParticleSystem"; }

    // Appends a particle of age 0 made from the record. False (nothing added) when the system is full.
    bool Emit(const PParticleEmission& emission);
    // One frame of `dt` seconds for every particle, in order: it moves and grows; then a particle older than
    // its lifetime is removed, any other ages by dt. A lifetime that is not a number removes the particle at
    // once. Storage is kept for the next particles.
    void Advance(float dt);
    // Removes every particle (storage is kept).
    void Clear() { m_particles.clear(); }

    bool IsEmpty() const { return m_particles.empty(); }
    const std::vector<PParticle>& GetParticles() const { return m_particles; }

    int32_t GetVertexCount() const override { return 4 * static_cast<int32_t>(m_particles.size()); }
    int32_t GetIndexCount() const override { return 6 * static_cast<int32_t>(m_particles.size()); }
    // One quad per particle, corners (x - s, y - s), (x + s, y - s), (x + s, y + s), (x - s, y + s) at the
    // particle's z, texture coordinates (0, 0), (1, 0), (1, 1), (0, 1), the colour of ParticleColour, normal
    // (0, 0, 1); indices baseVertex + 4k + 0, 1, 2, 0, 2, 3 (16-bit, wrapping as the buffers do).
    int32_t FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex) override;

private:
    std::vector<PParticle> m_particles;
};

// The ARGB colour of a particle's quad. Without fade opaque white. With fade, while the particle is younger
// than its lifetime, black with alpha (lifetime - age) * 256 / lifetime truncated, modulo 256 (so a particle
// of age 0 has alpha 0); an infinite lifetime gives alpha 255; once its lifetime is reached, transparent
// white.
uint32_t ParticleColour(const PParticle& particle);
