/*
 * Builds interfaces from layout texts. Each interface is a render object whose own mesh is the
 * visible quads of its windows and buttons, with its texts and a pointer cursor as child render
 * objects. A layout is chosen by name and screen width, read once per path through a shared cache,
 * and parsed by LoadLayoutText into a script, a material, a light and elements, which are then
 * found by name through hash buckets. Pointer moves reach each live interface, which moves its
 * cursor and hands focus to the element under it, rebuilding its mesh when an element asks. Every
 * live interface sits in one static list, which font and layout reloads walk to rebuild texts and
 * elements.
 */
#include "ui/Interface.h"

#include "core/GameSettings.h" // Required for: g_screenWidth
#include "core/Numbers.h"
#include "core/Obb.h"
#include "core/Strings.h" // Required for: AsciiEqualsIgnoreCase()
#include "core/TextUtil.h"
#include "files/FileReader.h"
#include "Render/Material.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"
#include "scene/ObjectEvents.h"
#include "script/LuaScript.h"
#include "script/ScriptManager.h"
#include "ui/FontManager.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int32_t kInterfaceGroup = 200;
constexpr const char* kInterfaceEffect = "interface.fx";

std::vector<CPInterface*>& InterfaceList()
{
    // A function-local static, so the list exists before the first interface registers.
    // Constructors add to it and destructors remove from it.
    static std::vector<CPInterface*> interfaces;
    return interfaces;
}

// Layouts by path: an interface made again while another of its name lives reads no file.
CPNamedCache<CPLayoutText>& LayoutCache()
{
    static CPNamedCache<CPLayoutText> cache;
    return cache;
}

// The light of an interface whose layout turns it off.
PLight UnlitLight()
{
    // Diffuse and specular are black. Whether the light is used at all is tracked separately in
    // m_lightEnabled.
    PLight light;
    light.type = kLightDirectional;
    light.diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    light.specular = light.diffuse;
    light.range = 10000.0f;
    return light;
}

RefPtr<CPMaterial> InterfaceMaterial(const std::string& textureName)
{
    // Without a material manager the interface gets no material.
    if (!g_pMaterialManager)
        return nullptr;
    return g_pMaterialManager->GetMaterial(kInterfaceGroup, kInterfaceEffect, {textureName});
}
} // namespace

const std::vector<CPInterface*>& GetInterfaces()
{
    return InterfaceList();
}

int32_t AnnounceInterfacesTo(CPLuaScript* script)
{
    // Answers how many interfaces were announced: only active ones bound to `script`. A null
    // script answers 0.
    int32_t count = 0;
    if (!script)
        return count;
    // A copy is walked, so interfaces made or destroyed while the events run don't disturb the
    // loop.
    const std::vector<CPInterface*> interfaces = InterfaceList();
    for (CPInterface* item : interfaces)
    {
        if (!item->IsActive() || item->GetScript() != script)
            continue;
        HoldObjectForScript(item); // given back by the script's Release
        StartObjectScript(script, script->GetPriority());
        SendObjectEvent(script, "add_object", item);
        ++count;
    }
    return count;
}

void RebuildInterfaceTexts()
{
    // Runs after fonts change, so every text takes the new glyphs.
    for (CPInterface* interface : InterfaceList())
        interface->RebuildTexts();
}

CPInterface::CPInterface() : CPRenderObject("Interface")
{
    InterfaceList().push_back(this);
    if (g_pInput)
        g_pInput->AddPointerListener(this);
    // The interface stays unlit until a layout's light line turns the light on.
    m_light = UnlitLight();
}

CPInterface::~CPInterface()
{
    std::erase(InterfaceList(), this);
    if (g_pInput)
        g_pInput->RemovePointerListener(this);
}

uint32_t CPInterface::HashName(std::string_view name)
{
    // Multiplies by 5 and adds each char sign-extended, wrapping in 32 bits, then reduces the
    // result to a bucket. Example: "ab" gives 5 x 97 + 98 = 583 before the modulus. Bytes from 128
    // up add negative values.
    uint32_t h = 0;
    for (char c : name)
        h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h % kBucketCount;
}

std::string CPInterface::LayoutPath(const std::string& name)
{
    char width[16];
    // The layout file depends on the screen width: name "main" at width 800 gives
    // kLayoutFolder\main800.int.
    std::snprintf(width, sizeof(width), "%d", static_cast<int>(g_screenWidth));
    return std::string(kLayoutFolder) + "\\" + name + width + ".int";
}

bool CPLayoutText::Load(const std::string& path)
{
    // The path is kept even when reading fails, so ReadAgain can retry it. The text is not checked
    // here.
    m_path = path;
    CPFileReader reader(path);
    m_loaded = !Failed(reader.Load());
    m_text.assign(reader.GetText());
    return m_loaded;
}

bool CPLayoutText::ReadAgain(std::string& error)
{
    CPFileReader reader(m_path);
    if (Failed(reader.Load()))
    {
        error = m_path + ": the file can't be read";
        return false;
    }
    // The new text is checked before it replaces the old one, so a bad edit leaves the layout as
    // it was.
    if (const std::string fault = CheckLayoutText(reader.GetText()); !fault.empty())
    {
        error = m_path + ": " + fault;
        return false;
    }
    m_text.assign(reader.GetText());
    // A layout that failed to load at first counts as loaded once it reads well.
    m_loaded = true;
    return true;
}

std::string CheckLayoutText(std::string_view text)
{
    // A zero byte is rejected, and the message gives its offset.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos)
        return "byte " + std::to_string(zero) + " is 0: not a layout text";
    CPLineReader lines(text);
    std::string line;
    int32_t header = 0;
    // The first three lines are the header; they only need to exist.
    while (header < 3 && lines.ReadLine(line))
        ++header;
    if (header < 3)
        return "line " + std::to_string(lines.GetLineNumber()) + ": the header has " +
               std::to_string(header) + " of its 3 lines (script, texture, light)";
    // The element lines each kind reads after its own line.
    struct PKind
    {
        const char* name;
        int32_t lines;
    };
    static constexpr PKind kKinds[] = {{"window", 1}, {"button", 3}, {"text", 1}};
    while (lines.ReadLine(line))
    {
        // Keywords are matched case-insensitively. Lines that are no keyword are skipped, as
        // LoadLayoutText skips them.
        ToLower(line);
        const int32_t start = lines.GetLineNumber();
        for (const PKind& kind : kKinds)
        {
            if (line != kind.name)
                continue;
            int32_t read = 0;
            // The element's own lines are consumed here so they are not taken for keywords.
            // Example: a "button" keyword followed by only two lines before the end gives "the
            // button has 2 of its 3 element lines".
            while (read < kind.lines && lines.ReadLine(line))
                ++read;
            if (read < kind.lines)
                return "line " + std::to_string(start) + ": the " + kind.name + " has " + std::to_string(read) +
                       " of its " + std::to_string(kind.lines) + " element lines";
        }
    }
    // An empty answer means the text passed.
    return "";
}

PReloadResult CPInterface::ReloadFile(const std::string& path)
{
    PReloadResult result;
    std::vector<RefPtr<CPLayoutText>> layouts;
    // Layouts are matched to the path with ASCII case ignored and held by reference while they are
    // read again. Pending layouts are skipped.
    LayoutCache().ForEachEntry(
        [&](const std::string& key, CPLayoutText& layout)
        {
            if (!layout.IsPending() && AsciiEqualsIgnoreCase(key, path))
                layouts.emplace_back(&layout);
        });
    for (const RefPtr<CPLayoutText>& layout : layouts)
    {
        result.used = true;
        std::string error;
        // A failing layout keeps its old text. Only the first error is reported, and the other
        // layouts still reload.
        if (!layout->ReadAgain(error))
        {
            if (result.error.empty())
                result.error = std::move(error);
            continue;
        }
        // A copy is walked, so rebuilds that make or destroy interfaces don't disturb the loop.
        // Only non-pending interfaces sharing this layout are rebuilt.
        const std::vector<CPInterface*> interfaces = InterfaceList();
        for (CPInterface* interface : interfaces)
            if (interface->m_layout == layout && !interface->IsPending())
                interface->RebuildFromLayout();
    }
    return result;
}

void CPInterface::RebuildFromLayout()
{
    if (!m_layout)
        return;
    struct PElementState
    {
        bool visible;
        bool enabled;
    };
    // Element states are remembered by name so that they survive the reload.
    std::map<std::string, PElementState, std::less<>> elements;
    ForEachInTableOrder([&](const CPWindow& element)
                        { elements[element.GetName()] = {element.IsVisible(), element.IsEnabled()}; });
    // The old texts move out here. clear() gives the moved-from map a defined empty state before
    // the layout refills it.
    const std::map<std::string, PInterfaceText, std::less<>> texts = std::move(m_texts);
    m_texts.clear();
    const RefPtr<CPRenderObject> cursor = m_cursor;

    // What the layout made goes; children added otherwise stay.
    std::erase_if(m_children,
                  [&](const RefPtr<CPRenderObject>& child)
                  {
                      return child == m_cursor ||
                             std::any_of(texts.begin(), texts.end(),
                                         [&](const auto& text) { return text.second.object == child; });
                  });
    m_cursor = nullptr;
    m_focus = nullptr;
    // Focus is dropped along with the buckets, since the focused element is about to be replaced.
    for (std::vector<RefPtr<CPWindow>>& bucket : m_buckets)
        bucket.clear();
    m_elementList.clear();
    m_lightEnabled = false;
    // The light goes back to unlit, so a layout that no longer turns it on leaves it off.
    m_light = UnlitLight();
    m_textureWidth = m_textureHeight = 0.0f;

    LoadLayoutText(m_layout->GetText());

    // Elements new to the layout keep what the layout gave them. For known names visibility comes
    // back, and only a lock is applied again, never an unlock.
    for (const RefPtr<CPWindow>& element : m_elementList)
        if (const auto kept = elements.find(element->GetName()); kept != elements.end())
        {
            element->SetVisible(kept->second.visible);
            if (!kept->second.enabled)
                element->SetEnabled(false);
        }
    // A text keeps its content only if a script set it; layout-set texts take the new layout's
    // content. Every text that is still there keeps its visibility.
    for (const auto& [name, old] : texts)
        if (PInterfaceText* text = FindText(name))
        {
            if (old.setByScript)
                SetText(name, old.text);
            text->object->SetVisible(old.object->IsVisible());
        }
    // The new cursor is placed where the old one was, so it doesn't jump before the pointer moves.
    if (m_cursor && cursor)
    {
        m_cursor->SetParentMatrix(cursor->GetParentMatrix());
        m_cursor->SetWorldVerticesValid(false);
        m_cursor->UpdateTransform();
    }
    Rebuild();
    // A pointer move at the current position finds the focus again among the new elements.
    if (m_active && g_pInput)
    {
        int32_t cx = 0;
        int32_t cy = 0;
        g_pInput->GetCursorPosition(cx, cy);
        PointerMove(static_cast<float>(cx), static_cast<float>(cy));
    }
}

void CPInterface::RebuildTexts()
{
    // There is nothing to build without a font manager.
    if (!g_pFontManager)
        return;
    for (auto& [name, record] : m_texts)
        g_pFontManager->BuildText(record.x, record.y, record.font, record.object.Get(), record.text);
}

void CPInterface::LoadLayout(const std::string& name)
{
    const std::string path = LayoutPath(name);
    // The factory runs only for a path not cached yet, so interfaces using the same path share one
    // layout.
    m_layout = LayoutCache().Get(path,
                                 [&]
                                 {
                                     RefPtr<CPLayoutText> layout = MakeRef<CPLayoutText>();
                                     layout->Load(path);
                                     return layout;
                                 });
    // A layout that can't be read still gets a mesh, built from whatever elements are stored.
    if (!m_layout->IsLoaded())
    {
        m_worldVerticesValid = true;
        Rebuild();
        return;
    }
    LoadLayoutText(m_layout->GetText());
}

void CPInterface::LoadLayoutText(std::string_view text)
{
    m_worldVerticesValid = true;
    CPLineReader lines(text);
    std::string line;

    // The first line names the script. It is bound only when a script manager exists.
    if (lines.ReadLine(line) && g_pScriptManager)
        SetScript(g_pScriptManager->GetScript(line).Get());

    if (lines.ReadLine(line))
    {
        // The second line is "texture,width,height". Missing fields give an empty texture name or
        // a size of 0, and the size is passed to every element's Load.
        const std::vector<std::string> fields = SplitFields(line, ',');
        const std::string texture = fields.empty() ? std::string() : fields[0];
        m_textureWidth = fields.size() > 1 ? TextToFloat(fields[1]) : 0.0f;
        m_textureHeight = fields.size() > 2 ? TextToFloat(fields[2]) : 0.0f;
        SetMaterial(InterfaceMaterial(texture));
    }

    // In the third line the second field must be exactly "on", case included, to light the
    // interface. Fields 3 to 5 give the direction and fields 6 to 8 the colour, and the first
    // field is not read. Example: "x,on,0,0,1,0.5,0.5,0.5" gives direction (0, 0, 1) and diffuse
    // (0.5, 0.5, 0.5, 1).
    if (lines.ReadLine(line))
    {
        std::string fields[8];
        CPSplitter splitter(line, ',', true);
        for (std::string& field : fields)
            if (!splitter.NextToken(field))
                break;
        m_lightEnabled = fields[1] == "on";
        // A line that doesn't say "on" leaves m_light as it was, which is unlit after construction
        // or a rebuild.
        if (m_lightEnabled)
        {
            m_light.direction = {TextToFloat(fields[2]), TextToFloat(fields[3]), TextToFloat(fields[4])};
            m_light.diffuse = {TextToFloat(fields[5]), TextToFloat(fields[6]), TextToFloat(fields[7]), 1.0f};
            m_light.specular = m_light.diffuse;
        }
    }

    while (lines.ReadLine(line))
    {
        ToLower(line);
        if (line == "window")
        {
            RefPtr<CPWindow> window = MakeRef<CPWindow>(this);
            // An element that fails to load ends the layout there; the elements already read stay.
            if (!window->Load(lines, m_textureWidth, m_textureHeight))
                break;
            window->SetVisible(true);
            // A window named "cursor" becomes the pointer cursor instead of an element.
            if (window->GetName() == "cursor")
                MakeCursor(*window);
            else
                StoreElement(std::move(window));
        }
        else if (line == "button")
        {
            RefPtr<CPButton> button = MakeRef<CPButton>(this);
            if (!button->Load(lines, m_textureWidth, m_textureHeight))
                break;
            button->SetVisible(true);
            StoreElement(std::move(button));
        }
        else if (line == "text")
        {
            // ReadText reads the text's own line.
            ReadText(lines);
        }
    }
    Rebuild();
}

void CPInterface::StoreElement(RefPtr<CPWindow> element)
{
    std::vector<RefPtr<CPWindow>>& bucket = m_buckets[HashName(element->GetName())];
    // Every element goes into m_elementList in layout order, before the move below empties
    // `element`.
    m_elementList.push_back(element);
    for (RefPtr<CPWindow>& stored : bucket)
        if (stored->GetName() == element->GetName())
        {
            if (m_focus == stored)
                m_focus = nullptr;
            stored = std::move(element);
            return;
        }
    bucket.insert(bucket.begin(), std::move(element));
}

void CPInterface::MakeCursor(const CPWindow& window)
{
    RefPtr<CPRenderObject> cursor = MakeRef<CPRenderObject>("cursor");
    const PVertex* quad = window.GetVertices();
    // The cursor copies the window's quad: its first 4 vertices and 6 indices.
    cursor->SetVertices(std::vector<PVertex>(quad, quad + 4));
    cursor->SetIndices(std::vector<uint16_t>(window.GetIndices(), window.GetIndices() + 6));
    const PVector3 first = quad[0].position;
    const PVector3 fourth = quad[3].position;
    // The hit box is centred between the first and fourth vertices, and its half-size is half
    // their distance. Example: corners (10, 20, 0) and (42, 52, 0) give centre (26, 36, 0) and
    // half-size (16, 16, 0).
    const PVector3 center = {(first.x + fourth.x) / 2, (first.y + fourth.y) / 2, (first.z + fourth.z) / 2};
    const PVector3 half = {(fourth.x - first.x) / 2, (fourth.y - first.y) / 2, (fourth.z - first.z) / 2};
    cursor->AddBox(MakeRef<CPObb>(center, half));
    cursor->SetMaterial(GetMaterial());
    // A cursor from an earlier cursor window leaves the children first.
    if (m_cursor)
        std::erase(m_children, m_cursor);
    m_cursor = cursor;
    AddChild(std::move(cursor));
}

void CPInterface::ReadText(CPLineReader& lines)
{
    std::string line;
    if (!lines.ReadLine(line))
        return;
    // The line is a name, a space, then "font,x,y,text".
    CPSplitter words(line, ' ', true);
    std::string name;
    std::string rest;
    words.NextToken(name);
    words.NextToken(rest);
    std::string fields[4];
    CPSplitter splitter(rest, ',', true);
    for (std::string& field : fields)
        if (!splitter.NextToken(field))
            break;

    // A second text of the same name replaces the first, whose object leaves the children.
    PInterfaceText& record = m_texts[name];
    if (record.object)
        std::erase(m_children, record.object);
    record.object = MakeRef<CPRenderObject>("text");
    record.font = fields[0];
    // Half a pixel is added to the position, so "10" becomes 10.5.
    record.x = TextToFloat(fields[1]) + 0.5f;
    record.y = TextToFloat(fields[2]) + 0.5f;
    record.text = fields[3];
    // Layout texts are not marked as set by a script, so a layout reload replaces them.
    record.setByScript = false;
    AddChild(record.object);
    if (g_pFontManager)
        g_pFontManager->BuildText(record.x, record.y, record.font, record.object.Get(), fields[3]);
}

void CPInterface::Rebuild()
{
    m_vertices.clear();
    std::vector<uint16_t>& batch = EditIndices();
    batch.clear();
    int32_t quads = 0;
    ForEachInTableOrder(
        [&](const CPWindow& element)
        {
            // Hidden elements are skipped, and at most kMaxQuads quads are drawn.
            if (!element.IsVisible() || quads >= kMaxQuads)
                return;
            const PVertex* vertices = element.GetVertices();
            const uint16_t* indices = element.GetIndices();
            m_vertices.insert(m_vertices.end(), vertices, vertices + 4);
            for (int i = 0; i < 6; ++i)
                batch.push_back(static_cast<uint16_t>(indices[i] + 4 * quads));
            ++quads;
        });
    CopyVerticesToWorld();
}

void CPInterface::PointerMove(float x, float y)
{
    // An inactive interface, or one without a cursor, ignores the pointer, focus included.
    if (!m_active || !m_cursor)
        return;
    // The cursor is moved by translating it to the pointer.
    m_cursor->SetParentMatrix(MatrixTranslation(x, y, 0.0f));
    m_cursor->SetWorldVerticesValid(false);
    m_cursor->UpdateTransform();

    bool leaveWantsRebuild = false;
    if (m_focus)
    {
        // Focus sticks while the pointer stays on the focused element, and nothing is rebuilt.
        if (m_focus->HitTest(x, y))
            return;
        leaveWantsRebuild = m_focus->OnPointerLeave(x, y);
        m_focus = nullptr;
    }
    // The first enabled, visible element hit takes focus, in bucket order and front first within a
    // bucket. The mesh is rebuilt once if entering or the earlier leave asks for it.
    for (const std::vector<RefPtr<CPWindow>>& bucket : m_buckets)
        for (const RefPtr<CPWindow>& element : bucket)
            if (element->IsEnabled() && element->IsVisible() && element->HitTest(x, y))
            {
                m_focus = element;
                if (element->OnPointerEnter(x, y))
                {
                    Rebuild();
                    return;
                }
                if (leaveWantsRebuild)
                    Rebuild();
                return;
            }
    if (leaveWantsRebuild)
        Rebuild();
}

void CPInterface::PointerPress(int32_t button, float x, float y)
{
    // The local reference keeps the element alive through the handler even if m_focus changes
    // meanwhile.
    if (RefPtr<CPWindow> focus = m_focus; focus && focus->OnPress(button, x, y))
        Rebuild();
}

void CPInterface::PointerRelease(int32_t button, float x, float y)
{
    if (RefPtr<CPWindow> focus = m_focus; focus && focus->OnRelease(button, x, y))
        Rebuild();
}

void CPInterface::Activate(int32_t priority)
{
    const bool wasActive = m_active;
    m_active = true;
    if (g_pInput)
    {
        int32_t cx = 0;
        int32_t cy = 0;
        g_pInput->GetCursorPosition(cx, cy);
        // Every interface, this one included now that its flag is up, takes the current pointer
        // position. A copy of the list is walked.
        const std::vector<CPInterface*> interfaces = InterfaceList();
        for (CPInterface* item : interfaces)
            item->PointerMove(static_cast<float>(cx), static_cast<float>(cy));
    }
    // The object's own activation does nothing for an active object, so it runs with the flag down.
    if (wasActive)
        return;
    m_active = false;
    CPRenderObject::Activate(priority);
}

void CPInterface::Deactivate()
{
    CPRenderObject::Deactivate();
    m_active = false;
}

CPWindow* CPInterface::FindElement(std::string_view name) const
{
    for (const RefPtr<CPWindow>& element : m_buckets[HashName(name)])
        if (element->GetName() == name)
            return element.Get();
    return nullptr;
}

PInterfaceText* CPInterface::FindText(std::string_view name)
{
    // The map's transparent comparator finds a string_view key without building a string.
    const auto found = m_texts.find(name);
    return found == m_texts.end() ? nullptr : &found->second;
}

bool CPInterface::SetText(std::string_view name, std::string_view text)
{
    PInterfaceText* record = FindText(name);
    if (!record)
        return false;
    record->text = text;
    // The text is marked so that a layout reload keeps it.
    record->setByScript = true;
    if (g_pFontManager)
        g_pFontManager->BuildText(record->x, record->y, record->font, record->object.Get(), text);
    return true;
}

void CPInterface::SetElementVisible(std::string_view name, bool visible)
{
    // An element and a text may share a name, and both are changed. The mesh is not rebuilt here.
    if (CPWindow* element = FindElement(name))
        element->SetVisible(visible);
    if (PInterfaceText* text = FindText(name))
        text->object->SetVisible(visible);
}

void CPInterface::LockElement(std::string_view name)
{
    RefPtr<CPWindow> element(FindElement(name));
    if (!element)
        return;
    element->SetEnabled(false);
    // A focused element loses focus, so the next pointer move looks again and passes over it now
    // that it is disabled.
    if (m_focus == element)
    {
        element->OnPointerEnter(0.0f, 0.0f);
        m_focus = nullptr;
    }
}

void CPInterface::UnlockElement(std::string_view name)
{
    if (CPWindow* element = FindElement(name))
        element->SetEnabled(true);
}

void CPInterface::SetWindowVisible(std::string_view name, bool visible)
{
    SetElementVisible(name, visible);
    // Element visibility shapes the interface mesh, so the mesh is built again.
    Rebuild();
}
