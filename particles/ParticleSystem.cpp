/*
 * Keeps one kind's particles in a vector in emission order. Emit appends them up to the cap, and
 * Advance moves, grows, ages and culls them in a single pass. FillBuffers turns each survivor into
 * one quad of four vertices and six indices, with the colour from ParticleColour. It writes
 * exactly as many vertices and indices as GetVertexCount and GetIndexCount report, so buffers
 * sized from those counts match.
 */
#include "particles/ParticleSystem.h"

#include <cmath>

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;
} // namespace

CPParticleSystem::CPParticleSystem() : CPRenderObject("particles")
{
    m_isStatic = false;
    m_collision = false;
}

bool CPParticleSystem::Emit(const PParticleEmission& emission)
{
    if (m_particles.size() >= static_cast<size_t>(kMaxParticles))
        return false;
    PParticle& particle = m_particles.emplace_back();
    particle.position = emission.position;
    particle.velocity = emission.velocity;
    particle.halfSize = emission.halfSize;
    particle.growth = emission.growth;
    particle.age = 0.0f;
    particle.lifetime = emission.lifetime;
    // Any non-zero float, NaN included, turns fading on.
    particle.fade = emission.fade != 0.0f;
    return true;
}

void CPParticleSystem::Advance(float dt)
{
    // Removed in place, keeping the order of the others.
    size_t kept = 0;
    for (size_t i = 0; i < m_particles.size(); ++i)
    {
        PParticle& particle = m_particles[i];
        particle.position += particle.velocity * dt;
        particle.halfSize += particle.growth * dt;
        // Age grows only after this test. So a particle with lifetime 0 survives its first Advance
        // at age 0 and is removed by its second.
        if (!(particle.age <= particle.lifetime))
            continue;
        particle.age += dt;
        // Copies only after some earlier particle was removed; until then each survivor already
        // sits at its own index.
        if (kept != i)
            m_particles[kept] = particle;
        ++kept;
    }
    m_particles.resize(kept);
}

uint32_t ParticleColour(const PParticle& particle)
{
    if (!particle.fade)
        return kOpaqueWhite;
    // Also reached for a NaN lifetime, since the comparison is then false.
    if (!(particle.lifetime > particle.age))
        return kTransparentWhite;
    // lifetime > age >= 0, so the fraction lies in (0, 256] unless the lifetime is infinite.
    const float fraction = (particle.lifetime - particle.age) * 256.0f / particle.lifetime;
    const uint32_t alpha =
        fraction >= 0.0f && fraction <= 256.0f ? static_cast<uint32_t>(fraction) & 255u : 255u;
    return alpha << 24;
}

int32_t CPParticleSystem::FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex)
{
    const uint32_t base = static_cast<uint32_t>(baseVertex);
    PVertex* v = vertices;
    uint16_t* i = indices;
    for (size_t k = 0; k < m_particles.size(); ++k)
    {
        const PParticle& particle = m_particles[k];
        const float x = particle.position.x;
        const float y = particle.position.y;
        const float z = particle.position.z;
        const float s = particle.halfSize;
        const uint32_t colour = ParticleColour(particle);
        const PVector3 normal = {0.0f, 0.0f, 1.0f};
        v[0] = PVertex{{x - s, y - s, z}, normal, colour, 0u, {0.0f, 0.0f}, {0.0f, 0.0f}};
        v[1] = PVertex{{x + s, y - s, z}, normal, colour, 0u, {1.0f, 0.0f}, {1.0f, 0.0f}};
        v[2] = PVertex{{x + s, y + s, z}, normal, colour, 0u, {1.0f, 1.0f}, {1.0f, 1.0f}};
        v[3] = PVertex{{x - s, y + s, z}, normal, colour, 0u, {0.0f, 1.0f}, {0.0f, 1.0f}};
        v += 4;
        // For baseVertex 100 and k = 2, first is 108 and the two triangles are 108, 109, 110 and
        // 108, 110, 111.
        const uint32_t first = base + 4u * static_cast<uint32_t>(k);
        i[0] = static_cast<uint16_t>(first);
        i[1] = static_cast<uint16_t>(first + 1u);
        i[2] = static_cast<uint16_t>(first + 2u);
        i[3] = static_cast<uint16_t>(first);
        i[4] = static_cast<uint16_t>(first + 2u);
        i[5] = static_cast<uint16_t>(first + 3u);
        i += 6;
    }
    return 4 * static_cast<int32_t>(m_particles.size());
}
