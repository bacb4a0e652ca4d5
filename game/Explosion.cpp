/*
 * Builds and runs explosion shots. CPSpriteExplosion::Init turns the weapon's fields into a frame
 * atlas, a stack of randomly turned quads and a point light. Launch places a clone and resets its
 * clock. Update plays the frames by elapsed time while fading the light, and ends after the last
 * frame. CPGibExplosion loads debris pieces as children before the sprite setup. It moves those
 * pieces and emits smoke at them each frame, then defers to the sprite Update for timing and the
 * end.
 */
#include "game/Explosion.h"

#include "core/GlobalTimer.h"
#include "core/Log.h"
#include "core/Numbers.h" // Required for: TextToFloat, TextToInt, TruncateToInt
#include "core/Obb.h"
#include "core/Random.h"
#include "particles/ParticlesManager.h"
#include "Render/Material.h"
#include "Render/PRender.h"
#include "resources/RenderObjectLoader.h"
#include "resources/Splitter.h"

#include <algorithm>
#include <cmath>

namespace
{
// 2π, used for the random turns.
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// CPSpriteExplosion

bool CPSpriteExplosion::Init(const PShotFields& fields)
{
    // An empty box, given before any geometry exists.
    AddBox(MakeRef<CPObb>(PVector3{}, PVector3{}));
    if (g_pMaterialManager)
        SetMaterial(g_pMaterialManager->GetMaterial(kEngineGroupBase, kEffect, {Field(fields, 0)}));

    const int32_t columns = TextToInt(Field(fields, 1));
    const int32_t rows = TextToInt(Field(fields, 2));
    m_frameRate = TextToFloat(Field(fields, 3));
    // s is the half-size of the first and largest quad; it also scales the light.
    const float s = TextToFloat(Field(fields, 4));
    const int32_t quads = TextToInt(Field(fields, 5));
    const float decrement = TextToFloat(Field(fields, 6));
    const float depthStep = TextToFloat(Field(fields, 7));
    float colour[3] = {0.0f, 0.0f, 0.0f};
    // Missing colour channels stay 0. For example, "1,0.5" gives the colour (1, 0.5, 0).
    const std::vector<std::string> channels = SplitFields(Field(fields, 8), ',');
    for (size_t i = 0; i < 3 && i < channels.size(); ++i)
        colour[i] = TextToFloat(channels[i]);

    m_baseColor = {colour[0], colour[1], colour[2], 1.0f};
    m_light = PLight{};
    m_light.type = kLightPoint;
    m_light.diffuse = m_baseColor;
    m_light.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m_light.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    // The range is 3 s and the linear attenuation is 1 / (3 s). With s = 2, for example, the range
    // is 6 and the linear term is 1/6.
    m_light.range = 3.0f * s;
    m_light.attenuation0 = 0.0f;
    m_light.attenuation1 = 1.0f / s * 0.33333334f;
    m_light.attenuation2 = 0.0f;

    // The frames, row by row. Both counts are checked before they are multiplied.
    m_frames.clear();
    m_frameCount = 0;
    // The product is taken in 64 bits, so huge counts such as 70000 × 70000 can't wrap to a small
    // or negative frame count.
    const bool sized = columns > 0 && rows > 0 && int64_t{columns} * rows <= kMaxFrames;
    // A rate of 0, a negative rate or NaN would never advance m_frame, so it also gives an empty
    // atlas.
    const bool timed = m_frameRate > 0.0f && std::isfinite(m_frameRate);
    if (!sized || !timed)
        LogMessage(kLogFormat, "Explosion %s: an atlas of %d x %d frames at %g frames a second shows nothing",
                   m_weaponName.c_str(), columns, rows, static_cast<double>(m_frameRate));
    else
    {
        m_frameCount = columns * rows;
        m_frames.reserve(static_cast<size_t>(m_frameCount));
        // Frame index j * columns + i covers cell (i, j). With 4 columns and 2 rows, frame 5 is i
        // = 1, j = 1, the rectangle (0.25, 0.5, 0.5, 1.0).
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < columns; ++i)
                m_frames.push_back({static_cast<float>(i) / static_cast<float>(columns),
                                    static_cast<float>(j) / static_cast<float>(rows),
                                    static_cast<float>(i + 1) / static_cast<float>(columns),
                                    static_cast<float>(j + 1) / static_cast<float>(rows)});
    }

    if (quads > kMaxQuads)
        LogMessage(kLogFormat, "Explosion %s: %d quads cut to %d", m_weaponName.c_str(), quads, kMaxQuads);
    // A negative count becomes 0. The cap of 1024 quads keeps the highest vertex index at 4095,
    // inside the 16-bit index range.
    m_quadCount = std::clamp(quads, 0, kMaxQuads);
    // Without frames the quads show the whole texture (they are never drawn).
    const PFrame first = m_frames.empty() ? PFrame{0.0f, 0.0f, 1.0f, 1.0f} : m_frames.front();
    const PVector2 uvs[4] = {{first.uMin, first.vMin},
                             {first.uMax, first.vMin},
                             {first.uMax, first.vMax},
                             {first.uMin, first.vMax}};
    // Each quad has 4 vertices of its own and 6 indices.
    std::vector<PVertex> vertices(static_cast<size_t>(m_quadCount) * 4);
    std::vector<uint16_t> indices;
    indices.reserve(static_cast<size_t>(m_quadCount) * 6);
    float z = 0.0f;
    // Each later quad is smaller by decrement and deeper by depthStep. With s = 2, decrement 0.5
    // and three quads, the half-sizes are 2, 1.5 and 1.
    float h = s;
    for (int32_t q = 0; q < m_quadCount; ++q)
    {
        const float angle = RandomUnit() * kTwoPi;
        const float c = std::cos(angle);
        const float sn = std::sin(angle);
        const PVector2 corners[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (int k = 0; k < 4; ++k)
        {
            PVertex& v = vertices[static_cast<size_t>(q) * 4 + static_cast<size_t>(k)];
            const PVector2 p = corners[k];
            // The standard 2D rotation of the corner by the quad's random angle, at depth z.
            v.position = {p.x * c - p.y * sn, p.x * sn + p.y * c, z};
            v.normal = {0.0f, 0.0f, 1.0f};
            v.diffuse = kWhite;
            v.tex0 = uvs[k];
        }
        const uint16_t b = static_cast<uint16_t>(4 * q);
        // The two triangles (0, 1, 2) and (0, 2, 3) cover the quad.
        for (const uint16_t corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(b + corner));
        z += depthStep;
        h -= decrement;
    }
    SetVertices(std::move(vertices));
    SetIndices(std::move(indices));

    // The sound comes from the last field, after the sprite's own fields.
    InitSound(fields);
    return true;
}

RefPtr<CPShot> CPSpriteExplosion::Clone()
{
    // A fresh shot is copied from this initialised template, so a launch needs no new Init.
    return MakeRef<CPSpriteExplosion>(*this);
}

void CPSpriteExplosion::Launch(PVector3 position, PVector3 direction)
{
    // Subtracting 0.5 centres the random draw on zero. The given direction is replaced by this
    // random turn about Z.
    float dx = RandomUnit() - 0.5f;
    const float dy = RandomUnit() - 0.5f;
    // Both components zero would make length 0 and the division undefined, so X is chosen instead.
    if (dx == 0.0f && dy == 0.0f)
        dx = 1.0f;
    const float length = std::sqrt(dx * dx + dy * dy);
    CPShot::Launch(position, {dx / length, dy / length, 0.0f});
    // Resets the clock so each launch of a clone starts from frame 0.
    m_frame = 0;
    m_elapsed = 0.0f;
    m_placement = MatrixTranslation(position.x, position.y, position.z);
    // The light uses the caller's direction, not the random one passed to the base.
    m_light.position = position - direction * 0.5f;
    // Restores the full colour, since Update leaves the light faded.
    m_light.diffuse = m_baseColor;
}

void CPSpriteExplosion::ShowFrame(int32_t frame)
{
    // frame must be below m_frames.size(). Update guarantees this, because m_frame < m_frameCount
    // and m_frames holds exactly m_frameCount entries.
    const PFrame& f = m_frames[static_cast<size_t>(frame)];
    const PVector2 uvs[4] = {{f.uMin, f.vMin}, {f.uMax, f.vMin}, {f.uMax, f.vMax}, {f.uMin, f.vMax}};
    // The world vertices carry the texture coordinates into the buffers.
    for (std::vector<PVertex>* mesh : {&m_vertices, &m_worldVertices})
        for (size_t k = 0; k < mesh->size(); ++k)
            (*mesh)[k].tex0 = uvs[k % 4];
}

bool CPSpriteExplosion::Update()
{
    // With no frames (count 0), the first Update already ends the explosion.
    if (m_frame >= m_frameCount)
        return false;
    // The light goes out as it was left by the last frame (or the launch), then fades for the next.
    if (g_pRender)
        g_pRender->AddLight(m_light);
    // Frames left over the total. With 16 frames, frame 0 gives 1 and frame 4 gives 0.75. The
    // light added above still carries the previous call's fade.
    const float fade = static_cast<float>(m_frameCount - m_frame) / static_cast<float>(m_frameCount);
    m_light.diffuse = {m_baseColor.r * fade, m_baseColor.g * fade, m_baseColor.b * fade, m_light.diffuse.a};
    m_light.specular = {m_baseColor.r * fade, m_baseColor.g * fade, m_baseColor.b * fade, m_light.specular.a};
    ShowFrame(m_frame);
    SetParentMatrix(m_placement);
    UpdateTransform();
    m_elapsed += g_deltaTime;
    // The frame is taken from elapsed time, so a long frame can skip atlas frames. At 24 frames a
    // second and 0.1 s elapsed, 2.4 truncates to frame 2.
    m_frame = TruncateToInt(static_cast<double>(m_elapsed * m_frameRate));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// CPGibExplosion

bool CPGibExplosion::Init(const PShotFields& fields)
{
    // Counts only the non-empty names that are tried; the cap applies to these.
    size_t names = 0;
    for (const std::string& name : SplitFields(Field(fields, 0), ','))
    {
        if (name.empty() || !g_pRenderObjectLoader)
            continue;
        if (++names > kMaxPieces)
        {
            LogMessage(kLogFormat, "Explosion %s: debris past %zu pieces ignored", m_weaponName.c_str(),
                       kMaxPieces);
            break;
        }
        RefPtr<CPRenderObject> piece =
            g_pRenderObjectLoader->LoadRenderObjectFile(name + ".rdf", kEngineGroupBase);
        if (piece)
            AddChild(std::move(piece));
    }
    // One piece state per child, including any children the object had before.
    m_pieces.assign(m_children.size(), PPiece{});
    // Field 0 is dropped so the sprite setup reads its fields from index 0. An empty list stays
    // empty.
    const PShotFields rest(fields.empty() ? fields.end() : fields.begin() + 1, fields.end());
    return CPSpriteExplosion::Init(rest);
}

RefPtr<CPShot> CPGibExplosion::Clone()
{
    // The copy's children are copies of the template's, one piece each.
    return MakeRef<CPGibExplosion>(*this);
}

void CPGibExplosion::Launch(PVector3 position, PVector3 direction)
{
    CPSpriteExplosion::Launch(position, direction);
    m_gibTimer = 0.0f;
    // Only pieces that have a child to move are handled.
    const size_t pieces = std::min(m_pieces.size(), m_children.size());
    for (size_t i = 0; i < pieces; ++i)
    {
        PPiece& piece = m_pieces[i];
        // With offset -0.5, the draw is centred on zero. With scale 10, for example, a unit draw
        // of 0.75 gives 2.5.
        auto draw = [](float scale, float offset) { return (RandomUnit() + offset) * scale; };
        piece.spin.x = draw(10.0f, -0.5f);
        piece.spin.y = draw(10.0f, -0.5f);
        piece.spin.z = draw(10.0f, -0.5f);
        piece.rotation.x = draw(kPi, -0.5f);
        piece.rotation.y = draw(kPi, -0.5f);
        piece.rotation.z = draw(kPi, -0.5f);
        piece.position = {0.0f, 0.0f, 0.0f};
        // A unit draw of 0.5 gives a speed of 4.
        const float speed = RandomUnit() * 3.0f + 2.5f;
        const float yaw = RandomUnit() * kTwoPi;
        const float pitch = RandomUnit() * kTwoPi;
        const float roll = RandomUnit() * kTwoPi;
        // A pure rotation keeps the vector's length, so every piece moves at exactly its speed in
        // a random direction.
        piece.velocity =
            Vec3TransformCoord({speed, 0.0f, 0.0f}, MatrixRotationYawPitchRoll(yaw, pitch, roll));
        // The starting turn; the piece still sits at the centre.
        m_children[i]->SetLocalMatrix(
            MatrixRotationYawPitchRoll(piece.rotation.x, piece.rotation.y, piece.rotation.z));
    }
}

bool CPGibExplosion::Update()
{
    const float dt = g_deltaTime;
    m_gibTimer += dt;
    const bool smoke = m_gibTimer > kSmokeInterval;
    if (smoke)
        m_gibTimer = 0.0f;
    const size_t pieces = std::min(m_pieces.size(), m_children.size());
    for (size_t i = 0; i < pieces; ++i)
    {
        PPiece& piece = m_pieces[i];
        piece.rotation += piece.spin * dt;
        piece.position += piece.velocity * dt;
        // The piece turns in place, then is moved out to its offset from the explosion's centre.
        m_children[i]->SetLocalMatrix(
            MatrixRotationYawPitchRoll(piece.rotation.x, piece.rotation.y, piece.rotation.z) *
            MatrixTranslation(piece.position.x, piece.position.y, piece.position.z));
        if (smoke && g_pParticlesManager)
        {
            PParticleEmission emission;
            // The explosion's world matrix takes the piece's local offset into world space for the
            // particle.
            emission.position = Vec3TransformCoord(piece.position, m_worldMatrix);
            emission.halfSize = 0.15f;
            emission.lifetime = 0.3f;
            emission.fade = 1.0f;
            g_pParticlesManager->Emit("gib1", emission);
        }
    }
    // The sprite Update decides the end, so the debris moves only until the last atlas frame.
    return CPSpriteExplosion::Update();
}
