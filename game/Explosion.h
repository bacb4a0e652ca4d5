#pragma once
// Explosions: a sprite animation on a few stacked, randomly turned quads with a point light that fades as the
// animation runs (class key "s_explosion"), optionally throwing debris pieces that spin away and trail
// smoke (class key "g_explosion"). The animation plays the frames of a texture atlas row by row, left to
// right; the explosion ends after its last frame.

#include "game/Shot.h"
#include "Render/Light.h" // Required for: PLight

#include <cstdint>
#include <vector>

class CPSpriteExplosion : public CPShot
{
public:
    // Data bounds: an atlas of more frames, or an explosion of more quads, than these is cut back (frames:
    // the explosion then has none and ends at once; quads: to kMaxQuads).
    static constexpr int32_t kMaxFrames = 4096;
    static constexpr int32_t kMaxQuads = 1024;
    // The render group and effect of every explosion.
    static constexpr const char* kEffect = "light.fx";

    struct PFrame
    {
        float uMin = 0.0f;
        float vMin = 0.0f;
        float uMax = 0.0f;
        float vMax = 0.0f;
    };

    explicit CPSpriteExplosion(std::string weaponName) : CPShot(std::move(weaponName)) {}

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPSpriteExplosion"; }

    RefPtr<CPShot> Clone() override;
    // Fields: atlas texture; atlas columns; atlas rows; frames per second; quad half-size s; quad count; the
    // half-size taken off each further quad; the depth step between quads; the light colour "r,g,b"; launch
    // sound (the last field). The light is a point light of range 3 s. An atlas with no frames (a size of 0
    // or less, or more than kMaxFrames frames) or a frame rate that is not a positive number makes an
    // explosion that ends at once.
    bool Init(const PShotFields& fields) override;
    // Starts the animation at `position` with a random turn about Z; the light sits half a unit back along
    // `direction`.
    void Launch(PVector3 position, PVector3 direction) override;
    // One frame: the light (fading with the frames left), the quads' texture coordinates for the current
    // frame, the placement; then the time advances. False once the last frame has been shown.
    bool Update() override;

    int32_t GetFrameCount() const { return m_frameCount; }
    float GetFrameRate() const { return m_frameRate; }
    int32_t GetFrame() const { return m_frame; }
    float GetElapsed() const { return m_elapsed; }
    int32_t GetQuadCount() const { return m_quadCount; }
    const std::vector<PFrame>& GetFrames() const { return m_frames; }
    const PColorValue& GetBaseColor() const { return m_baseColor; }
    const PLight& GetLight() const { return m_light; }

protected:
    // Writes frame `frame`'s texture rectangle into every quad.
    void ShowFrame(int32_t frame);

    int32_t m_frameCount = 0;
    float m_frameRate = 0.0f;
    int32_t m_frame = 0;
    float m_elapsed = 0.0f;
    int32_t m_quadCount = 0;
    std::vector<PFrame> m_frames;
    PColorValue m_baseColor = {0.0f, 0.0f, 0.0f, 1.0f};
    PLight m_light;
    PMatrix m_placement;
};

class CPGibExplosion : public CPSpriteExplosion
{
public:
    // Debris names past this many are ignored.
    static constexpr size_t kMaxPieces = 64;
    // Smoke from every piece this often (seconds).
    static constexpr float kSmokeInterval = 0.04f;

    struct PPiece
    {
        PVector3 rotation; // yaw, pitch, roll
        PVector3 spin;     // their rates per second
        PVector3 position; // from the explosion's centre
        PVector3 velocity;
    };

    explicit CPGibExplosion(std::string weaponName) : CPSpriteExplosion(std::move(weaponName)) {}

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPGibExplosion"; }

    RefPtr<CPShot> Clone() override;
    // Field 0: the debris definitions separated by "," (each loaded with ".rdf" appended and made a child;
    // names that don't load are skipped); fields 1 ... are those of the sprite explosion.
    bool Init(const PShotFields& fields) override;
    // The sprite explosion's launch; every piece gets a random spin, turn and velocity from the centre.
    void Launch(PVector3 position, PVector3 direction) override;
    // Moves and turns the pieces, every kSmokeInterval puts a "gib1" particle at each, then the sprite
    // explosion's frame.
    bool Update() override;

    const std::vector<PPiece>& GetPieces() const { return m_pieces; }

private:
    std::vector<PPiece> m_pieces; // one per child
    float m_gibTimer = 0.0f;
};
