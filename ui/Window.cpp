/*
 * Reads interface elements from layout lines and answers their pointer events. A window turns one
 * line into a screen quad whose texture coordinates are scaled by the interface's texture size. A
 * button owns three such windows and shows one of them according to its state. The pointer
 * handlers change that state and answer true when the interface must rebuild its batch so the new
 * image appears; a left release over the button also sends "button" to the interface's script.
 */
#include "ui/Window.h"

#include "core/Numbers.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"
#include "script/ScriptManager.h"
#include "ui/Interface.h"

namespace
{
// A texture size of 0 would divide by zero: such a texture maps every element to its corner.
float TexelToU(float texel, float size)
{
    return size != 0.0f ? texel / size : 0.0f;
}
} // namespace

CPWindow::CPWindow(CPInterface* owner) : m_interface(owner) {}

bool CPWindow::HitTest(float x, float y) const
{
    // Vertices 0, 1 and 2 are the top-left, top-right and bottom-right corners as Load places
    // them, so together they give the rectangle.
    const float left = m_vertices[0].position.x;
    const float top = m_vertices[0].position.y;
    const float right = m_vertices[1].position.x;
    const float bottom = m_vertices[2].position.y;
    return left <= x && x <= right && top <= y && y <= bottom;
}

bool CPWindow::Load(CPLineReader& lines, float textureWidth, float textureHeight)
{
    std::string line;
    if (!lines.ReadLine(line))
        return false;
    CPSplitter words(line, ' ', true);
    std::string rest;
    words.NextToken(m_name);
    words.NextToken(rest);

    // Numbers a line lacks stay 0, and fields past the eighth are not read.
    float numbers[8] = {};
    CPSplitter fields(rest, ',', true);
    std::string field;
    for (float& number : numbers)
    {
        if (!fields.NextToken(field))
            break;
        number = TextToFloat(field);
    }
    // The position moves half a pixel but the size does not, so "ok 10,20,64,32,..." spans x from
    // 10.5 to 74.5.
    const float x = numbers[0] + 0.5f;
    const float y = numbers[1] + 0.5f;
    const float w = numbers[2];
    const float h = numbers[3];
    // Texture coordinates are fractions of the texture: with a 256-wide texture, tx 64 and tw 32
    // give u from 0.25 to 0.375.
    const float uLeft = TexelToU(numbers[4], textureWidth);
    const float vTop = TexelToU(numbers[5], textureHeight);
    const float uRight = uLeft + TexelToU(numbers[6], textureWidth);
    const float vBottom = vTop + TexelToU(numbers[7], textureHeight);

    m_vertices[0].position = {x, y, 0.0f};
    m_vertices[0].tex0 = {uLeft, vTop};
    m_vertices[1].position = {x + w, y, 0.0f};
    m_vertices[1].tex0 = {uRight, vTop};
    m_vertices[2].position = {x + w, y + h, 0.0f};
    m_vertices[2].tex0 = {uRight, vBottom};
    m_vertices[3].position = {x, y + h, 0.0f};
    m_vertices[3].tex0 = {uLeft, vBottom};
    // The interface effect multiplies the texture by the vertex colour: white shows the texels as they are.
    for (PVertex& vertex : m_vertices)
        vertex.diffuse = kInterfaceVertexColour;
    return true;
}

CPButton::CPButton(CPInterface* owner) : CPWindow(owner)
{
    // Each image is a window of its own with the button's owner, so Load can fill them in order.
    for (RefPtr<CPWindow>& image : m_images)
        image = MakeRef<CPWindow>(owner);
}

void CPButton::SetEnabled(bool enabled)
{
    // Resetting the state before the rebuild makes the batch show the normal image.
    m_state = kNormal;
    if (m_interface)
        m_interface->Rebuild();
    m_enabled = enabled;
}

bool CPButton::HitTest(float x, float y) const
{
    return m_images[kNormal]->HitTest(x, y);
}

bool CPButton::Load(CPLineReader& lines, float textureWidth, float textureHeight)
{
    m_state = kNormal;
    bool complete = true;
    // The && stops at the first image that can't be read, so no further lines are taken from the
    // reader.
    for (RefPtr<CPWindow>& image : m_images)
        complete = complete && image->Load(lines, textureWidth, textureHeight);
    // Only the normal line's name counts; the names on the other two lines are ignored.
    m_name = m_images[kNormal]->GetName();
    return complete;
}

bool CPButton::OnPointerEnter(float, float)
{
    m_state = kHighlighted;
    return true;
}

bool CPButton::OnPointerLeave(float, float)
{
    m_state = kNormal;
    return true;
}

bool CPButton::OnPress(int32_t button, float, float)
{
    // Only the left button presses the button; other buttons answer false, so no rebuild follows.
    if (button != 0)
        return false;
    m_state = kPressed;
    return true;
}

bool CPButton::OnRelease(int32_t button, float x, float y)
{
    if (button != 0)
        return false;
    // A release outside the normal rectangle, after dragging off, returns the button to normal
    // without sending anything. Both branches answer true, so the batch is rebuilt.
    if (HitTest(x, y))
    {
        m_state = kHighlighted;
        CPLuaScript* script = m_interface ? m_interface->GetScript() : nullptr;
        if (script && g_pScriptManager)
            g_pScriptManager->SendCommandByObject(script, "button", m_name);
    }
    else
    {
        m_state = kNormal;
    }
    return true;
}
