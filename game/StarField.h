#pragma once
// The star field: the background layer of small star sprites behind the play field. Each star drifts at its
// own speed and shows one cell of a 4 x 4 texture atlas. The level owns one and advances it every frame with
// its scroll; scripts make static ones with CreateStarField.

#include "scene/RenderObject.h"

#include <cstdint>
#include <vector>

class CPStarField : public CPRenderObject
{
public:
    // The most stars a field holds: four vertices each, all of them reachable through 16-bit indices.
    static constexpr int32_t kMaxStars = 16384;
    static constexpr float kHalfSize = 0.1f;
    static constexpr int32_t kCellCount = 16;

    struct PStar
    {
        float x = 0.0f;
        float y = 0.0f;
        float speed = 0.0f;
        int32_t cell = 0; // 0 ... kCellCount - 1
    };

    // A texture rectangle of the atlas: cell k = 4 x row + column.
    struct PCell
    {
        float uMin = 0.0f;
        float vMin = 0.0f;
        float uMax = 0.0f;
        float vMax = 0.0f;
    };

    // An empty field named "Stars", without collision.
    CPStarField();

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPStarField"; }

    // Spreads `count` stars over the box x0 ... x1, y0 ... y1, replacing the stars the field had, and takes
    // the field's material (render group 9, "stars.fx", "star_small_.tga") when the material manager exists.
    // A count of 0 or less gives no stars, a larger one than kMaxStars gives kMaxStars; a box with a bound or
    // an extent that is not finite holds no stars.
    void Fill(float x0, float x1, float y0, float y1, int32_t count);
    // Moves every star by -step x its speed along Y and puts a star that passed y1 back just above y0;
    // `position` (the scroll position) is added to every Y when the field is drawn. With step -dt the stars
    // drift towards +Y; with 0 they stand still. A step or position that is not finite counts as 0 or as the
    // previous position.
    void Advance(float step, float position);

    int32_t GetVertexCount() const override { return 4 * static_cast<int32_t>(m_stars.size()); }
    int32_t GetIndexCount() const override { return 6 * static_cast<int32_t>(m_stars.size()); }
    // One quad per star in the plane z = 0, at its place plus the offset along Y, with the texture
    // rectangle of its cell; indices baseVertex + 4k + 0, 1, 2, 0, 2, 3 (16-bit, wrapping as the buffers do).
    int32_t FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex) override;

    const std::vector<PStar>& GetStars() const { return m_stars; }
    float GetOffset() const { return m_offset; }
    static PCell GetCell(int32_t index);

private:
    // Draws the star's place, speed and cell; `again` puts it just above the top edge instead of anywhere
    // in the box.
    void Place(PStar& star, bool again) const;

    float m_x0 = 0.0f;
    float m_x1 = 0.0f;
    float m_y0 = 0.0f;
    float m_y1 = 0.0f;
    std::vector<PStar> m_stars;
    float m_offset = 0.0f;
};
