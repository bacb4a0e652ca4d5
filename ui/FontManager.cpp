/*
 * Reads bitmap-font descriptions into glyph tables, keeps the fonts in a named cache and builds
 * texts from them as meshes of quads. LoadFonts walks the font list, parses each description,
 * gives it an interface material and stores it through AddFont, where m_fonts holds the reference
 * and the cache maps the name to it. BuildText looks its font up by name on every call, so a font
 * stored or updated later is used from the next build on. ReloadFile reads every affected
 * description before changing any font, updates fonts in place through ApplyFont and then has
 * every interface rebuild its texts.
 */
#include "ui/FontManager.h"

#include "core/Log.h"
#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "files/FileReader.h"
#include "Render/Material.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"
#include "scene/RenderObject.h"
#include "core/Strings.h" // Required for: AsciiEqualsIgnoreCase()
#include "ui/Interface.h" // Required for: RebuildInterfaceTexts()
#include "ui/Window.h"    // Required for: kInterfaceVertexColour

#include <algorithm>

// Each manager's constructor sets this, and a destructor clears it only while it still points at
// that manager.
CPFontManager* g_pFontManager = nullptr;

namespace
{
constexpr int32_t kFontGroup = 200;
constexpr const char* kFontEffect = "interface.fx";

// One header line: `key`, a tab, an integer. False when the line is missing or its key differs.
bool ReadHeaderLine(CPLineReader& lines, const char* key, int32_t& value)
{
    std::string line;
    if (!lines.ReadLine(line))
        return false;
    CPSplitter fields(line, '\t', true);
    std::string name;
    std::string number;
    fields.NextToken(name);
    fields.NextToken(number);
    // The key is compared exactly, case included.
    if (name != key)
        return false;
    value = TextToInt(number);
    return true;
}

// What a description gives a font: everything but the material.
void CopyGlyphs(const SPFont& from, SPFont& to)
{
    // The material is left alone, so a font updated on reload keeps its texture.
    std::copy(std::begin(from.glyphs), std::end(from.glyphs), std::begin(to.glyphs));
    std::copy(std::begin(from.advance), std::end(from.advance), std::begin(to.advance));
    to.lineHeight = from.lineHeight;
}

float Ratio(float part, float whole)
{
    // A zero whole gives 0 rather than a division by zero, so a header with width or height 0
    // yields texture coordinates of 0 instead of infinities.
    return whole != 0.0f ? part / whole : 0.0f;
}
} // namespace

SPFont::SPFont() = default;
SPFont::~SPFont() = default;

PFontParse ParseFontDescription(std::string_view text, SPFont& font)
{
    CPLineReader lines(text);
    int32_t width = 0;
    int32_t height = 0;
    int32_t cellX = 0;
    int32_t cellY = 0;
    // The four header lines must come first and in this order. Any other key or a missing line
    // rejects the description before `font` is touched.
    if (!ReadHeaderLine(lines, "width", width) || !ReadHeaderLine(lines, "height", height) ||
        !ReadHeaderLine(lines, "x", cellX) || !ReadHeaderLine(lines, "y", cellY))
        return PFontParse::kBadHeader;

    const float textureWidth = static_cast<float>(width);
    // These are the cell sizes as fractions of the texture. Example: a 256 x 160 texture with 16 x
    // 16 cells gives cellU 0.0625 and cellV 0.1.
    const float cellU = Ratio(static_cast<float>(cellX), textureWidth);
    const float cellV = Ratio(static_cast<float>(cellY), static_cast<float>(height));
    font.lineHeight = static_cast<float>(cellY);
    // The tables are reset so that characters the description does not name keep an empty
    // rectangle and an advance of 0.
    std::fill(std::begin(font.glyphs), std::end(font.glyphs), PGlyphRect{});
    std::fill(std::begin(font.advance), std::end(font.advance), 0.0f);

    std::string line;
    std::string character;
    std::string glyphWidth;
    // There is one line per cell, row by row. Once the lines run out, the remaining cells are
    // skipped, and a character named twice keeps its last cell.
    for (int32_t row = 0; row < SPFont::kRows; ++row)
        for (int32_t column = 0; column < SPFont::kColumns; ++column)
        {
            if (!lines.ReadLine(line))
                continue;
            CPSplitter fields(line, '\t', false);
            fields.NextToken(character);
            fields.NextToken(glyphWidth);
            // The word "space" stands for ' ', an empty field for byte 0, and anything else for
            // its first byte.
            const uint8_t c = character == "space" ? uint8_t{' '}
                              : character.empty()  ? uint8_t{0}
                                                   : static_cast<uint8_t>(character[0]);
            // The advance is the listed width plus 2 pixels, and the glyph's rectangle is that
            // wide too. Example with the sizes above: row 2, column 3 and width 10 give advance
            // 12, u from 0.1875 to 0.234375 and v from 0.2 to 0.3.
            const float advance = TextToFloat(glyphWidth) + 2.0f;
            PGlyphRect& glyph = font.glyphs[c];
            glyph.uLeft = static_cast<float>(column) * cellU;
            glyph.uRight = glyph.uLeft + Ratio(advance, textureWidth);
            glyph.vTop = static_cast<float>(row) * cellV;
            glyph.vBottom = glyph.vTop + cellV;
            font.advance[c] = advance;
        }
    // Glyph lines never fail; only the header can.
    return PFontParse::kOk;
}

CPFontManager::CPFontManager()
{
    g_pFontManager = this;
}

CPFontManager::~CPFontManager()
{
    // A later manager that took the global over keeps it.
    if (g_pFontManager == this)
        g_pFontManager = nullptr;
}

void CPFontManager::LoadFonts()
{
    // Without a readable list nothing is loaded, and the names of an earlier list are kept.
    CPFileReader list(kFontListPath);
    if (Failed(list.Load()))
        return;
    CPLineReader names(list.GetText());
    std::string name;
    m_listedNames.clear();
    while (names.ReadLine(name))
    {
        // Every listed name is remembered, even one whose description is missing, so ReloadFile
        // can pick it up later.
        m_listedNames.push_back(name);
        const std::string path = std::string(kFontFolder) + "\\" + name + ".fnt";
        CPFileReader description(path);
        // A missing description skips just that font.
        if (Failed(description.Load()))
            continue;
        RefPtr<SPFont> font = MakeRef<SPFont>();
        if (ParseFontDescription(description.GetText(), *font) != PFontParse::kOk)
        {
            LogMessage(kLogProgress, "%s - ошибка!\n"_cp1251, path.c_str());
            // A bad header ends the loading. The fonts before it stay, and later names are neither
            // loaded nor remembered.
            return;
        }
        // Without a material manager the font is stored with no material.
        if (g_pMaterialManager)
            font->material = g_pMaterialManager->GetMaterial(kFontGroup, kFontEffect, {name + ".tga"});
        AddFont(name, std::move(font));
    }
}

std::vector<std::string> CPFontManager::ListFontTextures()
{
    // Reads the list the way LoadFonts does, but quietly, giving one texture per line whether or
    // not its description exists.
    std::vector<std::string> textures;
    CPFileReader list(kFontListPath);
    if (Failed(list.LoadQuietly()))
        return textures;
    CPLineReader names(list.GetText());
    std::string name;
    while (names.ReadLine(name))
        textures.push_back(name + ".tga");
    return textures;
}

RefPtr<SPFont> CPFontManager::ReadFont(const std::string& name, std::string& error, bool* unreadable)
{
    // `unreadable` is only ever set to true, so callers start it at false to tell a missing file
    // from a bad header.
    const std::string path = std::string(kFontFolder) + "\\" + name + ".fnt";
    CPFileReader description(path);
    if (Failed(description.Load()))
    {
        error = path + ": the file can't be read";
        if (unreadable)
            *unreadable = true;
        return nullptr;
    }
    RefPtr<SPFont> font = MakeRef<SPFont>();
    if (ParseFontDescription(description.GetText(), *font) != PFontParse::kOk)
    {
        error = path + ": lines 1-4 are not the header (width, height, x, y)";
        return nullptr;
    }
    return font;
}

void CPFontManager::ApplyFont(const std::string& name, const SPFont& font)
{
    // An existing font is updated in place, so pointers from FindFont and its material stay valid.
    if (SPFont* loaded = m_cache.Find(name))
    {
        CopyGlyphs(font, *loaded);
        return;
    }
    RefPtr<SPFont> added = MakeRef<SPFont>();
    CopyGlyphs(font, *added);
    if (g_pMaterialManager)
        added->material = g_pMaterialManager->GetMaterial(kFontGroup, kFontEffect, {name + ".tga"});
    AddFont(name, std::move(added));
}

PReloadResult CPFontManager::ReloadFile(const std::string& path)
{
    PReloadResult result;
    std::vector<std::string> names;
    // The list is recognised by its path, with ASCII case ignored.
    const bool isList = AsciiEqualsIgnoreCase(path, kFontListPath);
    if (isList)
    {
        result.used = true;
        CPFileReader list(kFontListPath);
        if (Failed(list.Load()))
        {
            result.error = std::string(kFontListPath) + ": the file can't be read";
            return result;
        }
        CPLineReader lines(list.GetText());
        std::string name;
        while (lines.ReadLine(name))
            names.push_back(name);
        // The remembered names follow the new list even when a description below turns out bad.
        m_listedNames = names;
    }
    else
    {
        // The candidates are the listed names plus every cached name. The path is matched against
        // each one's description path with case ignored, and each name is taken once.
        std::vector<std::string> known = m_listedNames;
        m_cache.ForEachEntry([&](const std::string& key, const SPFont&) { known.push_back(key); });
        for (const std::string& name : known)
            if (AsciiEqualsIgnoreCase(path, std::string(kFontFolder) + "\\" + name + ".fnt") &&
                std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        // A path that is no font's description answers a result with `used` left false.
        if (names.empty())
            return result;
        result.used = true;
    }

    // Every description is read before any font changes: one bad file changes none.
    std::vector<std::pair<std::string, RefPtr<SPFont>>> fonts;
    for (const std::string& name : names)
    {
        std::string error;
        bool unreadable = false;
        if (RefPtr<SPFont> font = ReadFont(name, error, &unreadable))
            fonts.emplace_back(name, std::move(font));
        else if (!isList || !unreadable) // the list skips a missing description, as LoadFonts does
        {
            result.error = error;
            return result;
        }
    }
    // Fonts change only after every read succeeded, and texts are rebuilt so they take the new
    // glyph rectangles and advances.
    for (const auto& [name, font] : fonts)
        ApplyFont(name, *font);
    RebuildInterfaceTexts();
    return result;
}

void CPFontManager::AddFont(const std::string& name, RefPtr<SPFont> font)
{
    // The earlier font leaves the cache now and goes when nothing holds it.
    if (SPFont* earlier = m_cache.Find(name))
    {
        std::erase_if(m_fonts, [earlier](const RefPtr<SPFont>& held) { return held.Get() == earlier; });
        m_cache.Forget(earlier);
    }
    // The factory hands `font` to the entry made for `name`, and m_fonts keeps the reference.
    m_fonts.push_back(m_cache.Get(name, [&] { return std::move(font); }));
    // The name stops counting as one no font answers, so a later miss would be logged again.
    std::erase(m_emptyNames, name);
}

SPFont* CPFontManager::FindFont(std::string_view name) const
{
    // The key keeps its storage between calls, so a text rebuilt every frame allocates nothing here.
    m_lookupKey.assign(name);
    return m_cache.Find(m_lookupKey);
}

CPRenderObject* CPFontManager::BuildText(float x, float y, std::string_view fontName, CPRenderObject* object,
                                         std::string_view text)
{
    // Without an object there is nothing to fill.
    if (!object)
        return nullptr;
    std::vector<PVertex>& vertices = object->EditVertices();
    std::vector<uint16_t>& indices = object->EditIndices();
    // The mesh is cleared first, so a missing font leaves it empty.
    vertices.clear();
    indices.clear();

    const SPFont* font = FindFont(fontName);
    if (!font)
    {
        object->SetMaterial(nullptr);
        object->CopyVerticesToWorld();
        // Each missing name is logged once, because m_emptyNames remembers it.
        if (std::find(m_emptyNames.begin(), m_emptyNames.end(), fontName) == m_emptyNames.end())
        {
            m_emptyNames.emplace_back(fontName);
            LogMessage(kLogFormat,
                       "Font \"%s\" is not loaded (Data\\Fonts\\fonts.dat): its texts are not drawn\n",
                       m_emptyNames.back().c_str());
        }
        return object;
    }
    object->SetMaterial(font->material);

    // The length is capped so that the last vertex index fits 16 bits. At 16384 bytes the last
    // quad starts at index 65532 and ends at 65535.
    const size_t length = std::min(text.size(), static_cast<size_t>(kMaxTextLength));
    float px = x;
    for (size_t i = 0; i < length; ++i)
    {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        // Each byte indexes the 256-entry tables directly. A byte the font doesn't define has a
        // zero rectangle and a zero advance, so its quad has no width and the pen doesn't move.
        const PGlyphRect& glyph = font->glyphs[b];
        const float advance = font->advance[b];
        const uint16_t k = static_cast<uint16_t>(4 * i);
        PVertex v{};
        v.diffuse = kInterfaceVertexColour;
        // The corners go top-left, top-right, bottom-right, bottom-left, with y growing downwards
        // by the line height.
        v.position = {px, y, 0.0f};
        v.tex0 = {glyph.uLeft, glyph.vTop};
        vertices.push_back(v);
        v.position = {px + advance, y, 0.0f};
        v.tex0 = {glyph.uRight, glyph.vTop};
        vertices.push_back(v);
        v.position = {px + advance, y + font->lineHeight, 0.0f};
        v.tex0 = {glyph.uRight, glyph.vBottom};
        vertices.push_back(v);
        v.position = {px, y + font->lineHeight, 0.0f};
        v.tex0 = {glyph.uLeft, glyph.vBottom};
        vertices.push_back(v);
        // Two triangles, 0-1-2 and 0-2-3, cover the four corners.
        for (uint16_t offset : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(k + offset));
        px += advance;
    }
    // World vertices are refreshed once the whole mesh is built, in both branches.
    object->CopyVerticesToWorld();
    return object;
}
