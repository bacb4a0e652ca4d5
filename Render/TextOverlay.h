#pragma once
// Text drawn straight into the back buffer, for the statistics line: a monospaced font rasterised by
// FreeType into a glyph atlas once, then one textured draw per text. It changes no device state that it
// doesn't put back.

#include "Render/Device/Device.h"           // Required for: CPDevice, CPDeviceTexture
#include "Render/Device/DeviceStateBlock.h" // Required for: CPDeviceStateBlock

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The font of the statistics line.
inline constexpr const char* kStatisticsFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// A rectangle in back-buffer pixels; right and bottom are excluded.
struct PTextRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CPTextOverlay
{
public:
    CPTextOverlay();
    ~CPTextOverlay();
    CPTextOverlay(const CPTextOverlay&) = delete;
    CPTextOverlay& operator=(const CPTextOverlay&) = delete;

    // Rasterises the font at `pixelHeight` pixels (its em size) into a texture of `device`. Answers false,
    // with the reason, when the font can't be read.
    bool Create(CPDevice& device, const std::string& fontPath = kStatisticsFontPath, int32_t pixelHeight = 16,
                std::string* error = nullptr);
    void Release();
    bool IsCreated() const { return m_texture != nullptr; }

    // Draws code page 1251 text in `colour` (0xAARRGGBB) with the top of its first line at the rectangle's
    // top left, clipped to the rectangle; '\n' starts a new line. Call it between BeginScene and EndScene.
    PStatus DrawText(const PTextRect& rect, std::string_view text, uint32_t colour);

    // Fills the rectangle with `colour` (0xAARRGGBB), blended by its alpha: the backing behind a text. Call
    // it between BeginScene and EndScene.
    PStatus FillRect(const PTextRect& rect, uint32_t colour);

    // Distance from one line's top to the next.
    int32_t GetLineHeight() const { return m_lineHeight; }
    // Width in pixels of one line of text (the font is monospaced, but the overlay doesn't rely on it).
    int32_t MeasureLine(std::string_view text) const;

private:
    // Draws m_vertices as a triangle list in back-buffer pixels, with the glyph atlas or the vertex colour.
    PStatus DrawVertices(bool textured);

    struct PGlyph
    {
        int16_t x = 0, y = 0;          // in the atlas
        int16_t width = 0, height = 0; // of the bitmap
        int16_t left = 0, top = 0;     // bitmap offset from the pen position and the baseline
        int16_t advance = 0;
    };

    CPDevice* m_device = nullptr;
    std::unique_ptr<CPDeviceTexture> m_texture;
    int32_t m_atlasWidth = 0;
    int32_t m_atlasHeight = 0;
    int32_t m_lineHeight = 0;
    int32_t m_ascender = 0;
    PGlyph m_glyphs[256];
    std::vector<PVertex> m_vertices;
    CPDeviceStateBlock m_saved;
};
