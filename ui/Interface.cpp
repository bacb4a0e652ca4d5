#include "ui/Interface.h"

#include "core/GameSettings.h" // Required for: g_screenWidth
#include "core/Numbers.h"
#include "core/Obb.h"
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
    static std::vector<CPInterface*> interfaces;
    return interfaces;
}

// Layouts by path: an interface made again while another of its name lives reads no file.
CPNamedCache<CPLayoutText>& LayoutCache()
{
    static CPNamedCache<CPLayoutText> cache;
    return cache;
}

RefPtr<CPMaterial> InterfaceMaterial(const std::string& textureName)
{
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
    int32_t count = 0;
    if (!script)
        return count;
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

CPInterface::CPInterface() : CPRenderObject("Interface")
{
    InterfaceList().push_back(this);
    if (g_pInput)
        g_pInput->AddPointerListener(this);
    m_light.type = kLightDirectional;
    m_light.diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    m_light.specular = m_light.diffuse;
    m_light.range = 10000.0f;
}

CPInterface::~CPInterface()
{
    std::erase(InterfaceList(), this);
    if (g_pInput)
        g_pInput->RemovePointerListener(this);
}

uint32_t CPInterface::HashName(std::string_view name)
{
    uint32_t h = 0;
    for (char c : name)
        h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h % kBucketCount;
}

std::string CPInterface::LayoutPath(const std::string& name)
{
    char width[16];
    std::snprintf(width, sizeof(width), "%d", static_cast<int>(g_screenWidth));
    return std::string(kLayoutFolder) + "\\" + name + width + ".int";
}

bool CPLayoutText::Load(const std::string& path)
{
    CPFileReader reader(path);
    m_loaded = !Failed(reader.Load());
    m_text.assign(reader.GetText());
    return m_loaded;
}

void CPInterface::LoadLayout(const std::string& name)
{
    const std::string path = LayoutPath(name);
    m_layout = LayoutCache().Get(path,
                                 [&]
                                 {
                                     RefPtr<CPLayoutText> layout = MakeRef<CPLayoutText>();
                                     layout->Load(path);
                                     return layout;
                                 });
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

    if (lines.ReadLine(line) && g_pScriptManager)
        SetScript(g_pScriptManager->GetScript(line).Get());

    if (lines.ReadLine(line))
    {
        const std::vector<std::string> fields = SplitFields(line, ',');
        const std::string texture = fields.empty() ? std::string() : fields[0];
        m_textureWidth = fields.size() > 1 ? TextToFloat(fields[1]) : 0.0f;
        m_textureHeight = fields.size() > 2 ? TextToFloat(fields[2]) : 0.0f;
        SetMaterial(InterfaceMaterial(texture));
    }

    if (lines.ReadLine(line))
    {
        std::string fields[8];
        CPSplitter splitter(line, ',', true);
        for (std::string& field : fields)
            if (!splitter.NextToken(field))
                break;
        m_lightEnabled = fields[1] == "on";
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
            if (!window->Load(lines, m_textureWidth, m_textureHeight))
                break;
            window->SetVisible(true);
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
            ReadText(lines);
        }
    }
    Rebuild();
}

void CPInterface::StoreElement(RefPtr<CPWindow> element)
{
    std::vector<RefPtr<CPWindow>>& bucket = m_buckets[HashName(element->GetName())];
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
    cursor->SetVertices(std::vector<PVertex>(quad, quad + 4));
    cursor->SetIndices(std::vector<uint16_t>(window.GetIndices(), window.GetIndices() + 6));
    const PVector3 first = quad[0].position;
    const PVector3 fourth = quad[3].position;
    const PVector3 center = {(first.x + fourth.x) / 2, (first.y + fourth.y) / 2, (first.z + fourth.z) / 2};
    const PVector3 half = {(fourth.x - first.x) / 2, (fourth.y - first.y) / 2, (fourth.z - first.z) / 2};
    cursor->AddBox(MakeRef<CPObb>(center, half));
    cursor->SetMaterial(GetMaterial());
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

    PInterfaceText& record = m_texts[name];
    if (record.object)
        std::erase(m_children, record.object);
    record.object = MakeRef<CPRenderObject>("text");
    record.font = fields[0];
    record.x = TextToFloat(fields[1]) + 0.5f;
    record.y = TextToFloat(fields[2]) + 0.5f;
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
    if (!m_active || !m_cursor)
        return;
    m_cursor->SetParentMatrix(MatrixTranslation(x, y, 0.0f));
    m_cursor->SetWorldVerticesValid(false);
    m_cursor->UpdateTransform();

    bool leaveWantsRebuild = false;
    if (m_focus)
    {
        if (m_focus->HitTest(x, y))
            return;
        leaveWantsRebuild = m_focus->OnPointerLeave(x, y);
        m_focus = nullptr;
    }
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
    const auto found = m_texts.find(name);
    return found == m_texts.end() ? nullptr : &found->second;
}

bool CPInterface::SetText(std::string_view name, std::string_view text)
{
    PInterfaceText* record = FindText(name);
    if (!record)
        return false;
    if (g_pFontManager)
        g_pFontManager->BuildText(record->x, record->y, record->font, record->object.Get(), text);
    return true;
}

void CPInterface::SetElementVisible(std::string_view name, bool visible)
{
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
    Rebuild();
}
