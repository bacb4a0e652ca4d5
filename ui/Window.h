#pragma once
// The elements of an interface: a window is one screen rectangle cut from the interface's texture; a button
// is a window with three images (normal, highlighted, pressed) that sends "button" with its name to the
// interface's script when the left mouse button is released over it.

#include "core/RefObject.h"
#include "Render/Vertex.h"

#include <cstdint>
#include <string>

class CPInterface;
class CPLineReader;

// The colour of every interface and text vertex: opaque white, so the texture shows as it is.
inline constexpr uint32_t kInterfaceVertexColour = 0xFFFFFFFFu;

class CPWindow : public CPRefObject
{
public:
    // `owner` is a back pointer: the interface holds its elements, not the other way round.
    explicit CPWindow(CPInterface* owner);

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPWindow"; }

    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    // Whether (x, y) lies in the rectangle, edges included.
    virtual bool HitTest(float x, float y) const;
    // Reads one element line: a name, a space, then x,y,w,h,tx,ty,tw,th (missing numbers read as 0). False
    // when the reader has no line left.
    virtual bool Load(CPLineReader& lines, float textureWidth, float textureHeight);
    // The element's quad: four vertices and six indices (0-based).
    virtual const PVertex* GetVertices() const { return m_vertices; }
    virtual const uint16_t* GetIndices() const { return m_indices; }
    // The pointer events; each answers whether the interface's batch must be rebuilt.
    virtual bool OnPointerEnter(float, float) { return false; }
    virtual bool OnPointerLeave(float, float) { return false; }
    virtual bool OnPress(int32_t, float, float) { return false; }
    virtual bool OnRelease(int32_t, float, float) { return false; }

    const std::string& GetName() const { return m_name; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsEnabled() const { return m_enabled; }
    CPInterface* GetInterface() const { return m_interface; }

protected:
    CPInterface* m_interface;
    std::string m_name;
    PVertex m_vertices[4] = {};
    uint16_t m_indices[6] = {0, 1, 2, 0, 2, 3};
    bool m_visible = false;
    bool m_enabled = true;
};

class CPButton : public CPWindow
{
public:
    enum PState : int32_t
    {
        kNormal = 0,
        kHighlighted = 1,
        kPressed = 2,
    };

    explicit CPButton(CPInterface* owner);

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPButton"; }

    // Back to the normal image and a rebuild of the interface, then the flag.
    void SetEnabled(bool enabled) override;
    // Always the normal image's rectangle, whatever image is shown.
    bool HitTest(float x, float y) const override;
    // Three element lines: normal, highlighted, pressed; the button takes the first one's name. False when
    // the reader runs out before the third.
    bool Load(CPLineReader& lines, float textureWidth, float textureHeight) override;
    // The quad of the image shown.
    const PVertex* GetVertices() const override { return m_images[m_state]->GetVertices(); }
    const uint16_t* GetIndices() const override { return m_images[m_state]->GetIndices(); }
    bool OnPointerEnter(float x, float y) override;
    bool OnPointerLeave(float x, float y) override;
    bool OnPress(int32_t button, float x, float y) override;
    // The left button released over the button sends "button" with its name to the interface's script.
    bool OnRelease(int32_t button, float x, float y) override;

    int32_t GetState() const { return m_state; }

private:
    RefPtr<CPWindow> m_images[3];
    int32_t m_state = kNormal;
};
