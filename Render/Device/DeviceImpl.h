#pragma once
// Inside the GL device: its state, shared by Render/Device*.cpp. Nothing outside the device includes it.

#include "Render/Device/Device.h"
#include "Render/Device/FixedFunction.h"

#include <epoxy/gl.h>

#include <chrono>
#include <ctime> // Required for: clock_gettime (thread processor time)
#include <array>
#include <tuple>
#include <unordered_set>
#include <vector>

// GL state as last set, so that a call repeating it is skipped. Every GL state change of the device goes
// through here.
struct PGLStateCache
{
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint framebuffer = 0;
    std::array<GLint, 4> viewport = {0, 0, 0, 0};
    bool depthTest = false;
    bool depthMask = true;
    GLenum depthFunc = GL_LESS;
    bool blend = false;
    GLenum blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLenum blendEqRgb = GL_FUNC_ADD, blendEqAlpha = GL_FUNC_ADD;
    uint32_t blendColor = 0;
    bool cull = false;
    GLenum frontFace = GL_CCW;
    GLenum polygonMode = GL_FILL;
    uint32_t colorMask = 15;
    bool polygonOffset = false;
    float polygonOffsetFactor = 0, polygonOffsetUnits = 0;
    GLuint activeUnit = 0;
    GLuint textures[8] = {};
    // What the vertex array's attribute pointers refer to.
    GLuint attribBuffer = 0;
    size_t attribOffset = ~size_t(0);
    GLuint elementBuffer = 0;
};

// Sampler parameters as last given to a stage's sampler object.
struct PGLSamplerCache
{
    GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
    uint32_t border = 0xFFFFFFFF;
    float lodBias = -1000.0f, minLod = -1000.0f;
};

struct CPDevice::Impl
{
    // Settings and capabilities.
    PDeviceSettings settings;
    bool created = false;
    bool clipControl = false;
    bool mirrorClampToEdge = false;
    bool mappedBuffers = false; // buffers are persistently mapped regions (glBufferStorage)
    int32_t maxTextureSize = 0;

    bool lost = false;
    bool inScene = false;
    bool timing = false;
    PDeviceCounters counters;

    // Direct3D-side state.
    uint32_t renderStates[kRenderStateCount] = {};
    uint32_t stageStates[kMaxTextureStages][kTextureStageStateCount] = {};
    uint32_t samplerStates[kMaxTextureStages][kSamplerStateCount] = {};
    CPDeviceTexture* textures[kMaxTextureStages] = {};
    PMatrix world;
    PMatrix view;
    PMatrix projection;
    PLight lights[kMaxLights];
    bool lightEnabled[kMaxLights] = {};
    PMaterial material;
    CPDeviceVertexBuffer* stream = nullptr;
    uint32_t streamOffset = 0;
    CPDeviceIndexBuffer* indices = nullptr;
    PGammaRamp ramp = {};

    // What must be rebuilt in the uniform block before the next draw.
    bool dirtyTransforms = true;
    bool dirtyLights = true;
    bool dirtyMaterial = true;
    bool dirtyPipeline = true; // render states and stage states read by the shader

    fixedfunction::PUniformBlock uniforms = {};
    fixedfunction::PUniformBlock uploaded = {};
    bool uploadedValid = false;

    // The pipeline's programs, one per key in use, made at the first draw that needs each (name 0: the
    // key's program did not build, which was logged once).
    struct PProgram
    {
        fixedfunction::PPipelineKey key;
        GLuint name = 0;
    };
    std::vector<PProgram> programs;
    // The key of the states in the uniform block, and its program (0: not looked up since the key changed).
    fixedfunction::PPipelineKey pipelineKey;
    GLuint program = 0;

    // GL objects.
    GLuint uniformBuffer = 0;
    GLuint vertexArray = 0;
    GLuint upBuffer = 0;
    GLuint samplers[kStageCount] = {};
    GLuint backBuffer = 0;
    GLuint backBufferColor = 0;
    GLuint backBufferDepth = 0;
    GLuint readBuffer = 0;
    GLuint readBufferColor = 0;
    GLuint presentProgram = 0;
    GLuint presentVertexArray = 0;
    GLint presentRectLocation = -1;
    GLint presentExactLocation = -1;
    GLuint rampTexture = 0;
    bool rampDirty = true;
    PScaling scaling = PScaling::Fit;
    // The filter the present pass reads the back buffer with: nearest for whole multiples, else linear.
    GLint presentFilter = GL_LINEAR;

    PGLStateCache gl;
    PGLSamplerCache samplerCache[kStageCount];

    std::unordered_set<CPDeviceResource*> resources;

    // Cached GL setters: each makes the call only when the value differs.
    void UseProgram(GLuint name);
    void BindVertexArray(GLuint name);
    void BindFramebuffer(GLuint name);
    void Viewport(GLint x, GLint y, GLint w, GLint h);
    void DepthTest(bool on);
    void DepthMask(bool on);
    void DepthFunc(GLenum func);
    void Blend(bool on);
    void BlendFunc(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
    void BlendEquation(GLenum rgb, GLenum alpha);
    void BlendColor(uint32_t argb);
    void Cull(bool on, GLenum frontFace);
    void PolygonMode(GLenum mode);
    void ColorMask(uint32_t mask);
    void PolygonOffset(bool on, float factor, float units);
    // Selects the active texture unit (not counted: it changes nothing that draws).
    void ActiveTexture(GLuint unit);
    // Binds a texture to a unit for drawing. When the binding is cached nothing is called, and the active
    // unit stays wherever the last change put it.
    void BindTexture(GLuint unit, GLuint name);
    // Binds a texture on the scratch unit and makes that unit the active one, for the calls that work on
    // the texture of the active unit (glTexImage2D, glTexSubImage2D, glTexParameteri, glGenerateMipmap):
    // every texture upload goes through it, so none lands on a texture bound for drawing.
    void BindTextureForUpload(GLuint name);
    void Counted() { ++counters.glStateChanges; }
    // Makes the GL call, remembers the value and counts the change only when the wanted value differs from
    // the cached one. Several values go together as std::tie(...) and std::tuple(...).
    template <class Cached, class Wanted, class Call>
    void Change(Cached&& cached, const Wanted& wanted, Call call)
    {
        if (cached != wanted)
        {
            call();
            cached = wanted;
            Counted();
        }
    }
};

// Texture units: the stages use 0 and 1; the present pass and uploads use their own.
inline constexpr GLuint kUnitPresentImage = 2;
inline constexpr GLuint kUnitPresentRamp = 3;
inline constexpr GLuint kUnitScratch = 4;

// Adds the time from its construction to its destruction to the device's GL time, and the calling
// thread's processor time in between to its GL thread time, while timing is on.
class CPGLTimer
{
public:
    explicit CPGLTimer(CPDevice::Impl& d) : m_device(d.timing ? &d : nullptr)
    {
        if (m_device)
        {
            m_start = std::chrono::steady_clock::now();
            m_threadStart = ThreadNanoseconds();
        }
    }
    ~CPGLTimer()
    {
        if (m_device)
        {
            m_device->counters.glThreadNanoseconds += ThreadNanoseconds() - m_threadStart;
            m_device->counters.glNanoseconds += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                             std::chrono::steady_clock::now() - m_start)
                                                             .count());
        }
    }
    static uint64_t ThreadNanoseconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
    }
    CPGLTimer(const CPGLTimer&) = delete;
    CPGLTimer& operator=(const CPGLTimer&) = delete;

private:
    CPDevice::Impl* m_device;
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_threadStart = 0;
};
