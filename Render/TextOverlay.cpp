/*
 * Draws screen-space text and filled rectangles from a glyph atlas. Create rasterises the glyphs
 * of bytes 0x20 to 0xFF with FreeType, mapping each byte through code page 1251, packs them in
 * rows into a 512-wide white texture whose alpha is coverage, and records which device states
 * drawing will change. DrawText and FillRect build two triangles per glyph or rectangle in a
 * reused vertex list; DrawVertices captures the recorded states, sets its own, draws the triangles
 * unindexed with a pixel-space orthographic projection and puts the captured states back. Create
 * must succeed before anything draws, and on the same device.
 */
#include "Render/TextOverlay.h"

#include "core/Math.h"      // Required for: MatrixOrthoOffCenterLH
#include "core/TextCodec.h" // Required for: textcodec_detail::Cp1251ToCodePoint

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace
{
// Only the width is fixed; the height comes out of the packing.
constexpr int32_t kAtlasWidth = 512;
// One empty texel between glyphs and along the atlas edges.
constexpr int32_t kPadding = 1;

// The states DrawText sets, all put back afterwards.
struct PTextState
{
    PRenderState state;
    uint32_t value;
};
// Create records each state of this table for saving and every draw sets them, so a state added
// here is restored as well.
constexpr PTextState kTextRenderStates[] = {
    {kRsZEnable, kZbFalse},
    {kRsZWriteEnable, 0},
    {kRsLighting, 0},
    {kRsCullMode, kCullNone},
    {kRsFillMode, kFillSolid},
    {kRsAlphaBlendEnable, 1},
    {kRsSrcBlend, kBlendSrcAlpha},
    {kRsDestBlend, kBlendInvSrcAlpha},
    {kRsBlendOp, kBlendOpAdd},
    {kRsSeparateAlphaBlendEnable, 0},
    {kRsAlphaTestEnable, 0},
    {kRsSpecularEnable, 0},
    {kRsFogEnable, 0},
    {kRsColorWriteEnable, 0xF},
    {kRsDepthBias, 0},
    {kRsSlopeScaleDepthBias, 0},
};
struct PTextStageState
{
    uint32_t stage;
    PTextureStageState state;
    uint32_t value;
};
// Stage 0 multiplies the texture by the vertex colour, in colour and in alpha; disabling stage 1
// ends the cascade.
constexpr PTextStageState kTextStageStates[] = {
    {0, kTssColorOp, kTopModulate}, {0, kTssColorArg1, kTaTexture}, {0, kTssColorArg2, kTaDiffuse},
    {0, kTssAlphaOp, kTopModulate}, {0, kTssAlphaArg1, kTaTexture}, {0, kTssAlphaArg2, kTaDiffuse},
    {0, kTssTexCoordIndex, 0},      {1, kTssColorOp, kTopDisable},  {1, kTssAlphaOp, kTopDisable},
};
struct PTextSamplerState
{
    PSamplerState state;
    uint32_t value;
};
// Point sampling, clamped, with no mip levels: with pixel-aligned quads each screen pixel reads
// exactly one texel.
constexpr PTextSamplerState kTextSamplerStates[] = {
    {kSampMinFilter, kTexfPoint},    {kSampMagFilter, kTexfPoint},    {kSampMipFilter, kTexfNone},
    {kSampAddressU, kTaddressClamp}, {kSampAddressV, kTaddressClamp}, {kSampMipMapLodBias, 0},
    {kSampMaxMipLevel, 0},
};
} // namespace

CPTextOverlay::CPTextOverlay() = default;
CPTextOverlay::~CPTextOverlay() = default;

bool CPTextOverlay::Create(CPDevice& device, const std::string& fontPath, int32_t pixelHeight,
                           std::string* error)
{
    // Calling Create again replaces the previous font; on any failure the overlay stays released.
    Release();
    auto fail = [&](const std::string& reason)
    {
        if (error)
            *error = reason;
        return false;
    };
    // Sizes from 1 to 256 pixels only.
    if (pixelHeight <= 0 || pixelHeight > 256)
        return fail("font size " + std::to_string(pixelHeight));
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return fail("FreeType doesn't start");
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0)
    {
        FT_Done_FreeType(library);
        return fail("can't read the font " + fontPath);
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight));
    // FreeType's metrics are 26.6 fixed point; adding 63 and shifting rounds up, so 1000 (15.625
    // pixels) becomes 16.
    m_ascender = int32_t((face->size->metrics.ascender + 63) >> 6);
    m_lineHeight = int32_t((face->size->metrics.height + 63) >> 6);

    // Rasterise every byte's glyph, then pack them in rows.
    struct PBitmap
    {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> coverage;
    };
    std::vector<PBitmap> bitmaps(256);
    // Bytes below 0x20 get no glyph: their entries stay zero, so they advance nothing and draw
    // nothing.
    for (int byte = 0x20; byte < 256; ++byte)
    {
        char32_t codePoint = textcodec_detail::Cp1251ToCodePoint(uint8_t(byte));
        FT_UInt index = FT_Get_Char_Index(face, codePoint);
        // A character the font lacks takes the font's '?' glyph.
        if (index == 0)
            index = FT_Get_Char_Index(face, '?');
        // A glyph that fails to load keeps zero metrics.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        PGlyph& g = m_glyphs[byte];
        // Adding 32 rounds to nearest: 608 (9.5 pixels) gives 10, 600 (9.375) gives 9.
        g.advance = int16_t((slot->advance.x + 32) >> 6);
        g.left = int16_t(slot->bitmap_left);
        g.top = int16_t(slot->bitmap_top);
        // Only 8-bit grey bitmaps are copied; others, and blank glyphs such as the space, keep
        // their metrics but take no atlas room.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0)
            continue;
        PBitmap& out = bitmaps[size_t(byte)];
        out.width = int32_t(bm.width);
        out.height = int32_t(bm.rows);
        out.coverage.resize(size_t(out.width) * size_t(out.height));
        for (int32_t y = 0; y < out.height; ++y)
            std::copy_n(bm.buffer + y * bm.pitch, out.width, &out.coverage[size_t(y) * size_t(out.width)]);
    }
    // Everything needed from the face has been copied out by now.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    int32_t x = kPadding, y = kPadding, rowHeight = 0;
    for (int byte = 0; byte < 256; ++byte)
    {
        const PBitmap& b = bitmaps[size_t(byte)];
        if (b.width == 0)
            continue;
        // Rows are filled left to right: at x = 500 a 12-wide glyph needs 500 + 12 + 1 = 513 >
        // 512, so it starts a new row at x = 1, below the row's tallest glyph and one texel of
        // padding.
        if (x + b.width + kPadding > kAtlasWidth)
        {
            x = kPadding;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        m_glyphs[byte].x = int16_t(x);
        m_glyphs[byte].y = int16_t(y);
        m_glyphs[byte].width = int16_t(b.width);
        m_glyphs[byte].height = int16_t(b.height);
        x += b.width + kPadding;
        rowHeight = std::max(rowHeight, b.height);
    }
    m_atlasWidth = kAtlasWidth;
    // Just covers the last row and the bottom padding: a last row at y = 40 with a 14-high glyph
    // gives 55.
    m_atlasHeight = y + rowHeight + kPadding;

    // White with the coverage as alpha: the vertex colour tints it.
    PImage atlas;
    atlas.width = m_atlasWidth;
    atlas.height = m_atlasHeight;
    atlas.pixels.assign(size_t(atlas.width) * size_t(atlas.height) * 4, 0);
    // Every texel starts white with alpha 0; the loop below writes only byte 3 of each texel, the
    // coverage.
    for (size_t i = 0; i < atlas.pixels.size(); i += 4)
        atlas.pixels[i] = atlas.pixels[i + 1] = atlas.pixels[i + 2] = 255;
    for (int byte = 0; byte < 256; ++byte)
    {
        const PBitmap& b = bitmaps[size_t(byte)];
        const PGlyph& g = m_glyphs[byte];
        for (int32_t row = 0; row < b.height; ++row)
            for (int32_t col = 0; col < b.width; ++col)
                atlas.pixels[(size_t(g.y + row) * size_t(atlas.width) + size_t(g.x + col)) * 4 + 3] =
                    b.coverage[size_t(row) * size_t(b.width) + size_t(col)];
    }
    // On failure the glyph metrics stay filled but m_texture is null, so every draw returns an
    // invalid call.
    m_texture = device.CreateTexture(atlas, error);
    if (!m_texture)
        return false;
    m_device = &device;

    // Exactly what DrawVertices changes is recorded: these states, texture 0 and the three
    // transforms.
    for (const PTextState& s : kTextRenderStates)
        m_saved.AddRenderState(s.state);
    for (const PTextStageState& s : kTextStageStates)
        m_saved.AddTextureStageState(s.stage, s.state);
    for (const PTextSamplerState& s : kTextSamplerStates)
        m_saved.AddSamplerState(0, s.state);
    m_saved.AddTexture(0);
    m_saved.AddTransform(kTsWorld);
    m_saved.AddTransform(kTsView);
    m_saved.AddTransform(kTsProjection);
    return true;
}

void CPTextOverlay::Release()
{
    m_texture.reset();
    m_device = nullptr;
    m_saved.Clear();
    m_vertices.clear();
    std::fill(std::begin(m_glyphs), std::end(m_glyphs), PGlyph());
}

int32_t CPTextOverlay::MeasureLine(std::string_view text) const
{
    // Sums advances up to the first newline; a glyph's overhang past its advance is not counted.
    int32_t width = 0;
    for (char c : text)
    {
        if (c == '\n')
            break;
        width += m_glyphs[uint8_t(c)].advance;
    }
    return width;
}

PStatus CPTextOverlay::DrawText(const PTextRect& rect, std::string_view text, uint32_t colour)
{
    // Also refuses when the texture belongs to another device than the one kept.
    if (!m_texture || !m_device || m_texture->GetDevice() != m_device)
        return P_INVALID_CALL;
    m_vertices.clear();
    // The first baseline lies one ascender below the top, so the first line's tallest glyphs start
    // at rect.top.
    int32_t penX = rect.left, baseline = rect.top + m_ascender;
    const float du = 1.0f / float(m_atlasWidth), dv = 1.0f / float(m_atlasHeight);
    for (char c : text)
    {
        if (c == '\n')
        {
            // Only a newline moves to the next line; nothing wraps, and text past rect.right is
            // clipped.
            penX = rect.left;
            baseline += m_lineHeight;
            continue;
        }
        const PGlyph& g = m_glyphs[uint8_t(c)];
        // The glyph's pixels, clipped to the rectangle.
        int32_t x0 = penX + g.left, y0 = baseline - g.top;
        int32_t x1 = x0 + g.width, y1 = y0 + g.height;
        // The pen advances before clipping, so a clipped glyph still takes its space.
        penX += g.advance;
        int32_t u0 = g.x, v0 = g.y;
        // One texel per pixel, so clipping moves the texture start by as many texels: a glyph at
        // x0 = -3 with rect.left = 0 starts 3 texels in.
        if (x0 < rect.left)
        {
            u0 += rect.left - x0;
            x0 = rect.left;
        }
        if (y0 < rect.top)
        {
            v0 += rect.top - y0;
            y0 = rect.top;
        }
        x1 = std::min(x1, rect.right);
        y1 = std::min(y1, rect.bottom);
        // Fully clipped glyphs and blank ones such as the space add no triangles.
        if (x1 <= x0 || y1 <= y0)
            continue;
        // The texture range has the same size as the clipped quad, so the right and bottom clips
        // just shorten it.
        const int32_t u1 = u0 + (x1 - x0), v1 = v0 + (y1 - y0);
        // Pixel centres are on integer coordinates: the quad's edges half a pixel before them map each
        // pixel to one texel's centre.
        auto vertex = [&](int32_t x, int32_t y, int32_t u, int32_t v)
        {
            PVertex out{};
            out.position = {float(x) - 0.5f, float(y) - 0.5f, 0.0f};
            out.normal = {0.0f, 0.0f, -1.0f};
            out.diffuse = colour;
            out.tex0 = out.tex1 = {float(u) * du, float(v) * dv};
            return out;
        };
        const PVertex a = vertex(x0, y0, u0, v0), b = vertex(x1, y0, u1, v0);
        const PVertex cc = vertex(x1, y1, u1, v1), d = vertex(x0, y1, u0, v1);
        // Two triangles per quad, a-b-c and a-c-d; culling is off, so the winding doesn't matter.
        m_vertices.insert(m_vertices.end(), {a, b, cc, a, cc, d});
    }
    // The whole text goes in one draw; empty text draws nothing and returns P_OK.
    return DrawVertices(true);
}

PStatus CPTextOverlay::FillRect(const PTextRect& rect, uint32_t colour)
{
    if (!m_texture || !m_device || m_texture->GetDevice() != m_device)
        return P_INVALID_CALL;
    m_vertices.clear();
    // An empty rectangle returns P_OK without drawing.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return P_OK;
    auto vertex = [&](int32_t x, int32_t y)
    {
        PVertex out{};
        out.position = {float(x) - 0.5f, float(y) - 0.5f, 0.0f};
        out.normal = {0.0f, 0.0f, -1.0f};
        out.diffuse = colour;
        return out;
    };
    const PVertex a = vertex(rect.left, rect.top), b = vertex(rect.right, rect.top);
    const PVertex c = vertex(rect.right, rect.bottom), d = vertex(rect.left, rect.bottom);
    m_vertices.insert(m_vertices.end(), {a, b, c, a, c, d});
    return DrawVertices(false);
}

PStatus CPTextOverlay::DrawVertices(bool textured)
{
    if (m_vertices.empty())
        return P_OK;

    CPDevice& device = *m_device;
    m_saved.Capture(device);
    for (const PTextState& s : kTextRenderStates)
        device.SetRenderState(s.state, s.value);
    for (const PTextStageState& s : kTextStageStates)
        device.SetTextureStageState(s.stage, s.state, s.value);
    if (!textured)
    {
        // The vertex colour alone, for a plain rectangle.
        device.SetTextureStageState(0, kTssColorOp, kTopSelectArg2);
        device.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);
    }
    for (const PTextSamplerState& s : kTextSamplerStates)
        device.SetSamplerState(0, s.state, s.value);
    device.SetTexture(0, m_texture.get());
    // Read on every draw, so a reset to another back-buffer size needs nothing else.
    const float w = float(device.GetBackBufferWidth()), h = float(device.GetBackBufferHeight());
    // Orthographic: x 0 ... width to the right, y 0 ... height down, depth 0 ... 1.
    const PMatrix identity;
    device.SetTransform(kTsWorld, identity.Data());
    device.SetTransform(kTsView, identity.Data());
    // Top and bottom are given as h and 0 so y grows downward: pixel (0, 0) is the top-left
    // corner.
    device.SetTransform(kTsProjection, MatrixOrthoOffCenterLH(0.0f, w, h, 0.0f, 0.0f, 1.0f).Data());
    const PStatus status =
        device.DrawPrimitiveUP(kPtTriangleList, uint32_t(m_vertices.size() / 3), m_vertices.data());
    // The draw's status is returned only after the caller's states are back.
    m_saved.Apply(device);
    return status;
}
