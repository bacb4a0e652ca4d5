/*
 * Drives the GL device each frame. Materials queue pieces and register into a render tree of
 * groups, effects and material records, which Update walks to draw each queued piece through its
 * effect's passes. Each frame, blocks queued with AddToUpdateList are refreshed and the lights
 * added since the last frame are set. Groups with a camera switch the view, and the statistics,
 * error board and notice are drawn over the result before Present. Records unused for more than
 * kPruneFrames frames leave the tree, and a dropped material is marked unregistered so it
 * registers again. Start creates the GL context and device; Update does nothing until it has, and
 * Stop restores the start-up gamma ramp.
 */
#include "Render/PRender.h"

#include "core/ErrorBoard.h"   // Required for: g_pErrorBoard, the lines drawn over the frame
#include "core/GameSettings.h" // Required for: the screen settings, g_scaling, g_statistic, g_bboxes, g_vsync
#include "core/GlobalTimer.h"  // Required for: g_deltaTime, g_totalTime, g_frameCounter
#include "core/Kernel.h"       // Required for: the kernel pass count of screenshots
#include "core/Log.h"
#include "core/Obb.h"
#include "core/StartupTimes.h" // Required for: the last phases of start-up, up to the first frame
#include "core/Math.h"
#include "platform/GLContext.h"
#include "core/TextCodec.h" // Required for: _cp1251
#include "Render/Camera.h"
#include "Render/Device/Device.h"
#include "Render/Device/DeviceError.h"
#include "Render/DeviceListener.h"
#include "Render/Drawable.h"
#include "Render/Effect.h"
#include "Render/Material.h"
#include "Render/RenderBlock.h"
#include "Render/TextOverlay.h"
#include "Render/Texture.h"
#include "Render/Vertex.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

CPRender* g_pRender = nullptr;

namespace
{
// Records unused for longer than this many frames leave the render tree.
constexpr int32_t kPruneFrames = 10;
// Level 128 of the brightness ramps maps each value j to about j, leaving the picture as it is.
constexpr int32_t kDefaultBrightness = 128;
constexpr uint32_t kDebugBoxColour = 0xFF00FF00;

void SetMatrix(CPDevice& device, PTransformState state, const PMatrix& m)
{
    device.SetTransform(state, m.Data());
}

// Example: with kPruneFrames at 10, a record last used at frame 100 is stale from frame 111 on.
bool Stale(int32_t lastUsed)
{
    return g_frameCounter - lastUsed > kPruneFrames;
}
} // namespace

CPRender::CPRender()
{
    assert(!g_pRender);
    g_pRender = this;
    // CPMaterial::Queue reaches the renderer through this host; it stays set while this renderer
    // lives.
    SetRenderHost(this);
}

CPRender::~CPRender()
{
    // Everything that may hold device objects is released while the device still exists, and the
    // device goes last.
    m_renderTree.clear();
    m_updateList.clear();
    m_refreshList.clear();
    m_debugBoxes.clear();
    m_dynamicBlock = nullptr;
    m_statisticsFont.reset();
    m_device.reset();
    if (g_pRender == this)
    {
        g_pRender = nullptr;
        SetRenderHost(nullptr);
    }
}

bool CPRender::Start()
{
    // Each failure path below undoes what came before it: the device, then the GL context, then
    // the task start.
    if (!CPTask::Start())
        return false;
    m_drawCalls = 0;
    m_indicesDrawn = 0;
    LogMessage(kLogProgress, "%s", "Инициализация рендеринга"_cp1251);

    std::string error;
    if (!HasGLContext() && !CreateGLContext(&error))
    {
        LogMessage(kLogError, "Cannot create the OpenGL context: %s\n", error.c_str());
        CPTask::Stop();
        return false;
    }
    m_device = std::make_unique<CPDevice>();
    PDeviceSettings settings;
    settings.width = g_screenWidth;
    settings.height = g_screenHeight;
    if (P_CHECK_DEVICE(m_device->Create(settings, &error)) != P_OK)
    {
        m_device.reset();
        DestroyGLContext();
        CPTask::Stop();
        return false;
    }
    SetVerticalSync(g_vsync != 0);
    if (g_fullScreen)
    {
        LogMessage(kLogProgress, "%s", "\nДоступные видеорежимы"_cp1251);
        // The list is fixed in the code: 640x480, 800x600 and 1024x768 at 16 and 32 bits.
        for (const int32_t bits : {16, 32})
            for (const auto& [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}})
                LogMessage(kLogProgress, "%dx%dx%d", w, h, bits);
        LogMessage(kLogProgress, "\n");
    }

    // Statistics count from here; the first FPS line appears once more than a second of frame time
    // has passed.
    m_fpsTime = g_totalTime;
    m_fpsFrames = 0.0f;
    char mode[64];
    std::snprintf(mode, sizeof mode, "%dx%dx%d", g_screenWidth, g_screenHeight, g_screenBPP);
    m_modeText = mode;
    m_dynamicBlock = MakeRef<CPRenderBlock>();
    m_dynamicBlock->Create(0, 0);
    SetFixedRenderState();
    BuildBrightnessTable();
    return true;
}

void CPRender::SetFixedRenderState()
{
    // Also run after every successful device reset, so it sets everything the frame relies on from
    // scratch.
    CPDevice& d = *m_device;
    SetMatrix(d, kTsView, MatrixLookAtLH({0.0f, 0.0f, 14.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}));
    SetMatrix(d, kTsProjection, MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f));
    // Both texture stages filter linearly. For colour, stage 0 multiplies its texture by the
    // vertex diffuse colour, and stage 1 multiplies its texture by stage 0's result.
    for (uint32_t sampler : {0u, 1u})
        for (PSamplerState state : {kSampMagFilter, kSampMinFilter, kSampMipFilter})
            d.SetSamplerState(sampler, state, kTexfLinear);
    d.SetTextureStageState(0, kTssColorOp, kTopModulate);
    d.SetTextureStageState(0, kTssColorArg1, kTaTexture);
    d.SetTextureStageState(0, kTssColorArg2, kTaDiffuse);
    d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture);
    d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
    d.SetTextureStageState(1, kTssColorOp, kTopModulate);
    d.SetTextureStageState(1, kTssColorArg1, kTaTexture);
    d.SetTextureStageState(1, kTssColorArg2, kTaCurrent);
    d.SetTextureStageState(1, kTssAlphaArg1, kTaTexture);
    d.SetTextureStageState(1, kTssAlphaArg2, kTaCurrent);
    d.SetRenderState(kRsZFunc, kCmpLessEqual);
    d.SetRenderState(kRsDitherEnable, 0);
    d.SetRenderState(kRsClipping, 1);
    d.SetRenderState(kRsCullMode, kCullCCW);
    d.SetRenderState(kRsAmbient, 0xFF1E1E1E);
    // With a white material and all three material sources set to kMcsMaterial, lit colour comes
    // from this material rather than from vertex colours.
    PMaterial material;
    material.diffuse = material.ambient = material.specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    material.power = 20.0f;
    d.SetMaterial(material);
    d.SetRenderState(kRsDiffuseMaterialSource, kMcsMaterial);
    d.SetRenderState(kRsSpecularMaterialSource, kMcsMaterial);
    d.SetRenderState(kRsAmbientMaterialSource, kMcsMaterial);

    // The interface camera: x from 0 to the screen width, y from the top (0) down to the screen height.
    RefPtr<CPBaseCamera> interfaceCamera = MakeRef<CPBaseCamera>();
    interfaceCamera->SetView(MatrixOrthoOffCenterLH(0.0f, static_cast<float>(g_screenWidth),
                                                    static_cast<float>(g_screenHeight), 0.0f, 0.0f, 1.0f));
    // Having a camera keeps the interface group in use, so it stays in the tree even when nothing
    // is queued for it.
    SetGroupCamera(kInterfaceGroup, interfaceCamera);
}

void CPRender::BuildBrightnessTable()
{
    // Stop puts back the ramp read here.
    m_device->GetGammaRamp(m_startupRamp);
    // Level 0 stays all zero, which is black; only levels 1 to 255 are built.
    m_ramps.assign(256, PGammaRamp{});
    for (int k = 1; k < 256; ++k)
        for (int j = 0; j < 256; ++j)
        {
            // The value is j·k/128, clamped to 255, rounded up and moved to the high byte.
            // Example: j 255 at k 64 gives 127.5, rounded up to 128, entry 32768; at k 255 it
            // gives about 508, clamped to 255, entry 65280.
            const double value = std::ceil(std::clamp(j / 255.0 * 255.0 * k / 128.0, 0.0, 255.0));
            const auto entry = static_cast<uint16_t>(static_cast<int>(value) << 8);
            m_ramps[k].red[j] = m_ramps[k].green[j] = m_ramps[k].blue[j] = entry;
        }
    m_brightnessLevel = kDefaultBrightness;
    m_device->SetGammaRamp(m_ramps[kDefaultBrightness]);
}

void CPRender::SetFade(float level)
{
    // Before Start or after Stop there are no ramps, and a fade is ignored.
    if (!m_device || m_ramps.empty())
        return;
    // A level of 1 gives 128, the default ramp, and 0.5 gives 64. Levels above 1 are held at 128,
    // so SetFade only darkens, and NaN counts as 0, the black ramp.
    const float scaled = std::isnan(level) ? 0.0f : std::clamp(kDefaultBrightness * level, 0.0f, 128.0f);
    m_brightnessLevel = static_cast<int32_t>(scaled);
    m_device->SetGammaRamp(m_ramps[static_cast<size_t>(m_brightnessLevel)]);
}

void CPRender::Stop()
{
    if (m_device)
    {
        // Emptying the ramps turns later SetFade calls into no-ops.
        m_device->SetGammaRamp(m_startupRamp);
        m_ramps.clear();
    }
    m_statisticsFont.reset();
    // Device resources still held elsewhere are emptied by the device and are harmless afterwards.
    m_device.reset();
    DestroyGLContext();
    CPTask::Stop();
}

bool CPRender::InUse(const PGroupRecord& group)
{
    // A camera keeps a group in use even with no materials; without one, the group needs an effect
    // that still has a material record.
    return group.camera || std::any_of(group.effects.begin(), group.effects.end(),
                                       [](const PEffectRecord& effect) { return !effect.materials.empty(); });
}

void CPRender::RegisterMaterial(CPMaterial* material)
{
    PGroupRecord& group = m_renderTree[material->GetGroup()];
    // A record with neither effects nor camera, whether fresh or emptied by pruning, takes its
    // number and age here.
    if (group.effects.empty() && !group.camera)
    {
        group.group = material->GetGroup();
        group.lastUsed = g_frameCounter;
    }
    auto effect =
        std::find_if(group.effects.begin(), group.effects.end(),
                     [&](const PEffectRecord& e) { return e.effect.Get() == material->GetEffect(); });
    // Effects are matched by address, so a fallback effect shared by several names has one record.
    if (effect == group.effects.end())
    {
        effect = group.effects.emplace(group.effects.end());
        effect->effect = material->GetEffect();
        effect->lastUsed = g_frameCounter;
    }
    // One record per texture set under an effect; a material made for the same group, effect and texture
    // set (after the last one was let go) takes the record over.
    auto record = std::find_if(effect->materials.begin(), effect->materials.end(),
                               [&](const PMaterialRecord& m)
                               { return m.material->GetTextureSet() == material->GetTextureSet(); });
    // A record already holding this material is left as it is, age included. A different material
    // with the same texture set replaces the old one in that record.
    if (record == effect->materials.end())
        record = effect->materials.emplace(effect->materials.end());
    else if (record->material.Get() == material)
        return;
    record->material = material;
    record->lastUsed = g_frameCounter;
}

bool CPRender::HasMaterialRecord(const CPMaterial* material) const
{
    // Only the material's own group is searched, since RegisterMaterial files it there.
    const auto group = m_renderTree.find(material->GetGroup());
    if (group == m_renderTree.end())
        return false;
    for (const PEffectRecord& effect : group->second.effects)
        for (const PMaterialRecord& record : effect.materials)
            if (record.material.Get() == material)
                return true;
    return false;
}

void CPRender::AddToUpdateList(CPRenderBlock* block)
{
    // The block is held by reference until the next Update refreshes it.
    m_updateList.push_back(RefPtr<CPRenderBlock>(block));
}

void CPRender::AddDebugBoxes(const CPIVBlock& piece)
{
    // With g_bboxes off no boxes are collected, so DrawDebugBoxes finds nothing.
    if (!g_bboxes)
        return;
    for (const RefPtr<CPDrawable>& object : piece.objects)
        for (const RefPtr<CPObb>& box : object->GetBoxes())
            m_debugBoxes.push_back(box);
}

void CPRender::AddLight(const PLight& light)
{
    // Lights past kMaxLights (30) in one frame are ignored. Update sets the count back to zero
    // after each frame, so lights must be added anew every frame.
    if (m_lightCount < static_cast<int32_t>(kMaxLights))
        m_lights[m_lightCount++] = light;
}

void CPRender::SetGroupCamera(int32_t group, RefPtr<CPBaseCamera> camera)
{
    PGroupRecord& record = m_renderTree[group];
    record.group = group;
    record.camera = std::move(camera);
}

void CPRender::AddScreenshot(const std::string& path, int32_t pass)
{
    m_screenshots.push_back({path, pass});
}

void CPRender::SaveFrameWithNotice(const std::string& path)
{
    // Only the first request before the next DrawNotice is kept; later ones until then are
    // ignored.
    if (m_framePath.empty())
        m_framePath = path;
}

void CPRender::ShowNotice(const std::string& text)
{
    m_notice = text;
    // The notice is shown for kNoticeSeconds of frame time, counted down in DrawNotice.
    m_noticeLeft = kNoticeSeconds;
}

void CPRender::SetCamera(const CPBaseCamera& camera)
{
    SetMatrix(*m_device, kTsView, camera.View());
    SetMatrix(*m_device, kTsProjection, camera.Projection());
}

void CPRender::DrawBlock(CPIVBlock& piece)
{
    // Invalid pieces, pieces without a buffer, and calls made with no device draw nothing.
    if (!piece.valid || !piece.buffer || !m_device)
        return;
    CPIVertexBuffer& buffer = *piece.buffer;
    // Buffers are bound only when they differ from the last draw's, so consecutive pieces sharing
    // a buffer skip the rebinding.
    if (buffer.GetVertexBuffer() != m_currentVertexBuffer || buffer.GetIndexBuffer() != m_currentIndexBuffer)
    {
        m_device->SetStreamSource(buffer.GetVertexBuffer(), 0, sizeof(PVertex));
        m_device->SetIndices(buffer.GetIndexBuffer());
        m_currentVertexBuffer = buffer.GetVertexBuffer();
        m_currentIndexBuffer = buffer.GetIndexBuffer();
    }
    ++m_drawCalls;
    m_indicesDrawn += piece.indexCount;
    // The count passed is in triangles: 36 indices make 12, drawn from firstIndex within the bound
    // buffers.
    P_CHECK_DEVICE(m_device->DrawIndexedPrimitive(
        kPtTriangleList, 0, static_cast<uint32_t>(piece.firstVertex),
        static_cast<uint32_t>(piece.vertexCount), static_cast<uint32_t>(piece.firstIndex),
        static_cast<uint32_t>(piece.indexCount / 3)));
}

void CPRender::UpdateStatistics()
{
    m_fpsTime += g_deltaTime;
    m_fpsFrames += 1.0f;
    // Example: 61 frames over 1.02 s show "FPS: 59.80". The polygon and call counts are those of
    // the previous frame, because Update zeroes them only after this call.
    if (m_fpsTime > 1.0)
    {
        char text[256];
        std::snprintf(text, sizeof text, "FPS: %.2f (%s), polygons = %d, DrawPrimitive = %d",
                      static_cast<double>(m_fpsFrames) / m_fpsTime, m_modeText.c_str(), m_indicesDrawn / 3,
                      m_drawCalls);
        m_statisticsText = text;
        m_fpsTime = 0.0;
        m_fpsFrames = 0.0f;
    }
}

void CPRender::Update()
{
    if (!m_device)
        return;
    // Start-up's last phases: the tasks before the renderer in the first pass, then its drawing.
    MarkStartupPhase("first pass");
    // The list is swapped out rather than moved, so that both keep their storage from frame to frame.
    m_refreshList.swap(m_updateList);
    // Blocks queued during the last frame are refreshed before drawing. Blocks queued while
    // refreshing land in the now empty update list and wait for the next frame.
    for (const RefPtr<CPRenderBlock>& block : m_refreshList)
        block->Refresh();
    m_refreshList.clear();

    // On a lost device the frame is skipped, and this frame's lights, dynamic geometry and queued
    // pieces are thrown away so they don't pile up.
    if (m_device->TestCooperativeLevel() != P_OK)
    {
        m_dynamicBlock->Reset();
        m_lightCount = 0;
        DropQueued();
        return;
    }
    // The dynamic block reaches the update list only by being submitted, so on the first frame and the first
    // one after a loss it is not in the list yet: write it here (nothing to do when the list already did).
    m_dynamicBlock->Refresh();
    m_dynamicBlock->Submit();
    UpdateStatistics();
    // The counters are zeroed after UpdateStatistics has read them. The remembered buffers are
    // forgotten so the first draw of the frame binds its own.
    m_drawCalls = 0;
    m_indicesDrawn = 0;
    m_currentVertexBuffer = nullptr;
    m_currentIndexBuffer = nullptr;

    P_CHECK_DEVICE(m_device->BeginScene());
    P_CHECK_DEVICE(m_device->Clear(0xFF000000, 1.0f));
    // Lights beyond this frame's count are switched off, so a light from an earlier frame does not
    // stay on.
    for (int32_t i = 0; i < static_cast<int32_t>(kMaxLights); ++i)
    {
        if (i < m_lightCount)
            m_device->SetLight(static_cast<uint32_t>(i), m_lights[i]);
        m_device->LightEnable(static_cast<uint32_t>(i), i < m_lightCount);
    }

    int32_t cameraGroups = 0;
    // Groups are visited in the tree's order; an unused group is erased once stale and is
    // otherwise skipped.
    for (auto it = m_renderTree.begin(); it != m_renderTree.end();)
    {
        PGroupRecord& group = it->second;
        if (!InUse(group))
        {
            it = Stale(group.lastUsed) ? m_renderTree.erase(it) : std::next(it);
            continue;
        }
        if (group.camera)
        {
            // Debug boxes are drawn once, just before the second camera group sets its camera.
            // They therefore use the first camera group's view, and the groups after them draw
            // over them.
            if (cameraGroups == 1)
                DrawDebugBoxes();
            ++cameraGroups;
            SetCamera(*group.camera);
        }
        group.lastUsed = g_frameCounter;
        DrawGroup(group);
        ++it;
    }
    // Boxes queued in a frame without a second camera group are not kept for the next one.
    m_debugBoxes.clear();

    if (g_statistic)
        DrawStatistics();
    if (g_pErrorBoard && !g_pErrorBoard->GetLines().empty())
        DrawErrorBoard();
    DrawNotice();
    m_lightCount = 0;
    P_CHECK_DEVICE(m_device->EndScene());
    // Scaling is read from g_scaling every frame, so a changed setting applies at the next
    // Present.
    m_device->SetScaling(ScalingFromValue(g_scaling));
    P_CHECK_DEVICE(m_device->Present());
    ReportStartupTimes("drawing");
    // Scheduled screenshots are saved after Present; the dynamic block is then emptied for the
    // next frame's geometry.
    TakeScreenshots();
    m_dynamicBlock->Reset();
}

CPTextOverlay* CPRender::GetOverlayFont()
{
    if (!m_statisticsFont)
    {
        // Made once: a font that can't be made is reported once, and the texts over the frame stay away.
        m_statisticsFont = std::make_unique<CPTextOverlay>();
        std::string error;
        if (!m_statisticsFont->Create(*m_device, kStatisticsFontPath, 16, &error))
            LogMessage(kLogError, "Cannot create the statistics font: %s\n", error.c_str());
    }
    // If Create failed, the font object is kept, so it isn't tried again and every caller gets
    // null.
    return m_statisticsFont->IsCreated() ? m_statisticsFont.get() : nullptr;
}

void CPRender::DrawStatistics()
{
    if (CPTextOverlay* font = GetOverlayFont())
        font->DrawText({20, 0, 1000, 600}, m_statisticsText, 0xFFFFFFFF);
}

void CPRender::DrawErrorBoard()
{
    CPTextOverlay* font = GetOverlayFont();
    if (!font)
        return;
    constexpr int32_t kPadding = 4;
    constexpr uint32_t kBackingColour = 0xC0000000;
    constexpr uint32_t kErrorColour = 0xFFFF9090;
    constexpr uint32_t kNoteColour = 0xFFC0C0C0;
    const int32_t width = int32_t(m_device->GetBackBufferWidth());
    // The board covers at most the upper half of the back buffer.
    const int32_t bottom = int32_t(m_device->GetBackBufferHeight()) / 2;
    const int32_t lineHeight = std::max(font->GetLineHeight(), 1);
    const auto measure = [font](std::string_view text) { return font->MeasureLine(text); };
    // Example: a 600-pixel back buffer gives a bottom of 300, and with 16-pixel lines (300 − 8) /
    // 16 = 18 lines fit.
    const std::vector<std::string> texts = BoardTextLines(
        g_pErrorBoard->GetLines(), (bottom - 2 * kPadding) / lineHeight, width - 2 * kPadding, measure);
    int32_t widest = 0;
    for (const std::string& text : texts)
        widest = std::max(widest, measure(text));
    // The dark backing is as wide as the widest line and as tall as the lines, padding included,
    // each capped at the board's area.
    font->FillRect({0, 0, std::min(widest + 2 * kPadding, width),
                    std::min(int32_t(texts.size()) * lineHeight + 2 * kPadding, bottom)},
                   kBackingColour);
    // The errors first, then the count of those left out and the hint.
    const size_t lines = g_pErrorBoard->GetLines().size();
    // When the texts number at least the board lines plus one, every board line is an error line.
    // Otherwise the last two texts are the left-out count and the hint. Example: 40 board lines
    // cut to 18 texts give 16 error lines.
    const size_t errors = texts.size() - 1 >= lines ? lines : texts.size() - 2;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const int32_t top = kPadding + int32_t(i) * lineHeight;
        font->DrawText({kPadding, top, width - kPadding, bottom}, texts[i],
                       i < errors ? kErrorColour : kNoteColour);
    }
}

void CPRender::DrawNotice()
{
    if (!m_framePath.empty())
    {
        // The device draws into a picture of the game's size that Present only scales into the window, so it
        // can be read before the notice is drawn over it.
        const std::string name = m_framePath.substr(m_framePath.find_last_of('/') + 1);
        if (m_device->SavePng(m_framePath))
        {
            LogMessage(kLogProgress, "Screenshot saved: %s\n", m_framePath.c_str());
            ShowNotice("Screenshot saved: " + name);
        }
        else
        {
            LogMessage(kLogError, "Cannot write the screenshot %s\n", m_framePath.c_str());
            ShowNotice("Screenshot not saved: " + name + " can't be written");
        }
        // The path is cleared whether saving worked or not, so each request gets one attempt.
        m_framePath.clear();
    }
    if (m_notice.empty())
        return;
    // The notice counts down by frame time; once below zero it is cleared and no longer drawn.
    m_noticeLeft -= g_deltaTime;
    if (m_noticeLeft < 0.0f)
    {
        m_notice.clear();
        return;
    }
    CPTextOverlay* font = GetOverlayFont();
    if (!font)
        return;
    constexpr int32_t kPadding = 4;
    constexpr uint32_t kBackingColour = 0xC0000000;
    const int32_t width = int32_t(m_device->GetBackBufferWidth());
    const int32_t height = int32_t(m_device->GetBackBufferHeight());
    // The notice takes one line at the bottom, with its backing as wide as the text plus padding,
    // capped at the width.
    const int32_t top = height - font->GetLineHeight() - 2 * kPadding;
    font->FillRect({0, top, std::min(font->MeasureLine(m_notice) + 2 * kPadding, width), height},
                   kBackingColour);
    font->DrawText({kPadding, top + kPadding, width - kPadding, height}, m_notice, 0xFFFFFFFF);
}

void CPRender::DrawQueue(const CPMaterial& material)
{
    // Each draw hands the driver enough work to push the next piece out of the caches; asking for the next
    // piece before it spares the walk a miss per draw.
    const std::vector<CPIVBlock*>& queue = material.GetQueue();
    for (size_t i = 0; i < queue.size(); ++i)
    {
        if (i + 1 < queue.size())
            queue[i + 1]->PrefetchForDraw();
        DrawBlock(*queue[i]);
    }
}

void CPRender::DrawGroup(PGroupRecord& group)
{
    // An effect record is pruned only once it has no material records left and is stale.
    for (auto e = group.effects.begin(); e != group.effects.end();)
    {
        PEffectRecord& effectRecord = *e;
        if (effectRecord.materials.empty())
        {
            e = Stale(effectRecord.lastUsed) ? group.effects.erase(e) : std::next(e);
            continue;
        }
        CPEffect& effect = *effectRecord.effect;
        uint32_t passes = 0;
        // If the effect can't begin, its age isn't refreshed and nothing of it is drawn this
        // frame, but its queues are still emptied below.
        const bool begun = effect.Begin(passes);
        if (begun)
            effectRecord.lastUsed = g_frameCounter;
        for (auto m = effectRecord.materials.begin(); m != effectRecord.materials.end();)
        {
            PMaterialRecord& record = *m;
            CPMaterial& material = *record.material;
            // A material with nothing queued is dropped once stale and marked unregistered, so its
            // next Queue enters it again.
            if (material.GetQueue().empty())
            {
                if (Stale(record.lastUsed))
                {
                    material.SetRegistered(false);
                    m = effectRecord.materials.erase(m);
                }
                else
                    ++m;
                continue;
            }
            if (begun)
            {
                // The texture set is bound once per material, before its passes; every pass draws
                // the material's whole queue.
                effect.SetTextures(material.GetTextureSet());
                record.lastUsed = g_frameCounter;
                for (uint32_t pass = 0; pass < passes; ++pass)
                    if (effect.BeginPass(pass))
                    {
                        DrawQueue(material);
                        effect.EndPass();
                    }
            }
            // Pieces of a material whose effect can't begin are dropped too, so they never pile up.
            material.ClearQueue();
            ++m;
        }
        // End is called only for an effect whose Begin succeeded.
        if (begun)
            effect.End();
        ++e;
    }
}

void CPRender::DropQueued()
{
    // Every material with something queued is in the tree: it registered itself when the first piece came.
    for (auto& [number, group] : m_renderTree)
        for (PEffectRecord& effectRecord : group.effects)
            for (PMaterialRecord& record : effectRecord.materials)
                record.material->ClearQueue();
    // Boxes collected with the pieces are dropped along with them.
    m_debugBoxes.clear();
}

void CPRender::DrawDebugBoxes()
{
    if (m_debugBoxes.empty())
        return;
    CPDevice& d = *m_device;
    // Lighting and the first stage's colour operation are put back afterwards, so that the boxes never
    // change how the groups after them (and later frames) look.
    const uint32_t lighting = d.GetRenderState(kRsLighting);
    const uint32_t colourOp = d.GetTextureStageState(0, kTssColorOp);
    // Depth test and writes are off so the boxes show through geometry. With lighting off and
    // stage 0 selecting its second argument, the vertex diffuse colour, the lines take
    // kDebugBoxColour.
    d.SetRenderState(kRsZWriteEnable, 0);
    d.SetRenderState(kRsZEnable, 0);
    d.SetRenderState(kRsLighting, 0);
    d.SetTextureStageState(0, kTssColorOp, kTopSelectArg2);
    const PMatrix identity;
    // The corners are in world space, so the world matrix is the identity.
    SetMatrix(d, kTsWorld, identity);
    // The box's corners go round its near face (0-3), then its far face (4-7).
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const RefPtr<CPObb>& box : m_debugBoxes)
    {
        // Each of the 12 edges gives two vertices, 24 in all, drawn as 12 separate lines.
        PVertex lines[24] = {};
        for (int e = 0; e < 12; ++e)
            for (int end = 0; end < 2; ++end)
            {
                const PVector4& corner = box->GetCorner(kEdges[e][end]);
                PVertex& v = lines[e * 2 + end];
                v.position = {corner.x, corner.y, corner.z};
                v.diffuse = kDebugBoxColour;
            }
        d.DrawPrimitiveUP(kPtLineList, 12, lines);
    }
    m_debugBoxes.clear();
    // Depth and fill mode go back to fixed values (on, solid), while lighting and the colour
    // operation go back to the saved ones.
    d.SetRenderState(kRsZWriteEnable, 1);
    d.SetRenderState(kRsZEnable, 1);
    d.SetRenderState(kRsFillMode, kFillSolid);
    d.SetRenderState(kRsLighting, lighting);
    d.SetTextureStageState(0, kTssColorOp, colourOp);
}

void CPRender::SetVerticalSync(bool on)
{
    g_vsync = on ? 1 : 0;
    // Presenting at once is what the game has always done; only a refused wait is worth a line.
    if (!SetGLSwapInterval(g_vsync) && on && !m_vsyncRefusalLogged)
    {
        m_vsyncRefusalLogged = true;
        LogMessage(kLogProgress,
                   "The driver does not wait for the vertical blank: frames are shown at once\n");
    }
}

void CPRender::ResetDevice()
{
    // Listeners hear of the loss even when there is no device; they hear of the reset only after a
    // successful Reset, and the fixed state is set again after that.
    NotifyDeviceLost();
    if (!m_device)
        return;
    // The GL device keeps its resources over a reset (the statistics font's atlas among them).
    if (P_CHECK_DEVICE(m_device->Reset()) != P_OK)
    {
        // On a failed reset, this frame's lights and dynamic geometry are dropped.
        m_dynamicBlock->Reset();
        m_lightCount = 0;
        return;
    }
    NotifyDeviceReset();
    SetFixedRenderState();
}

void CPRender::TakeScreenshots()
{
    if (m_screenshots.empty() || !g_pKernel)
        return;
    // A shot is taken in the frame whose kernel pass count equals its pass; shots sharing a pass
    // are all saved in that frame.
    const int32_t pass = g_pKernel->GetPassCount();
    for (PScreenshot& shot : m_screenshots)
        if (shot.pass == pass)
        {
            shot.taken = true;
            shot.failed = !m_device->SavePng(shot.path);
            if (shot.failed)
                LogMessage(kLogError, "Cannot write the screenshot %s\n", shot.path.c_str());
        }
}

std::vector<std::string> CPRender::GetScreenshotProblems() const
{
    std::vector<std::string> problems;
    // A shot is reported when its save failed, or when it was never taken because the run ended
    // before its pass.
    for (const PScreenshot& shot : m_screenshots)
        if (shot.failed)
            problems.push_back("cannot write the screenshot " + shot.path);
        else if (!shot.taken)
            problems.push_back("the run ended before frame " + std::to_string(shot.pass) +
                               ": no screenshot " + shot.path);
    return problems;
}
