#pragma once
// Interfaces: menus and the in-game display. An interface is a render object named "Interface" built from a
// layout file ("Data\Interface\<name><screen width>.int"): windows and buttons cut from one texture and drawn
// as one batch of quads, an optional mouse cursor, text lines in bitmap fonts (ui/FontManager.h) and an
// optional directional light. Every interface listens to the mouse (Input/NInput.h); releasing the left
// button over a button sends "button" with the button's name to the interface's script.
//
// Also here: the elements (ui/Window.h), the fonts (ui/FontManager.h) and the script functions that drive
// interfaces (ui/InterfaceScriptFunctions.h).

#include "core/NamedCache.h"
#include "core/Reload.h"
#include "Input/NInput.h"
#include "Render/Light.h" // Required for: PLight
#include "scene/RenderObject.h"
#include "ui/Window.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The text of a layout file, shared by the interfaces made from it while any of them lives.
class CPLayoutText : public CPCachedObject
{
public:
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPLayoutText"; }
    // Reads the layout file at `path`; false (and no text) when it can't be opened.
    bool Load(const std::string& path);
    // Reads the file again; when it can't be read or is cut short (CheckLayoutText), false with `error`
    // ("<path>: line N: why") and the text is untouched.
    bool ReadAgain(std::string& error);
    bool IsLoaded() const { return m_loaded; }
    const std::string& GetText() const { return m_text; }

private:
    std::string m_path;
    std::string m_text;
    bool m_loaded = false;
};

// Why a layout text can't be whole ("line 7: the button has 1 of its 3 element lines"), or empty. A header
// of fewer than three lines, an element whose lines the text ends before, and a byte 0 are such faults: the
// text of a file still being written, or not a layout at all.
std::string CheckLayoutText(std::string_view text);

// A text line of an interface: its object (a child of the interface) and where and in what font it is drawn.
struct PInterfaceText
{
    RefPtr<CPRenderObject> object;
    std::string font;
    float x = 0.0f;
    float y = 0.0f;
    // What it shows: the layout's text, or the last one SetText built (then `setByScript`).
    std::string text;
    bool setByScript = false;
};

class CPInterface : public CPRenderObject, public IPPointerListener
{
public:
    static constexpr int32_t kBucketCount = 193;
    static constexpr const char* kLayoutFolder = "Data\\Interface";
    // The batch holds at most this many quads, so that its 16-bit indices never wrap.
    static constexpr int32_t kMaxQuads = 16384;

    // Joins the end of the global list of interfaces and the input's pointer listeners.
    CPInterface();
    ~CPInterface() override;

    uint32_t GetSize() const override { return sizeof(*this); }

    // Reads "Data\Interface\<name><screen width>.int" into this (fresh) interface; a file that can't be
    // opened leaves it empty. There is no fall-back to the layout of another width.
    void LoadLayout(const std::string& name);
    // The same from the layout text itself.
    void LoadLayoutText(std::string_view text);
    // The layout path for `name` at the configured screen width.
    static std::string LayoutPath(const std::string& name);
    // Reads a changed layout file (a game path, A-Z case ignored) again and rebuilds every live interface
    // made from it (RebuildFromLayout). A layout no interface uses is not used; one that can't be read or is
    // not whole (CheckLayoutText) changes nothing and answers why.
    static PReloadResult ReloadFile(const std::string& path);
    // Builds the interface anew from its layout's current text, in place: the object, its activation, its
    // other children and its cursor's position stay. Elements whose names are still there keep what was set
    // on them (visible, enabled); texts keep their visibility and the text SetText gave them. The pointer
    // focus is found again.
    void RebuildFromLayout();
    // Builds every text again from what it shows, with the fonts as they are now.
    void RebuildTexts();

    // Rebuilds the batch from the visible elements in table order.
    void Rebuild();

    // Pointer events in screen pixels; buttons are 0 left, 1 right, 2 middle.
    void PointerMove(float x, float y);
    void PointerPress(int32_t button, float x, float y);
    void PointerRelease(int32_t button, float x, float y);
    void OnPointerMove(float x, float y) override { PointerMove(x, y); }
    void OnPointerPress(int32_t button, float x, float y) override { PointerPress(button, x, y); }
    void OnPointerRelease(int32_t button, float x, float y) override { PointerRelease(button, x, y); }

    // Sets active and moves every interface's cursor to the input's cursor, then activates as any object.
    void Activate(int32_t priority) override;
    void Deactivate() override;

    // The window or button of that name; null when there is none.
    CPWindow* FindElement(std::string_view name) const;
    // The text of that name; null when there is none.
    PInterfaceText* FindText(std::string_view name);
    // Builds `text` into the text of that name; false when the interface has no such text.
    bool SetText(std::string_view name, std::string_view text);
    // Sets `visible` of the element and of the text object of that name, whichever exist (no rebuild).
    void SetElementVisible(std::string_view name, bool visible);

    // The script operations on an element by name.
    void LockElement(std::string_view name);
    void UnlockElement(std::string_view name);
    void SetWindowVisible(std::string_view name, bool visible);

    // Calls `f(CPWindow&)` for each element in table order (the drawing and focus order).
    template <class F> void ForEachInTableOrder(F&& f) const
    {
        for (const std::vector<RefPtr<CPWindow>>& bucket : m_buckets)
            for (const RefPtr<CPWindow>& element : bucket)
                f(*element);
    }
    // The elements in file order, replaced ones included.
    const std::vector<RefPtr<CPWindow>>& GetElementList() const { return m_elementList; }
    CPWindow* GetFocus() const { return m_focus.Get(); }
    CPRenderObject* GetCursor() const { return m_cursor.Get(); }
    const PLight& GetLight() const { return m_light; }
    bool IsLightEnabled() const { return m_lightEnabled; }

    // The bucket of `name` in the element table.
    static uint32_t HashName(std::string_view name);

private:
    void StoreElement(RefPtr<CPWindow> element);
    void MakeCursor(const CPWindow& window);
    void ReadText(CPLineReader& lines);

    RefPtr<CPLayoutText> m_layout;
    std::array<std::vector<RefPtr<CPWindow>>, kBucketCount> m_buckets;
    std::vector<RefPtr<CPWindow>> m_elementList;
    RefPtr<CPWindow> m_focus;
    std::map<std::string, PInterfaceText, std::less<>> m_texts;
    RefPtr<CPRenderObject> m_cursor;
    PLight m_light;
    bool m_lightEnabled = false;
    float m_textureWidth = 0.0f;
    float m_textureHeight = 0.0f;
};

// The interfaces alive, in creation order.
const std::vector<CPInterface*>& GetInterfaces();

// After `script` was rebuilt with a fresh state that knows none of its objects: every active interface it
// serves is announced to it again as its activation did (the script holds it, runs, hears "add_object").
// Answers how many.
int32_t AnnounceInterfacesTo(CPLuaScript* script);

// RebuildTexts of every live interface (after a font changed).
void RebuildInterfaceTexts();
