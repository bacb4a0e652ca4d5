#include "game/StarField.h"

#include "core/Random.h"
#include "Render/Material.h"
#include "Render/PRender.h" // Required for: kGameCameraGroup

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
}

CPStarField::CPStarField() : CPRenderObject("Stars")
{
    m_collision = false;
    m_isStatic = false;
}

CPStarField::PCell CPStarField::GetCell(int32_t index)
{
    const int32_t k = std::clamp(index, 0, kCellCount - 1);
    const float row = static_cast<float>(k / 4);
    const float column = static_cast<float>(k % 4);
    return {column / 4.0f, row / 4.0f, (column + 1.0f) / 4.0f, (row + 1.0f) / 4.0f};
}

void CPStarField::Place(PStar& star, bool again) const
{
    star.y = again ? m_y0 - RandomUnit() : m_y0 + RandomUnit() * (m_y1 - m_y0);
    star.x = m_x0 + RandomUnit() * (m_x1 - m_x0);
    star.speed = RandomUnit() * 0.4f + 0.1f;
    int32_t cell = static_cast<int32_t>(RandomUnit() * 12.0f);
    // The brightest cells (above 12) come only from this rare extra draw.
    if (RandomUnit() < 0.1f)
        cell = static_cast<int32_t>(static_cast<float>(cell) + RandomUnit() * 4.0f);
    // Both draws at their maximum reach 16, one past the table.
    star.cell = std::min(cell, kCellCount - 1);
}

void CPStarField::Fill(float x0, float x1, float y0, float y1, int32_t count)
{
    m_x0 = x0;
    m_x1 = x1;
    m_y0 = y0;
    m_y1 = y1;
    if (g_pMaterialManager)
        SetMaterial(g_pMaterialManager->GetMaterial(kGameCameraGroup, "stars.fx", {"star_small_.tga"}));
    m_stars.clear();
    const bool finiteBox = std::isfinite(x1 - x0) && std::isfinite(y1 - y0);
    if (!finiteBox || count <= 0)
        return;
    m_stars.resize(static_cast<size_t>(std::min(count, kMaxStars)));
    for (PStar& star : m_stars)
        Place(star, false);
}

void CPStarField::Advance(float step, float position)
{
    if (std::isfinite(position))
        m_offset = position;
    if (!std::isfinite(step))
        step = 0.0f;
    for (PStar& star : m_stars)
    {
        star.y -= step * star.speed;
        if (star.y > m_y1)
            Place(star, true);
    }
}

int32_t CPStarField::FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex)
{
    const float s = kHalfSize;
    const uint32_t base = static_cast<uint32_t>(baseVertex);
    PVertex* v = vertices;
    uint16_t* i = indices;
    for (size_t k = 0; k < m_stars.size(); ++k)
    {
        const PStar& star = m_stars[k];
        const PCell cell = GetCell(star.cell);
        const float y = star.y + m_offset;
        const PVector3 corners[4] = {{star.x - s, y - s, 0.0f},
                                     {star.x + s, y - s, 0.0f},
                                     {star.x + s, y + s, 0.0f},
                                     {star.x - s, y + s, 0.0f}};
        const PVector2 uvs[4] = {
            {cell.uMin, cell.vMin}, {cell.uMax, cell.vMin}, {cell.uMax, cell.vMax}, {cell.uMin, cell.vMax}};
        for (int c = 0; c < 4; ++c)
        {
            PVertex& out = *v++;
            out = PVertex{};
            out.position = corners[c];
            out.normal = {0.0f, 0.0f, 1.0f};
            out.diffuse = kWhite;
            out.tex0 = uvs[c];
            out.tex1 = uvs[c];
        }
        const uint32_t first = base + 4u * static_cast<uint32_t>(k);
        for (const uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u})
            *i++ = static_cast<uint16_t>(first + corner);
    }
    return static_cast<int32_t>(4 * m_stars.size());
}
