#pragma once
// Bitmap fonts: each font is one texture with up to 160 glyphs in a grid of 16 columns and 10 rows, and a
// description ("Data\Fonts\<name>.fnt") giving the texture size, the cell size and each cell's character
// and width. The font manager loads every font of "Data\Fonts\fonts.dat" once at start-up and builds texts
// into render objects, one textured quad in screen pixels per byte.

#include "core/NamedCache.h"
#include "core/Reload.h"
#include "core/RefObject.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPMaterial;
class CPRenderObject;

struct PGlyphRect
{
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
};

class SPFont : public CPCachedObject
{
public:
    static constexpr int32_t kColumns = 16;
    static constexpr int32_t kRows = 10;

    SPFont();
    ~SPFont() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "SPFont"; }

    RefPtr<CPMaterial> material;
    PGlyphRect glyphs[256];
    float advance[256] = {}; // the glyph width plus 2 pixels; 0 for characters the font does not define
    float lineHeight = 0.0f;
};

enum class PFontParse
{
    kOk,
    kBadHeader, // a header line is missing or its key is not the expected one
};

// Reads a font description into `font` (glyphs, advances, line height; not the material).
PFontParse ParseFontDescription(std::string_view text, SPFont& font);

class CPFontManager
{
public:
    static constexpr const char* kFontListPath = "Data\\Fonts\\fonts.dat";
    static constexpr const char* kFontFolder = "Data\\Fonts";
    // A text longer than this is cut: its quads' 16-bit indices would wrap.
    static constexpr int32_t kMaxTextLength = 16384;

    CPFontManager();
    ~CPFontManager();
    CPFontManager(const CPFontManager&) = delete;
    CPFontManager& operator=(const CPFontManager&) = delete;

    // Reads the font list and every font it names. A description with a bad header logs "%s - ошибка!" on
    // channel 3 and ends the loading there: the fonts before it stay.
    void LoadFonts();
    // The texture files of the fonts the list names, read without a message (empty without a list): what
    // LoadFonts will ask for, so that they can be decoded ahead.
    static std::vector<std::string> ListFontTextures();
    // Fills `object`'s mesh with the quads of `text` from (x, y), the top-left of the first character, and
    // gives it the font's material; answers the object. A font that is not loaded leaves the mesh empty and
    // the object without a material (logged on channel 1 once per name).
    CPRenderObject* BuildText(float x, float y, std::string_view fontName, CPRenderObject* object,
                              std::string_view text);
    // Reads a changed font description ("Data\Fonts\<name>.fnt" of a font loaded or listed) or the font list
    // again (game path, A-Z case ignored). A font already loaded takes the new glyphs in place (its material
    // stays: the texture reloads on its own); a listed font not loaded yet is loaded; the texts of every
    // interface are built again with them. A list or description that can't be read or has a bad header
    // changes no font and answers why; fonts the list no longer names stay.
    PReloadResult ReloadFile(const std::string& path);
    // Stores `font` under `name`, replacing a font stored there before.
    void AddFont(const std::string& name, RefPtr<SPFont> font);
    // The loaded font of that name (compared exactly); null when there is none.
    SPFont* FindFont(std::string_view name) const;

private:
    // Reads and parses "Data\Fonts\<name>.fnt" into a new font (without material); null with `error` when
    // it can't be read (`unreadable` set) or its header is bad.
    static RefPtr<SPFont> ReadFont(const std::string& name, std::string& error, bool* unreadable);
    // Puts `font`'s glyphs into the font of `name` when there is one, else stores it with its material.
    void ApplyFont(const std::string& name, const SPFont& font);

    CPNamedCache<SPFont> m_cache;
    std::vector<std::string> m_listedNames; // what the font list named when it was last read
    std::vector<RefPtr<SPFont>> m_fonts;   // holds what the cache names
    std::vector<std::string> m_emptyNames; // names asked for that no font answers
    mutable std::string m_lookupKey;
};

extern CPFontManager* g_pFontManager;
