#pragma once
// The renderer: the kernel task (priority 10000, after every other) that owns the device and draws each
// frame. Render objects put their geometry into render blocks; a block queues its per-material pieces on
// the materials; a material registers itself in the render tree (render group, then effect, then texture
// set) that the renderer walks each frame: groups in ascending order, each with its camera or the last one
// set before it; inside a group, effects in the order they entered it and, under an effect, materials in
// the order they registered, so that the same run draws (and blends) in the same order every time.
// Records unused for more than 10 frames are pruned.
//
// The chief header of Render/: other folders enter it through this one and the few it works with (Camera,
// Material, RenderBlock, Drawable, Vertex, VertexTransform, VertexEffect, Light); the rest is its own.

#include "core/Task.h"
#include "Render/Light.h" // Required for: PLight, PGammaRamp
#include "Render/RenderHost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CPBaseCamera;
class CPDevice;
class CPEffect;
class CPIVBlock;
class CPMaterial;
class CPObb;
class CPRenderBlock;
class CPTextOverlay;
class CPTextureBlock;

inline constexpr int32_t kGameCameraGroup = 9;
inline constexpr int32_t kInterfaceGroup = 200;

class CPRender : public CPTask, public IPRenderHost
{
public:
    CPRender();
    ~CPRender() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPRender"; }
    int32_t GetKind() const override { return kTaskSystem; }

    // Creates the device on the main window at the screen settings, the fixed render state, the statistics
    // font and the brightness table. False (logged) when the device can't be made.
    bool Start() override;
    // One frame: refresh, draw the render tree, statistics, present.
    void Update() override;
    // Puts the start-up brightness back and releases the device.
    void Stop() override;

    // The device; null before Start and after Stop.
    CPDevice* GetDevice() const override { return m_device.get(); }
    // Enters a material into the render tree (a material calls it the first time something is queued on it).
    void RegisterMaterial(CPMaterial* material) override;
    // Draws one piece of a render block.
    void DrawBlock(CPIVBlock& piece);
    // A submitted block is refreshed at the start of the next frame.
    void AddToUpdateList(CPRenderBlock* block) override;
    // The block for objects drawn for one frame.
    CPRenderBlock* GetDynamicBlock() const { return m_dynamicBlock.Get(); }
    // A material calls it for each piece it queues: when the bounding-box display is on ("bboxes"), the
    // collision boxes of the piece's objects are drawn in this frame.
    void AddDebugBoxes(const CPIVBlock& piece) override;
    // Copies a light for this frame; dropped when 30 are queued already.
    void AddLight(const PLight& light);
    // Attaches a camera to a render group, which is then never pruned.
    void SetGroupCamera(int32_t group, RefPtr<CPBaseCamera> camera);
    // Brightness: 0 black, 1 and above normal.
    void SetFade(float level);
    // Restores the device after a loss (the window procedure calls it on restore and activation).
    void ResetDevice();
    // Presents at the vertical blank (true) or at once (false) from the next frame on, and keeps the choice
    // in the "vsync" setting. A driver that refuses to wait is logged the first time; the game goes on
    // presenting at once.
    void SetVerticalSync(bool on);
    // Saves what the player sees, as a PNG, right after the frame of kernel pass `pass`.
    void AddScreenshot(const std::string& path, int32_t pass);
    // What went wrong with the screenshots asked for, one sentence each: a file that could not be written, or
    // a pass the run has not reached (yet).
    std::vector<std::string> GetScreenshotProblems() const;
    // Saves this frame as a PNG at `path` once it is drawn, before the notice goes over it, then shows the
    // notice "Screenshot saved: <file name>" or why it was not. One per frame: a second call in the same
    // frame is ignored.
    void SaveFrameWithNotice(const std::string& path);
    // Shows `text` bottom-left over the frame for kNoticeSeconds of frame time, in place of the notice
    // before.
    void ShowNotice(const std::string& text);
    static constexpr float kNoticeSeconds = 2.0f;

    // The last statistics line, and this frame's counters (for the line and for tests).
    const std::string& GetStatisticsText() const { return m_statisticsText; }
    int32_t GetDrawCalls() const { return m_drawCalls; }
    int32_t GetIndicesDrawn() const { return m_indicesDrawn; }
    int32_t GetLightCount() const { return m_lightCount; }
    int32_t GetBrightnessLevel() const { return m_brightnessLevel; }
    // Whether the material has a record in the render tree.
    bool HasMaterialRecord(const CPMaterial* material) const;
    size_t CountGroups() const { return m_renderTree.size(); }

private:
    struct PMaterialRecord
    {
        int32_t lastUsed = 0;
        RefPtr<CPMaterial> material;
    };
    // The materials of one effect in a group, one per texture set, in registration order.
    struct PEffectRecord
    {
        int32_t lastUsed = 0;
        RefPtr<CPEffect> effect;
        std::vector<PMaterialRecord> materials;
    };
    // A group is in use while it has a camera or an effect with materials; one out of use for more than ten
    // frames leaves the tree, as do effects without materials and materials with nothing queued. Its
    // effects are in the order they entered it. The lists grow only when a material registers, never while
    // a frame is drawn.
    struct PGroupRecord
    {
        int32_t lastUsed = 0;
        int32_t group = 0;
        RefPtr<CPBaseCamera> camera;
        std::vector<PEffectRecord> effects;
    };
    struct PScreenshot
    {
        std::string path;
        int32_t pass = 0;
        bool taken = false;
        bool failed = false;
    };

    static bool InUse(const PGroupRecord& group);
    void SetFixedRenderState();
    void BuildBrightnessTable();
    void SetCamera(const CPBaseCamera& camera);
    void DrawGroup(PGroupRecord& group);
    // Draws every piece queued on the material (once per pass of its effect).
    void DrawQueue(const CPMaterial& material);
    void DrawDebugBoxes();
    // Forgets what was queued for a frame that is not drawn (the device is lost).
    void DropQueued();
    void UpdateStatistics();
    // Draws the statistics line, making its font the first time: the game starts with statistics off, and a
    // glyph atlas is no work for the first frame to wait on.
    void DrawStatistics();
    // Draws the error board's lines top-left over the frame, on a dark backing, in the upper half.
    void DrawErrorBoard();
    // Saves the frame the player asked for, then draws the notice while it lasts.
    void DrawNotice();
    // The font of the texts over the frame, made by the first call; null when it can't be made.
    CPTextOverlay* GetOverlayFont();
    void TakeScreenshots();

    std::unique_ptr<CPDevice> m_device;
    std::unique_ptr<CPTextOverlay> m_statisticsFont; // made by the first GetOverlayFont
    PLight m_lights[kMaxLights];
    int32_t m_lightCount = 0;
    std::map<int32_t, PGroupRecord> m_renderTree;
    std::vector<RefPtr<CPRenderBlock>> m_updateList;
    std::vector<RefPtr<CPRenderBlock>> m_refreshList; // the update list while its blocks are refreshed
    RefPtr<CPRenderBlock> m_dynamicBlock;
    std::vector<RefPtr<CPObb>> m_debugBoxes;
    const void* m_currentVertexBuffer = nullptr;
    const void* m_currentIndexBuffer = nullptr;
    int32_t m_indicesDrawn = 0;
    int32_t m_drawCalls = 0;
    double m_fpsTime = 0.0;
    float m_fpsFrames = 0.0f;
    std::string m_modeText;
    std::string m_statisticsText;
    PGammaRamp m_startupRamp{};
    std::vector<PGammaRamp> m_ramps;
    int32_t m_brightnessLevel = 128;
    bool m_vsyncRefusalLogged = false;
    std::vector<PScreenshot> m_screenshots;
    std::string m_framePath; // where this frame goes when it is drawn; empty when nowhere
    std::string m_notice;
    float m_noticeLeft = 0.0f; // seconds of frame time the notice still shows
};

extern CPRender* g_pRender;
