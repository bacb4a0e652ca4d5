// The GL device: creation, frame, present pass, states and draws. Resources are in DeviceResources.cpp.

#include "Render/Device/DeviceImpl.h"

#include "core/Log.h"           // Required for: LogMessage()
#include "platform/GLContext.h" // Required for: HasGLContext(), SwapGLBuffers(), GetGLDrawableSize()

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Offset of GL's pixel centres from Direct3D 9's, in pixels: a hair under half a pixel, so that an edge on
// an integer coordinate covers the pixels Direct3D's top-left rule gives it and never ties with a centre.
constexpr float kPixelCentreOffset = 0.5f - 1.0f / 256.0f;

// The matrix normals go through: the inverse transpose of m's upper 3x3 (m itself when that is singular).
void NormalMatrix(const float m[16], float out[16])
{
    // a to i are the upper-left 3x3 of m in row order. c00, c01 and c02 are the cofactors of its
    // first row, so det is the expansion along that row.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    // out starts as identity, so every entry neither branch writes keeps identity's value.
    std::memcpy(out, MatrixIdentity().Data(), sizeof(PMatrix));
    // A singular upper 3x3, such as a zero scale on one axis, is copied unchanged instead of
    // dividing by a determinant near zero.
    if (std::fabs(det) < 1e-20f)
    {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                out[r * 4 + k] = m[r * 4 + k];
        return;
    }
    const float s = 1.0f / det;
    // Inverse transpose = cofactor matrix / det.
    out[0] = c00 * s;
    out[1] = c01 * s;
    out[2] = c02 * s;
    out[4] = (c * h - b * i) * s;
    out[5] = (a * i - c * g) * s;
    out[6] = (b * g - a * h) * s;
    out[8] = (b * f - c * e) * s;
    out[9] = (c * d - a * f) * s;
    out[10] = (a * e - b * d) * s;
}

void ToFloat4(const PColorValue& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void ArgbToFloat4(uint32_t argb, float out[4])
{
    // Unpacks 0xAARRGGBB into r, g, b, a in 0..1. For example, 0x80FF0000 gives (1, 0, 0,
    // 128/255).
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// Values with no case here, including kBlendOne, give GL_ONE.
GLenum MapBlend(uint32_t blend)
{
    switch (blend)
    {
    case kBlendZero:
        return GL_ZERO;
    case kBlendSrcColor:
        return GL_SRC_COLOR;
    case kBlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
        return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
        return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor:
        return GL_DST_COLOR;
    case kBlendInvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    case kBlendBlendFactor:
        return GL_CONSTANT_COLOR;
    case kBlendInvBlendFactor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// The "both" blend modes set the source and the destination factor from the source state alone.
void MapBlendPair(uint32_t src, uint32_t dst, GLenum& glSrc, GLenum& glDst)
{
    // The "both" modes ignore dst. kBlendBothSrcAlpha gives the usual alpha blend, and
    // kBlendBothInvSrcAlpha gives the same two factors swapped.
    if (src == kBlendBothSrcAlpha)
    {
        glSrc = GL_SRC_ALPHA;
        glDst = GL_ONE_MINUS_SRC_ALPHA;
        return;
    }
    if (src == kBlendBothInvSrcAlpha)
    {
        glSrc = GL_ONE_MINUS_SRC_ALPHA;
        glDst = GL_SRC_ALPHA;
        return;
    }
    glSrc = MapBlend(src);
    glDst = MapBlend(dst);
}

// kBlendOpAdd and any value without a case give GL_FUNC_ADD.
GLenum MapBlendOp(uint32_t op)
{
    switch (op)
    {
    case kBlendOpSubtract:
        return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin:
        return GL_MIN;
    case kBlendOpMax:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// kCmpAlways and any value without a case give GL_ALWAYS, which passes every fragment.
GLenum MapCompare(uint32_t func)
{
    switch (func)
    {
    case kCmpNever:
        return GL_NEVER;
    case kCmpLess:
        return GL_LESS;
    case kCmpEqual:
        return GL_EQUAL;
    case kCmpLessEqual:
        return GL_LEQUAL;
    case kCmpGreater:
        return GL_GREATER;
    case kCmpNotEqual:
        return GL_NOTEQUAL;
    case kCmpGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// GL_NONE marks a type that both draw calls refuse with P_INVALID_CALL.
GLenum MapPrimitive(uint32_t type)
{
    switch (type)
    {
    case kPtPointList:
        return GL_POINTS;
    case kPtLineList:
        return GL_LINES;
    case kPtLineStrip:
        return GL_LINE_STRIP;
    case kPtTriangleList:
        return GL_TRIANGLES;
    case kPtTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case kPtTriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_NONE;
    }
}

// Vertices (or indices) `primCount` primitives of `type` take; 0 for an unknown type.
uint64_t ElementCount(uint32_t type, uint32_t primCount)
{
    // The count is widened to 64 bits so that a huge primCount can't wrap: 0xFFFFFFFF triangles
    // count as 12884901885 elements, which the draws' bounds checks then refuse.
    switch (type)
    {
    case kPtPointList:
        return primCount;
    case kPtLineList:
        return uint64_t(primCount) * 2;
    case kPtLineStrip:
        // Line strips share endpoints, so 4 lines take 5 vertices.
        return uint64_t(primCount) + 1;
    case kPtTriangleList:
        return uint64_t(primCount) * 3;
    case kPtTriangleStrip:
    case kPtTriangleFan:
        // Strips and fans reuse two vertices for each triangle after the first, so 3 triangles
        // take 5 vertices.
        return uint64_t(primCount) + 2;
    default:
        return 0;
    }
}

GLuint CompileShader(GLenum type, const char* source, std::string& log)
{
    // On failure this returns 0 with the info log in log and deletes the shader, so callers own
    // only non-zero results.
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char text[4096] = {};
        // Asking for one byte less than the zeroed buffer keeps a terminating zero even when the
        // log is cut short.
        glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        log = text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& log)
{
    // Each failure path deletes what it created, so a 0 result leaves no shader or program behind,
    // and log holds the reason from the failing stage.
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs)
        return 0;
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fs)
    {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Once the program is linked, the shaders can be flagged for deletion, because GL frees
    // attached shaders only when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char text[4096] = {};
        glGetProgramInfoLog(program, sizeof text - 1, nullptr, text);
        log = text;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Builds the pipeline's program for `key` and connects it to the uniform block and the stages' texture
// units. Answers 0 with the reason in `log`.
GLuint BuildPipelineProgram(CPDevice::Impl& d, const fixedfunction::PPipelineKey& key, std::string& log)
{
    // The temporary source strings live until the end of this full expression, so their c_str
    // pointers stay valid throughout LinkProgram.
    const GLuint program = LinkProgram(fixedfunction::MakeVertexShader(key).c_str(),
                                       fixedfunction::MakeFragmentShader(key).c_str(), log);
    if (!program)
        return 0;
    const GLuint blockIndex = glGetUniformBlockIndex(program, "FixedFunction");
    GLint blockSize = 0;
    if (blockIndex != GL_INVALID_INDEX)
        glGetActiveUniformBlockiv(program, blockIndex, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
    // BuildUniforms uploads raw bytes at the C++ struct's offsets, so the program's block must
    // have exactly the struct's size. A missing block or a different size rejects the program.
    if (blockSize != GLint(sizeof(fixedfunction::PUniformBlock)))
    {
        log = blockIndex == GL_INVALID_INDEX
                  ? "the program has no uniform block"
                  : "the uniform block has " + std::to_string(blockSize) + " bytes, expected " +
                        std::to_string(sizeof(fixedfunction::PUniformBlock));
        glDeleteProgram(program);
        return 0;
    }
    // This ties the block to the binding point where Create attaches the uniform buffer with
    // glBindBufferBase.
    glUniformBlockBinding(program, blockIndex, fixedfunction::kUniformBinding);
    // glUniform1i acts on the program in use, so the program is made current through the cache
    // first, which keeps gl.program true to GL.
    d.UseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTexture0"), 0);
    glUniform1i(glGetUniformLocation(program, "uTexture1"), 1);
    // The program is listed under its key so that PipelineProgram finds it for later draws, and
    // Destroy deletes every listed program.
    d.programs.push_back({key, program});
    ++d.counters.programsBuilt;
    return program;
}

void SetDefaultStates(CPDevice::Impl& d);
void WritePipelineStates(const CPDevice::Impl& d, fixedfunction::PUniformBlock& u);

// Everything back to a new device's state but the brightness table, which outlives the GL objects.
void ResetKeepingRamp(CPDevice::Impl& d)
{
    // Only the ramp and the scaling mode survive. Every GL name in d is merely forgotten, not
    // deleted: Destroy deletes them before it calls this, and Create calls it before making any.
    const PGammaRamp ramp = d.ramp;
    const PScaling scaling = d.scaling;
    d = CPDevice::Impl();
    d.ramp = ramp;
    d.scaling = scaling;
    SetDefaultStates(d);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Cached GL setters.

void CPDevice::Impl::UseProgram(GLuint name)
{
    // The cached setters keep gl in step with the context. Any GL call made outside them for the
    // same state leaves the cache stale, which is why Create first sets the context to the cache's
    // starting values.
    Change(gl.program, name, [&] { glUseProgram(name); });
}

void CPDevice::Impl::BindVertexArray(GLuint name)
{
    Change(gl.vertexArray, name, [&] { glBindVertexArray(name); });
}

void CPDevice::Impl::BindFramebuffer(GLuint name)
{
    Change(gl.framebuffer, name, [&] { glBindFramebuffer(GL_FRAMEBUFFER, name); });
}

void CPDevice::Impl::Viewport(GLint x, GLint y, GLint w, GLint h)
{
    // The viewport is compared as a whole, so a change to any of the four values reissues
    // glViewport.
    Change(gl.viewport, std::array<GLint, 4>{x, y, w, h}, [&] { glViewport(x, y, w, h); });
}

void CPDevice::Impl::DepthTest(bool on)
{
    Change(gl.depthTest, on, [&] { on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); });
}

void CPDevice::Impl::DepthMask(bool on)
{
    Change(gl.depthMask, on, [&] { glDepthMask(on ? GL_TRUE : GL_FALSE); });
}

void CPDevice::Impl::DepthFunc(GLenum func)
{
    Change(gl.depthFunc, func, [&] { glDepthFunc(func); });
}

void CPDevice::Impl::Blend(bool on)
{
    Change(gl.blend, on, [&] { on ? glEnable(GL_BLEND) : glDisable(GL_BLEND); });
}

void CPDevice::Impl::BlendFunc(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha)
{
    // The four factors are compared together, so a change to any one of them reissues all four in
    // a single call.
    Change(std::tie(gl.blendSrcRgb, gl.blendDstRgb, gl.blendSrcAlpha, gl.blendDstAlpha),
           std::tuple(srcRgb, dstRgb, srcAlpha, dstAlpha),
           [&] { glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha); });
}

void CPDevice::Impl::BlendEquation(GLenum rgb, GLenum alpha)
{
    Change(std::tie(gl.blendEqRgb, gl.blendEqAlpha), std::tuple(rgb, alpha),
           [&] { glBlendEquationSeparate(rgb, alpha); });
}

void CPDevice::Impl::BlendColor(uint32_t argb)
{
    Change(gl.blendColor, argb,
           [&]
           {
               float c[4];
               ArgbToFloat4(argb, c);
               glBlendColor(c[0], c[1], c[2], c[3]);
           });
}

void CPDevice::Impl::Cull(bool on, GLenum frontFace)
{
    // The front face is set only while culling is on. Callers that turn culling off pass
    // d.gl.frontFace, which leaves the cached winding as it is.
    Change(gl.cull, on, [&] { on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE); });
    if (on)
        Change(gl.frontFace, frontFace, [&] { glFrontFace(frontFace); });
}

void CPDevice::Impl::PolygonMode(GLenum mode)
{
    Change(gl.polygonMode, mode, [&] { glPolygonMode(GL_FRONT_AND_BACK, mode); });
}

void CPDevice::Impl::ColorMask(uint32_t mask)
{
    Change(gl.colorMask, mask,
           [&]
           {
               glColorMask((mask & kColorWriteRed) ? GL_TRUE : GL_FALSE,
                           (mask & kColorWriteGreen) ? GL_TRUE : GL_FALSE,
                           (mask & kColorWriteBlue) ? GL_TRUE : GL_FALSE,
                           (mask & kColorWriteAlpha) ? GL_TRUE : GL_FALSE);
           });
}

void CPDevice::Impl::PolygonOffset(bool on, float factor, float units)
{
    Change(gl.polygonOffset, on,
           [&]
           {
               for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
                   on ? glEnable(cap) : glDisable(cap);
           });
    // With the offset off, the cached factor and units keep their last values and aren't sent.
    if (on)
        Change(std::tie(gl.polygonOffsetFactor, gl.polygonOffsetUnits), std::tuple(factor, units),
               [&] { glPolygonOffset(factor, units); });
}

void CPDevice::Impl::ActiveTexture(GLuint unit)
{
    // This is not part of Change: the active unit is set directly and cached in gl.activeUnit.
    if (gl.activeUnit != unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        gl.activeUnit = unit;
    }
}

void CPDevice::Impl::BindTexture(GLuint unit, GLuint name)
{
    // The unit is made active only when the binding actually changes, so after a call with an
    // unchanged name the active unit may be a different one.
    Change(gl.textures[unit], name,
           [&]
           {
               ActiveTexture(unit);
               glBindTexture(GL_TEXTURE_2D, name);
           });
}

void CPDevice::Impl::BindTextureForUpload(GLuint name)
{
    BindTexture(kUnitScratch, name);
    // This is needed even after BindTexture: when the name was already bound on the scratch unit,
    // BindTexture skipped the unit switch, and the glTexImage and glTexParameter calls that follow
    // act on the active unit.
    ActiveTexture(kUnitScratch);
}

// ---------------------------------------------------------------------------------------------------------
// Creation.

CPDevice::CPDevice() : m_impl(std::make_unique<Impl>())
{
    // Each ramp entry starts as an identity level: j * 257 puts j in both bytes, so 255 becomes
    // 65535, and UploadRamp's shift by 8 gives back j.
    SetDefaultStates(*m_impl);
    for (int j = 0; j < 256; ++j)
        m_impl->ramp.red[j] = m_impl->ramp.green[j] = m_impl->ramp.blue[j] = uint16_t(j * 257);
}

CPDevice::~CPDevice()
{
    // Destroy also runs for a device that was never created. GL ignores the name 0 in its delete
    // calls, and without a context only the reset happens.
    Destroy();
}

PStatus CPDevice::Create(const PDeviceSettings& settings, std::string* error)
{
    // Every failure after the "exists already" check passes through here. It logs the reason and
    // calls Destroy, so a half-made device releases its GL objects and drops back to the uncreated
    // state.
    auto fail = [&](const std::string& reason)
    {
        if (error)
            *error = reason;
        LogMessage(kLogError, "GL device: %s\n", reason.c_str());
        Destroy();
        return P_FAIL;
    };
    // A second Create returns before fail, so the device that already exists is neither destroyed
    // nor logged.
    if (m_impl->created)
    {
        if (error)
            *error = "the device exists already";
        return P_FAIL;
    }
    if (!HasGLContext())
        return fail("there is no GL context");
    // Both sides of the back buffer must be between 1 and 16384.
    if (settings.width <= 0 || settings.height <= 0 || settings.width > 16384 || settings.height > 16384)
        return fail("back buffer size " + std::to_string(settings.width) + "x" +
                    std::to_string(settings.height));
    // epoxy reports the version times ten, so 3.3 is 33, and the message splits 45 back into
    // "4.5".
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33)
        return fail("OpenGL 3.3 is needed, the context has " + std::to_string(epoxy_gl_version() / 10) + "." +
                    std::to_string(epoxy_gl_version() % 10));

    Impl& d = *m_impl;
    // This clears whatever an earlier Create and Destroy cycle left, but keeps a ramp and scaling
    // set before Create.
    ResetKeepingRamp(d);
    d.settings = settings;
    const int version = epoxy_gl_version();
    // Clip control is core in 4.5, while buffer storage and mirror-clamp-to-edge are core in 4.4.
    // Older contexts need the extension.
    d.clipControl =
        settings.useClipControl && (version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    d.mappedBuffers =
        settings.useMappedBuffers && (version >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    d.mirrorClampToEdge = version >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                          epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // The texture size is capped at 16384, the same limit the back buffer has.
    d.maxTextureSize = std::min<GLint>(maxTexture, 16384);
    // This drains errors left by earlier users of the context, so the glGetError check at the end
    // sees only errors raised by this creation.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Put the context in the state the cache starts from, whatever ran on it before.
    d.gl = PGLStateCache();
    // The viewport is read back instead of set, so the cache starts with the context's true value.
    glGetIntegerv(GL_VIEWPORT, d.gl.viewport.data());
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendColor(0, 0, 0, 0);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT,
                       GL_SCISSOR_TEST, GL_STENCIL_TEST})
        glDisable(cap);
    // Eight units are cleared of textures and samplers. The device's own samplers are bound to the
    // first kStageCount units further down.
    for (GLuint unit = 0; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL_ZERO_TO_ONE gives Direct3D's 0..1 clip-space depth and keeps Direct3D's window origin
    // handling untouched.
    if (d.clipControl)
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);

    std::string log;
    // The program of the default states proves the pipeline's source builds on this driver; the others are
    // made when a draw first needs them.
    fixedfunction::PUniformBlock defaults = {};
    WritePipelineStates(d, defaults);
    if (!BuildPipelineProgram(d, fixedfunction::MakePipelineKey(defaults), log))
        return fail("the pipeline's shader doesn't build: " + log);
    d.presentProgram =
        LinkProgram(fixedfunction::kPresentVertexShader, fixedfunction::kPresentFragmentShader, log);
    if (!d.presentProgram)
        return fail("the present shader doesn't build: " + log);
    // The sampler uniforms below act on the program in use, so the present program is made current
    // through the cache.
    d.UseProgram(d.presentProgram);
    glUniform1i(glGetUniformLocation(d.presentProgram, "uImage"), GLint(kUnitPresentImage));
    glUniform1i(glGetUniformLocation(d.presentProgram, "uRamp"), GLint(kUnitPresentRamp));
    d.presentRectLocation = glGetUniformLocation(d.presentProgram, "uRect");
    d.presentExactLocation = glGetUniformLocation(d.presentProgram, "uExact");

    glGenBuffers(1, &d.uniformBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, d.uniformBuffer);
    // The buffer is allocated at the block's full size with no data. BuildUniforms fills it with
    // glBufferSubData.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(fixedfunction::PUniformBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, fixedfunction::kUniformBinding, d.uniformBuffer);

    glGenVertexArrays(1, &d.vertexArray);
    d.BindVertexArray(d.vertexArray);
    // The six attributes are enabled once on the draw vertex array, which keeps them.
    // BindVertexSource only re-points them.
    for (GLuint i = 0; i < 6; ++i)
        glEnableVertexAttribArray(i);
    // The present vertex array gets no enabled attributes, so the four vertices of the present
    // pass get their positions in the shader from uRect.
    glGenVertexArrays(1, &d.presentVertexArray);
    glGenBuffers(1, &d.upBuffer);

    // One sampler object is bound per stage unit. Sampler objects override a texture's own
    // sampling parameters, so SyncSampler's settings govern every stage texture.
    glGenSamplers(GLsizei(kStageCount), d.samplers);
    for (GLuint s = 0; s < kStageCount; ++s)
        glBindSampler(s, d.samplers[s]);

    // The helper leaves its new framebuffer bound, and the depth attachment and the completeness
    // checks after each call rely on that.
    auto makeColorTarget = [&](GLuint& framebuffer, GLuint& texture)
    {
        glGenTextures(1, &texture);
        d.BindTextureForUpload(texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, settings.width, settings.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glGenFramebuffers(1, &framebuffer);
        d.BindFramebuffer(framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    };
    makeColorTarget(d.backBuffer, d.backBufferColor);
    glGenRenderbuffers(1, &d.backBufferDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, d.backBufferDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, settings.width, settings.height);
    // This attaches to the framebuffer the helper just bound, which is the back buffer.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d.backBufferDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("the back buffer is not complete");
    // The read-back target has no depth buffer, because only the present pass, with its depth test
    // off, draws into it.
    makeColorTarget(d.readBuffer, d.readBufferColor);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("the read-back buffer is not complete");

    glGenTextures(1, &d.rampTexture);
    d.BindTextureForUpload(d.rampTexture);
    // The texture is 256 by 1, one texel per 8-bit level, with nearest filtering so that each
    // level reads exactly its own entry.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The upload waits for the first present or read-back, which goes through UploadRamp.
    d.rampDirty = true;

    // Direct3D's pixel centres, and its depth range when GL can't clip to it.
    d.uniforms.pixelOffset[0] = 2.0f * kPixelCentreOffset / float(settings.width);
    d.uniforms.pixelOffset[1] = -2.0f * kPixelCentreOffset / float(settings.height);
    // The flag is 1 only when glClipControl is unavailable.
    d.uniforms.pixelOffset[2] = d.clipControl ? 0.0f : 1.0f;

    // Any GL error raised during creation fails it, since the queue was drained at the start.
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR)
        return fail("GL error " + std::to_string(glError) + " while creating the device");
    // created is set before Clear, because Clear refuses an uncreated device.
    d.created = true;
    Clear(0xFF000000, 1.0f);
    return P_OK;
}

void CPDevice::Destroy()
{
    Impl& d = *m_impl;
    // Resources go first: each drops its GL objects while the device can still delete them.
    while (!d.resources.empty())
    {
        CPDeviceResource* resource = *d.resources.begin();
        d.resources.erase(d.resources.begin());
        resource->OnDeviceDestroyed();
        resource->m_device = nullptr;
    }
    // Without a context no GL call is made, and the reset below just forgets the names.
    if (HasGLContext())
    {
        const GLuint buffers[] = {d.uniformBuffer, d.upBuffer};
        glDeleteBuffers(2, buffers);
        const GLuint arrays[] = {d.vertexArray, d.presentVertexArray};
        glDeleteVertexArrays(2, arrays);
        glDeleteSamplers(GLsizei(kStageCount), d.samplers);
        const GLuint framebuffers[] = {d.backBuffer, d.readBuffer};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteRenderbuffers(1, &d.backBufferDepth);
        const GLuint textures[] = {d.backBufferColor, d.readBufferColor, d.rampTexture};
        glDeleteTextures(3, textures);
        for (const CPDevice::Impl::PProgram& program : d.programs)
            glDeleteProgram(program.name);
        glDeleteProgram(d.presentProgram);
        // The context is left with framebuffer 0, program 0 and vertex array 0 bound, none of them
        // objects this device owned.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        glBindVertexArray(0);
    }
    // The reset drops every name deleted above, so a second Destroy finds only zeros.
    ResetKeepingRamp(d);
}

bool CPDevice::IsCreated() const
{
    return m_impl->created;
}
int32_t CPDevice::GetBackBufferWidth() const
{
    return m_impl->settings.width;
}
int32_t CPDevice::GetBackBufferHeight() const
{
    return m_impl->settings.height;
}
int32_t CPDevice::GetMaxTextureSize() const
{
    return m_impl->maxTextureSize;
}
bool CPDevice::UsesClipControl() const
{
    return m_impl->clipControl;
}
const PDeviceCounters& CPDevice::GetCounters() const
{
    return m_impl->counters;
}

void CPDevice::SetTiming(bool on)
{
    m_impl->timing = on;
}

uint32_t CPDevice::PollGLError()
{
    if (!m_impl->created)
        return 0;
    GLenum first = GL_NO_ERROR;
    // GL can hold several error flags. The loop clears them all and returns the first one it sees,
    // or GL_NO_ERROR.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        if (first == GL_NO_ERROR)
            first = e;
    return first;
}

// ---------------------------------------------------------------------------------------------------------
// Lost device.

PStatus CPDevice::TestCooperativeLevel() const
{
    // lost is set only by SimulateLoss and cleared only by Reset.
    return m_impl->lost ? P_DEVICE_NOT_RESET : P_OK;
}
bool CPDevice::IsLost() const
{
    return m_impl->lost;
}
void CPDevice::SimulateLoss()
{
    m_impl->lost = true;
}

PStatus CPDevice::Reset()
{
    Impl& d = *m_impl;
    // Reset is refused between BeginScene and EndScene. It keeps every GL object but returns all
    // states to their defaults and unbinds every texture, stream and index buffer held in them.
    if (!d.created || d.inScene)
        return P_INVALID_CALL;
    SetDefaultStates(d);
    d.lost = false;
    return P_OK;
}

namespace
{
void SetDefaultStates(CPDevice::Impl& d)
{
    // Every render state starts at zero, and only the non-zero defaults are written after. Float
    // states hold FloatToState's encoding.
    std::fill(std::begin(d.renderStates), std::end(d.renderStates), 0u);
    uint32_t* rs = d.renderStates;
    rs[kRsZEnable] = kZbTrue;
    rs[kRsFillMode] = kFillSolid;
    rs[kRsShadeMode] = kShadeGouraud;
    rs[kRsZWriteEnable] = 1;
    rs[kRsLastPixel] = 1;
    rs[kRsSrcBlend] = kBlendOne;
    rs[kRsDestBlend] = kBlendZero;
    rs[kRsCullMode] = kCullCCW;
    rs[kRsZFunc] = kCmpLessEqual;
    rs[kRsAlphaFunc] = kCmpAlways;
    rs[kRsFogEnd] = FloatToState(1.0f);
    rs[kRsFogDensity] = FloatToState(1.0f);
    rs[kRsStencilFail] = kStencilOpKeep;
    rs[kRsStencilZFail] = kStencilOpKeep;
    rs[kRsStencilPass] = kStencilOpKeep;
    rs[kRsStencilFunc] = kCmpAlways;
    rs[kRsStencilMask] = 0xFFFFFFFF;
    rs[kRsStencilWriteMask] = 0xFFFFFFFF;
    rs[kRsTextureFactor] = 0xFFFFFFFF;
    rs[kRsClipping] = 1;
    rs[kRsLighting] = 1;
    rs[kRsColorVertex] = 1;
    rs[kRsLocalViewer] = 1;
    rs[kRsDiffuseMaterialSource] = kMcsColor1;
    rs[kRsSpecularMaterialSource] = kMcsColor2;
    rs[kRsAmbientMaterialSource] = kMcsMaterial;
    rs[kRsEmissiveMaterialSource] = kMcsMaterial;
    rs[kRsPointSize] = FloatToState(1.0f);
    rs[kRsPointSizeMin] = FloatToState(1.0f);
    rs[kRsPointScaleA] = FloatToState(1.0f);
    rs[kRsMultiSampleAntialias] = 1;
    rs[kRsMultiSampleMask] = 0xFFFFFFFF;
    rs[kRsPointSizeMax] = FloatToState(64.0f);
    // 0xF lets all four colour channels be written.
    rs[kRsColorWriteEnable] = 0xF;
    rs[kRsBlendOp] = kBlendOpAdd;
    rs[kRsPositionDegree] = 3;
    rs[kRsNormalDegree] = 1;
    rs[kRsBlendFactor] = 0xFFFFFFFF;
    rs[kRsSrcBlendAlpha] = kBlendOne;
    rs[kRsDestBlendAlpha] = kBlendZero;
    rs[kRsBlendOpAlpha] = kBlendOpAdd;

    for (uint32_t s = 0; s < kMaxTextureStages; ++s)
    {
        uint32_t* ts = d.stageStates[s];
        std::fill(ts, ts + kTextureStageStateCount, 0u);
        // Stage 0 modulates its texture with the current colour and takes the texture's alpha.
        // Every later stage starts disabled.
        ts[kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
        ts[kTssColorArg1] = kTaTexture;
        ts[kTssColorArg2] = kTaCurrent;
        ts[kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
        ts[kTssAlphaArg1] = kTaTexture;
        ts[kTssAlphaArg2] = kTaCurrent;
        // Each stage starts on its own coordinate set, the one with the stage's index.
        ts[kTssTexCoordIndex] = s;
        ts[kTssColorArg0] = kTaCurrent;
        ts[kTssAlphaArg0] = kTaCurrent;
        ts[kTssResultArg] = kTaCurrent;

        uint32_t* ss = d.samplerStates[s];
        std::fill(ss, ss + kSamplerStateCount, 0u);
        ss[kSampAddressU] = kTaddressWrap;
        ss[kSampAddressV] = kTaddressWrap;
        ss[kSampAddressW] = kTaddressWrap;
        ss[kSampMagFilter] = kTexfPoint;
        ss[kSampMinFilter] = kTexfPoint;
        ss[kSampMipFilter] = kTexfNone;
        ss[kSampMaxAnisotropy] = 1;
        d.textures[s] = nullptr;
    }
    d.world = d.view = d.projection = MatrixIdentity();
    for (uint32_t i = 0; i < kMaxLights; ++i)
    {
        d.lights[i] = PLight();
        d.lightEnabled[i] = false;
    }
    d.material = PMaterial();
    d.stream = nullptr;
    d.streamOffset = 0;
    d.indices = nullptr;
    // Every group is marked dirty, so the next draw rebuilds the whole uniform block and resolves
    // the program again.
    d.dirtyTransforms = d.dirtyLights = d.dirtyMaterial = d.dirtyPipeline = true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Frame.

PStatus CPDevice::BeginScene()
{
    Impl& d = *m_impl;
    // Scenes don't nest: a second BeginScene before EndScene is refused.
    if (!d.created || d.inScene)
        return P_INVALID_CALL;
    d.inScene = true;
    return P_OK;
}

PStatus CPDevice::EndScene()
{
    Impl& d = *m_impl;
    if (!d.created || !d.inScene)
        return P_INVALID_CALL;
    d.inScene = false;
    return P_OK;
}

PStatus CPDevice::Clear(uint32_t colour, float depth, uint32_t flags)
{
    Impl& d = *m_impl;
    const CPGLTimer timer(d);
    if (!d.created)
        return P_INVALID_CALL;
    // On a lost device Clear reports success without touching GL.
    if (d.lost)
        return P_OK;
    // The clear always targets the whole back buffer, whatever a draw last set. Scissor stays
    // disabled from Create, so glClear covers every pixel.
    d.BindFramebuffer(d.backBuffer);
    d.Viewport(0, 0, d.settings.width, d.settings.height);
    GLbitfield mask = 0;
    if (flags & kClearTarget)
    {
        float c[4];
        ArgbToFloat4(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // glClear obeys the colour mask, so all channels are enabled through the cache. The next
        // draw's SyncGLState sets the state's mask again.
        d.ColorMask(0xF);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer)
    {
        // The depth value is clamped into 0..1. The depth mask is forced on for the same reason as
        // the colour mask.
        glClearDepth(std::clamp(depth, 0.0f, 1.0f));
        d.DepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask)
        glClear(mask);
    return P_OK;
}

namespace
{
void UploadRamp(CPDevice::Impl& d)
{
    // This only runs after SetGammaRamp or a new Create has marked the ramp dirty.
    if (!d.rampDirty)
        return;
    uint8_t values[256 * 4];
    for (int j = 0; j < 256; ++j)
    {
        // A ramp entry's high byte is the 8-bit level it gives.
        values[j * 4 + 0] = uint8_t(d.ramp.red[j] >> 8);
        values[j * 4 + 1] = uint8_t(d.ramp.green[j] >> 8);
        values[j * 4 + 2] = uint8_t(d.ramp.blue[j] >> 8);
        values[j * 4 + 3] = 255;
    }
    d.BindTextureForUpload(d.rampTexture);
    // Each row is 1024 bytes, so an alignment of 4 adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, values);
    d.rampDirty = false;
}

// Draws the back buffer through the brightness table into the bound framebuffer's rectangle (in NDC).
void DrawPresentPass(CPDevice::Impl& d, const float rect[4], bool exact)
{
    // Every state that could change the present pass is forced through the cache. The next draw's
    // SyncGLState sets its own states again.
    UploadRamp(d);
    d.DepthTest(false);
    d.Blend(false);
    // Passing the cached front face turns culling off without changing the winding.
    d.Cull(false, d.gl.frontFace);
    d.PolygonMode(GL_FILL);
    d.ColorMask(0xF);
    d.PolygonOffset(false, 0, 0);
    d.UseProgram(d.presentProgram);
    glUniform4f(d.presentRectLocation, rect[0], rect[1], rect[2], rect[3]);
    glUniform1i(d.presentExactLocation, exact ? 1 : 0);
    d.BindTexture(kUnitPresentImage, d.backBufferColor);
    d.BindTexture(kUnitPresentRamp, d.rampTexture);
    d.BindVertexArray(d.presentVertexArray);
    // Four vertices as a strip make one quad over rect.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
} // namespace

PStatus CPDevice::Present()
{
    Impl& d = *m_impl;
    const CPGLTimer timer(d);
    if (!d.created)
        return P_INVALID_CALL;
    if (d.lost)
        return P_DEVICE_LOST;
    int32_t width = 0, height = 0;
    // A zero-sized drawable, as when the window is minimized, skips the drawing, but the buffers
    // are still swapped and the present counted.
    GetGLDrawableSize(width, height);
    if (width > 0 && height > 0)
    {
        d.BindFramebuffer(0);
        d.Viewport(0, 0, width, height);
        d.ColorMask(0xF);
        // The whole window is cleared to opaque black before the picture is drawn into its
        // rectangle.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The rest of the window stays black.
        const PPresentRect r =
            ComputePresentRect(d.settings.width, d.settings.height, width, height, d.scaling);
        // A whole multiple shows each back-buffer pixel as a sharp square; any other size is filtered.
        const GLint filter =
            r.width % d.settings.width == 0 && r.height % d.settings.height == 0 ? GL_NEAREST : GL_LINEAR;
        // presentFilter mirrors the back-buffer texture's own filter parameters, so they are
        // changed only when the choice changes.
        if (filter != d.presentFilter)
        {
            d.BindTextureForUpload(d.backBufferColor);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            d.presentFilter = filter;
        }
        // Window pixels are mapped to NDC: x = 160 in a 1280-wide window gives 2 * 160 / 1280 - 1
        // = -0.75.
        const float rect[4] = {2.0f * float(r.x) / float(width) - 1, 2.0f * float(r.y) / float(height) - 1,
                               2.0f * float(r.x + r.width) / float(width) - 1,
                               2.0f * float(r.y + r.height) / float(height) - 1};
        DrawPresentPass(d, rect, false);
    }
    SwapGLBuffers();
    // glFinish waits for the GPU, so with timing on, the frame's GPU work has ended before Present
    // returns.
    if (d.timing)
        glFinish();
    ++d.counters.presents;
    return P_OK;
}

void CPDevice::SetScaling(PScaling scaling)
{
    m_impl->scaling = scaling;
}

PScaling CPDevice::GetScaling() const
{
    return m_impl->scaling;
}

void CPDevice::SetGammaRamp(const PGammaRamp& ramp)
{
    m_impl->ramp = ramp;
    // The ramp is only stored here. The next present or read-back uploads it.
    m_impl->rampDirty = true;
}

void CPDevice::GetGammaRamp(PGammaRamp& ramp) const
{
    ramp = m_impl->ramp;
}

// The back buffer is drawn 1:1 through the brightness table into the read-back target with uExact
// set, so the bytes returned are what a present shows, without window scaling.
bool CPDevice::ReadBackBuffer(std::vector<uint8_t>& rgba)
{
    Impl& d = *m_impl;
    rgba.clear();
    if (!d.created)
        return false;
    const int32_t w = d.settings.width, h = d.settings.height;
    d.BindFramebuffer(d.readBuffer);
    d.Viewport(0, 0, w, h);
    const float rect[4] = {-1, -1, 1, 1};
    DrawPresentPass(d, rect, true);
    // The size is computed in size_t, so width * height * 4 can't overflow int at the 16384 limit.
    std::vector<uint8_t> bottomUp(size_t(w) * h * 4);
    // A row is width * 4 bytes, always a multiple of 4, so the pixels come back tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    rgba.resize(bottomUp.size());
    const size_t row = size_t(w) * 4;
    // GL returns rows bottom-up, so the rows are flipped: with h = 480, output row 0 comes from
    // row 479.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&rgba[size_t(y) * row], &bottomUp[size_t(h - 1 - y) * row], row);
    return true;
}

bool CPDevice::SavePng(const std::string& path)
{
    std::vector<uint8_t> rgba;
    // The file is written only when the read-back succeeded.
    return ReadBackBuffer(rgba) &&
           SavePngFile(path, GetBackBufferWidth(), GetBackBufferHeight(), rgba.data());
}

// ---------------------------------------------------------------------------------------------------------
// States.

PStatus CPDevice::SetTransform(PTransformState state, const float m[16])
{
    Impl& d = *m_impl;
    if (!m)
        return P_INVALID_CALL;
    // Any transform other than world, view and projection is refused.
    PMatrix* target = state == kTsWorld        ? &d.world
                      : state == kTsView       ? &d.view
                      : state == kTsProjection ? &d.projection
                                               : nullptr;
    if (!target)
        return P_INVALID_CALL;
    std::memcpy(target->m, m, sizeof(PMatrix));
    d.dirtyTransforms = true;
    // Light positions and directions are carried into view space in BuildUniforms, so a new view
    // also dirties the lights.
    if (state == kTsView)
        d.dirtyLights = true;
    return P_OK;
}

PStatus CPDevice::GetTransform(PTransformState state, float m[16]) const
{
    const Impl& d = *m_impl;
    const PMatrix* source = state == kTsWorld        ? &d.world
                            : state == kTsView       ? &d.view
                            : state == kTsProjection ? &d.projection
                                                     : nullptr;
    if (!source || !m)
        return P_INVALID_CALL;
    std::memcpy(m, source->Data(), sizeof(PMatrix));
    return P_OK;
}

PStatus CPDevice::SetLight(uint32_t index, const PLight& light)
{
    Impl& d = *m_impl;
    if (index >= kMaxLights)
        return P_INVALID_CALL;
    // Only point, spot and directional lights are accepted. A directional light needs a non-zero
    // direction, and range and attenuations must not be negative.
    if (light.type != kLightPoint && light.type != kLightSpot && light.type != kLightDirectional)
        return P_INVALID_CALL;
    if (light.type == kLightDirectional && light.direction.x == 0 && light.direction.y == 0 &&
        light.direction.z == 0)
        return P_INVALID_CALL;
    if (light.range < 0 || light.attenuation0 < 0 || light.attenuation1 < 0 || light.attenuation2 < 0)
        return P_INVALID_CALL;
    d.lights[index] = light;
    d.dirtyLights = true;
    return P_OK;
}

PStatus CPDevice::GetLight(uint32_t index, PLight& light) const
{
    if (index >= kMaxLights)
        return P_INVALID_CALL;
    light = m_impl->lights[index];
    return P_OK;
}

PStatus CPDevice::LightEnable(uint32_t index, bool enable)
{
    Impl& d = *m_impl;
    if (index >= kMaxLights)
        return P_INVALID_CALL;
    // Only a real change dirties the lights, so enabling an enabled light costs nothing.
    if (d.lightEnabled[index] != enable)
    {
        d.lightEnabled[index] = enable;
        d.dirtyLights = true;
    }
    return P_OK;
}

bool CPDevice::IsLightEnabled(uint32_t index) const
{
    return index < kMaxLights && m_impl->lightEnabled[index];
}

void CPDevice::SetMaterial(const PMaterial& material)
{
    m_impl->material = material;
    m_impl->dirtyMaterial = true;
}

const PMaterial& CPDevice::GetMaterial() const
{
    return m_impl->material;
}

PStatus CPDevice::SetRenderState(PRenderState state, uint32_t value)
{
    Impl& d = *m_impl;
    if (state >= kRenderStateCount)
        return P_INVALID_CALL;
    // Setting a state to its current value leaves the pipeline clean.
    if (d.renderStates[state] != value)
    {
        d.renderStates[state] = value;
        d.dirtyPipeline = true;
    }
    return P_OK;
}

uint32_t CPDevice::GetRenderState(PRenderState state) const
{
    return state < kRenderStateCount ? m_impl->renderStates[state] : 0;
}

PStatus CPDevice::SetTextureStageState(uint32_t stage, PTextureStageState state, uint32_t value)
{
    Impl& d = *m_impl;
    if (stage >= kMaxTextureStages || state >= kTextureStageStateCount)
        return P_INVALID_CALL;
    if (d.stageStates[stage][state] != value)
    {
        d.stageStates[stage][state] = value;
        d.dirtyPipeline = true;
    }
    return P_OK;
}

uint32_t CPDevice::GetTextureStageState(uint32_t stage, PTextureStageState state) const
{
    return stage < kMaxTextureStages && state < kTextureStageStateCount ? m_impl->stageStates[stage][state]
                                                                        : 0;
}

PStatus CPDevice::SetSamplerState(uint32_t sampler, PSamplerState state, uint32_t value)
{
    if (sampler >= kMaxTextureStages || state >= kSamplerStateCount)
        return P_INVALID_CALL;
    // Sampler states set no dirty flag, because SyncGLState applies every stage's sampler at each
    // draw.
    m_impl->samplerStates[sampler][state] = value;
    return P_OK;
}

uint32_t CPDevice::GetSamplerState(uint32_t sampler, PSamplerState state) const
{
    return sampler < kMaxTextureStages && state < kSamplerStateCount ? m_impl->samplerStates[sampler][state]
                                                                     : 0;
}

PStatus CPDevice::SetTexture(uint32_t stage, CPDeviceTexture* texture)
{
    Impl& d = *m_impl;
    // A texture must belong to this device. A null texture clears the stage.
    if (stage >= kMaxTextureStages || (texture && texture->GetDevice() != this))
        return P_INVALID_CALL;
    if (d.textures[stage] != texture)
    {
        d.textures[stage] = texture;
        d.dirtyPipeline = true;
    }
    return P_OK;
}

CPDeviceTexture* CPDevice::GetTexture(uint32_t stage) const
{
    return stage < kMaxTextureStages ? m_impl->textures[stage] : nullptr;
}

PStatus CPDevice::SetStreamSource(CPDeviceVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride)
{
    Impl& d = *m_impl;
    // Only PVertex-sized strides are accepted. The offset may equal the buffer's length, which
    // leaves no vertices, so every later indexed draw from it is refused.
    if (stride != sizeof(PVertex) || (buffer && buffer->GetDevice() != this) ||
        (buffer && offsetBytes > buffer->GetLength()))
        return P_INVALID_CALL;
    d.stream = buffer;
    // With no buffer the offset is dropped.
    d.streamOffset = buffer ? offsetBytes : 0;
    return P_OK;
}

CPDeviceVertexBuffer* CPDevice::GetStreamSource() const
{
    return m_impl->stream;
}

PStatus CPDevice::SetIndices(CPDeviceIndexBuffer* buffer)
{
    if (buffer && buffer->GetDevice() != this)
        return P_INVALID_CALL;
    m_impl->indices = buffer;
    return P_OK;
}

CPDeviceIndexBuffer* CPDevice::GetIndices() const
{
    return m_impl->indices;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing.

namespace
{
// The render and stage states the pipeline reads, into the uniform block.
void WritePipelineStates(const CPDevice::Impl& d, fixedfunction::PUniformBlock& u)
{
    const uint32_t* rs = d.renderStates;
    // Boolean states become 0 or 1 in the block.
    u.lightFlags[0] = rs[kRsLighting] != 0;
    u.lightFlags[1] = rs[kRsColorVertex] != 0;
    u.lightFlags[2] = rs[kRsSpecularEnable] != 0;
    u.lightFlags[3] = rs[kRsNormalizeNormals] != 0;
    u.sources[0] = int32_t(rs[kRsDiffuseMaterialSource]);
    u.sources[1] = int32_t(rs[kRsAmbientMaterialSource]);
    u.sources[2] = int32_t(rs[kRsSpecularMaterialSource]);
    u.sources[3] = int32_t(rs[kRsEmissiveMaterialSource]);
    u.lightInfo[1] = rs[kRsLocalViewer] != 0;
    ArgbToFloat4(rs[kRsAmbient], u.globalAmbient);
    ArgbToFloat4(rs[kRsTextureFactor], u.textureFactor);
    for (uint32_t s = 0; s < kStageCount; ++s)
    {
        const uint32_t* ts = d.stageStates[s];
        u.stageColor[s][0] = int32_t(ts[kTssColorOp]);
        u.stageColor[s][1] = int32_t(ts[kTssColorArg1]);
        u.stageColor[s][2] = int32_t(ts[kTssColorArg2]);
        u.stageColor[s][3] = int32_t(ts[kTssColorArg0]);
        u.stageAlpha[s][0] = int32_t(ts[kTssAlphaOp]);
        u.stageAlpha[s][1] = int32_t(ts[kTssAlphaArg1]);
        u.stageAlpha[s][2] = int32_t(ts[kTssAlphaArg2]);
        u.stageAlpha[s][3] = int32_t(ts[kTssAlphaArg0]);
        // The low bits pick the coordinate set; the generation flags above them are not emulated.
        u.stageInfo[s][0] = int32_t(ts[kTssTexCoordIndex] & 0xFFFF);
        // This tells the shader whether the stage has a texture bound.
        u.stageInfo[s][1] = d.textures[s] != nullptr;
        ArgbToFloat4(ts[kTssConstant], u.stageConstant[s]);
    }
    u.alphaTest[0] = rs[kRsAlphaTestEnable] != 0;
    u.alphaTest[1] = int32_t(rs[kRsAlphaFunc]);
    // Only the low byte of the alpha reference is kept, so it is 0..255.
    u.alphaTest[2] = int32_t(rs[kRsAlphaRef] & 0xFF);
}

void BuildUniforms(CPDevice::Impl& d)
{
    // The block changes only under the dirty flags below: with none set, GL holds it already.
    if (d.uploadedValid && !d.dirtyTransforms && !d.dirtyLights && !d.dirtyMaterial && !d.dirtyPipeline)
        return;
    fixedfunction::PUniformBlock& u = d.uniforms;
    if (d.dirtyTransforms)
    {
        // Transforms combine as world then view. The normal matrix is derived from that product.
        std::memcpy(u.worldView, MatrixMultiply(d.world, d.view).Data(), sizeof u.worldView);
        std::memcpy(u.projection, d.projection.Data(), sizeof u.projection);
        NormalMatrix(u.worldView, u.normalMatrix);
        d.dirtyTransforms = false;
    }
    if (d.dirtyLights)
    {
        // Enabled lights are packed into consecutive slots whatever their index: with lights 2 and
        // 5 on, they fill slots 0 and 1, and the count is 2.
        int32_t count = 0;
        for (uint32_t i = 0; i < kMaxLights; ++i)
        {
            if (!d.lightEnabled[i])
                continue;
            const PLight& light = d.lights[i];
            fixedfunction::PLightBlock& out = u.lights[count++];
            ToFloat4(light.diffuse, out.diffuse);
            ToFloat4(light.specular, out.specular);
            ToFloat4(light.ambient, out.ambient);
            // The position is carried into view space with the current view.
            const PVector4 position = Vec3Transform(light.position, d.view);
            out.position[0] = position.x;
            out.position[1] = position.y;
            out.position[2] = position.z;
            out.position[3] = light.type == kLightDirectional ? 3.0f : 1.0f;
            const PVector3 dir = Vec3TransformNormal(light.direction, d.view);
            const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            // The direction is carried into view space, negated and normalized. A zero-length
            // result gives a zero vector instead of dividing by zero.
            out.direction[0] = length > 0 ? -dir.x / length : 0.0f;
            out.direction[1] = length > 0 ? -dir.y / length : 0.0f;
            out.direction[2] = length > 0 ? -dir.z / length : 0.0f;
            out.direction[3] = light.range;
            out.attenuation[0] = light.attenuation0;
            out.attenuation[1] = light.attenuation1;
            out.attenuation[2] = light.attenuation2;
            out.attenuation[3] = 0;
        }
        u.lightInfo[0] = count;
        d.dirtyLights = false;
    }
    if (d.dirtyMaterial)
    {
        ToFloat4(d.material.diffuse, u.materialDiffuse);
        ToFloat4(d.material.ambient, u.materialAmbient);
        ToFloat4(d.material.specular, u.materialSpecular);
        ToFloat4(d.material.emissive, u.materialEmissive);
        u.materialPower[0] = d.material.power;
        d.dirtyMaterial = false;
    }
    if (d.dirtyPipeline)
    {
        WritePipelineStates(d, u);
        // A change of the states that choose code paths changes the program.
        const fixedfunction::PPipelineKey key = fixedfunction::MakePipelineKey(u);
        // The program is cleared only when the key changes, and PipelineProgram resolves it again
        // at the next draw.
        if (!(key == d.pipelineKey))
        {
            d.pipelineKey = key;
            d.program = 0;
        }
        d.dirtyPipeline = false;
    }

    // Upload only the 16-byte rows that changed since the last upload.
    const auto* now = reinterpret_cast<const uint8_t*>(&d.uniforms);
    const auto* before = reinterpret_cast<const uint8_t*>(&d.uploaded);
    // The lights past the enabled count are never read: leave them out of the comparison.
    const size_t used = offsetof(fixedfunction::PUniformBlock, lights) +
                        size_t(d.uniforms.lightInfo[0]) * sizeof(fixedfunction::PLightBlock);
    // first = used and last = 0 means nothing changed. Changed rows widen one range: if the rows
    // at 32 and 96 differ, bytes 32 to 112 are sent in one call, including the unchanged rows
    // between them.
    size_t first = used, last = 0;
    if (!d.uploadedValid)
    {
        first = 0;
        last = used;
    }
    else
        for (size_t row = 0; row < used; row += 16)
            if (std::memcmp(now + row, before + row, 16) != 0)
            {
                first = std::min(first, row);
                last = row + 16;
            }
    if (first < last)
    {
        glBindBuffer(GL_UNIFORM_BUFFER, d.uniformBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(first), GLsizeiptr(last - first), now + first);
        // The uploaded copy takes the same bytes, so it always matches what the buffer holds.
        std::memcpy(reinterpret_cast<uint8_t*>(&d.uploaded) + first, now + first, last - first);
        d.uploadedValid = true;
        ++d.counters.uniformUploads;
    }
}

GLint MapWrap(const CPDevice::Impl& d, uint32_t address)
{
    switch (address)
    {
    case kTaddressMirror:
        return GL_MIRRORED_REPEAT;
    case kTaddressClamp:
        return GL_CLAMP_TO_EDGE;
    case kTaddressBorder:
        return GL_CLAMP_TO_BORDER;
    case kTaddressMirrorOnce:
        // Mirror-once falls back to mirrored repeat when the context lacks mirror-clamp-to-edge.
        // kTaddressWrap and any value without a case repeat.
        return d.mirrorClampToEdge ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

void SyncSampler(CPDevice::Impl& d, uint32_t s)
{
    const uint32_t* ss = d.samplerStates[s];
    PGLSamplerCache& c = d.samplerCache[s];
    const GLuint sampler = d.samplers[s];
    // Anisotropic, pyramidal and gaussian minification are all treated as linear.
    const bool minLinear = ss[kSampMinFilter] == kTexfLinear || ss[kSampMinFilter] == kTexfAnisotropic ||
                           ss[kSampMinFilter] == kTexfPyramidalQuad ||
                           ss[kSampMinFilter] == kTexfGaussianQuad;
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    // Point mip filtering picks the nearest level and any other mip filter blends two levels:
    // linear min with point mip gives GL_LINEAR_MIPMAP_NEAREST.
    if (ss[kSampMipFilter] == kTexfPoint)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (ss[kSampMipFilter] != kTexfNone)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    const GLint magFilter =
        ss[kSampMagFilter] == kTexfPoint || ss[kSampMagFilter] == kTexfNone ? GL_NEAREST : GL_LINEAR;
    // Only U and V are mapped, because the stages bind 2D textures.
    const GLint wrapS = MapWrap(d, ss[kSampAddressU]);
    const GLint wrapT = MapWrap(d, ss[kSampAddressV]);
    const float lodBias = StateToFloat(ss[kSampMipMapLodBias]);
    // The state's integer level is used directly as GL's lowest LOD.
    const float minLod = float(ss[kSampMaxMipLevel]);
    d.Change(c.minFilter, minFilter, [&] { glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter); });
    d.Change(c.magFilter, magFilter, [&] { glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magFilter); });
    d.Change(c.wrapS, wrapS, [&] { glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapS); });
    d.Change(c.wrapT, wrapT, [&] { glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapT); });
    d.Change(c.border, ss[kSampBorderColor],
             [&]
             {
                 float border[4];
                 ArgbToFloat4(ss[kSampBorderColor], border);
                 glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
             });
    // A non-finite bias is skipped, and the sampler keeps its previous bias.
    if (std::isfinite(lodBias))
        d.Change(c.lodBias, lodBias, [&] { glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, lodBias); });
    d.Change(c.minLod, minLod, [&] { glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, minLod); });
}

// The program of the current key: made at the first draw that needs it. 0 when it does not build.
GLuint PipelineProgram(CPDevice::Impl& d)
{
    // d.program is 0 both before a lookup and after a failed build. In the second case the search
    // finds the listed 0 and returns it without building again.
    if (d.program)
        return d.program;
    for (const CPDevice::Impl::PProgram& program : d.programs)
        if (program.key == d.pipelineKey)
            return d.program = program.name;
    std::string log;
    d.program = BuildPipelineProgram(d, d.pipelineKey, log);
    if (!d.program)
    {
        // Remembered as failed, so that the draws with these states fail without building it again.
        d.programs.push_back({d.pipelineKey, 0});
        LogMessage(kLogError, "GL device: the pipeline's shader doesn't build for these states: %s\n",
                   log.c_str());
    }
    return d.program;
}

bool SyncGLState(CPDevice::Impl& d)
{
    // Without a program the draw is refused before any state is touched.
    const GLuint program = PipelineProgram(d);
    if (!program)
        return false;
    const uint32_t* rs = d.renderStates;
    // Draws always target the whole back buffer.
    d.BindFramebuffer(d.backBuffer);
    d.Viewport(0, 0, d.settings.width, d.settings.height);
    d.UseProgram(program);
    d.BindVertexArray(d.vertexArray);

    // Only kZbFalse turns the test off, and any other value enables it.
    d.DepthTest(rs[kRsZEnable] != kZbFalse);
    d.DepthMask(rs[kRsZWriteEnable] != 0);
    d.DepthFunc(MapCompare(rs[kRsZFunc]));

    d.Blend(rs[kRsAlphaBlendEnable] != 0);
    // With blending off, the cached factors, equations and colour are left as they were.
    if (rs[kRsAlphaBlendEnable])
    {
        GLenum srcRgb, dstRgb, srcAlpha, dstAlpha;
        MapBlendPair(rs[kRsSrcBlend], rs[kRsDestBlend], srcRgb, dstRgb);
        GLenum eqAlpha = MapBlendOp(rs[kRsBlendOp]);
        if (rs[kRsSeparateAlphaBlendEnable])
        {
            MapBlendPair(rs[kRsSrcBlendAlpha], rs[kRsDestBlendAlpha], srcAlpha, dstAlpha);
            eqAlpha = MapBlendOp(rs[kRsBlendOpAlpha]);
        }
        else
        {
            // Without separate alpha, alpha takes the colour factors, "both" modes included, and
            // the colour operation.
            srcAlpha = srcRgb;
            dstAlpha = dstRgb;
        }
        d.BlendFunc(srcRgb, dstRgb, srcAlpha, dstAlpha);
        d.BlendEquation(MapBlendOp(rs[kRsBlendOp]), eqAlpha);
        d.BlendColor(rs[kRsBlendFactor]);
    }

    // Direct3D culls by the winding on the screen; the picture is not flipped on its way to GL's window
    // coordinates, so "counter-clockwise on the screen" is GL's counter-clockwise too.
    switch (rs[kRsCullMode])
    {
    // GL culls back faces, and Cull never changes that. Making CCW the front culls clockwise
    // triangles, and the reverse for kCullCCW.
    case kCullCW:
        d.Cull(true, GL_CCW);
        break;
    case kCullCCW:
        d.Cull(true, GL_CW);
        break;
    default:
        d.Cull(false, d.gl.frontFace);
        break;
    }
    d.PolygonMode(rs[kRsFillMode] == kFillPoint       ? GL_POINT
                  : rs[kRsFillMode] == kFillWireframe ? GL_LINE
                                                      : GL_FILL);
    d.ColorMask(rs[kRsColorWriteEnable] & 0xF);
    const float depthBias = StateToFloat(rs[kRsDepthBias]);
    const float slopeBias = StateToFloat(rs[kRsSlopeScaleDepthBias]);
    // Direct3D's bias is in depth units; GL's in steps of the 24-bit depth buffer.
    d.PolygonOffset(depthBias != 0 || slopeBias != 0, slopeBias, depthBias * 16777215.0f);

    // Every stage's sampler and texture binding is checked at each draw, and the caches keep the
    // GL calls to the changes.
    for (uint32_t s = 0; s < kStageCount; ++s)
    {
        SyncSampler(d, s);
        // A stage without a texture binds 0.
        d.BindTexture(s, d.textures[s] ? d.textures[s]->GetGLName() : 0);
    }
    return true;
}

// Points the vertex array's attributes at `buffer` + `offset` (48-byte vertices).
void BindVertexSource(CPDevice::Impl& d, GLuint buffer, size_t offset)
{
    // The attributes are re-pointed only when the buffer or offset changed, since the vertex array
    // keeps them.
    d.Change(std::tie(d.gl.attribBuffer, d.gl.attribOffset), std::tuple(buffer, offset),
             [&]
             {
                 glBindBuffer(GL_ARRAY_BUFFER, buffer);
                 const GLsizei stride = sizeof(PVertex);
                 // Attribute pointers are byte offsets into the bound buffer, passed as pointers.
                 auto at = [offset](size_t field) { return reinterpret_cast<const void*>(offset + field); };
                 glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PVertex, position)));
                 glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PVertex, normal)));
                 // 0xAARRGGBB in memory is B, G, R, A: GL reads it as such with the BGRA size.
                 glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                       at(offsetof(PVertex, diffuse)));
                 glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                       at(offsetof(PVertex, specular)));
                 glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(PVertex, tex0)));
                 glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(PVertex, tex1)));
             });
}

// False when the states' program does not build: the draw is refused.
bool PrepareDraw(CPDevice::Impl& d)
{
    // Uniforms come first: BuildUniforms may change the pipeline key and clear d.program, which
    // SyncGLState then resolves.
    BuildUniforms(d);
    return SyncGLState(d);
}
} // namespace

PStatus CPDevice::DrawIndexedPrimitive(PPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                       uint32_t numVertices, uint32_t startIndex, uint32_t primCount)
{
    Impl& d = *m_impl;
    const CPGLTimer timer(d);
    (void)minIndex;
    (void)numVertices;
    if (!d.created || !d.inScene)
        return P_INVALID_CALL;
    // On a lost device, draws report success without drawing.
    if (d.lost)
        return P_OK;
    const uint64_t count = ElementCount(type, primCount);
    if (!d.stream || !d.indices || MapPrimitive(type) == GL_NONE)
        return P_INVALID_CALL;
    // A draw of zero primitives succeeds without drawing, but only after the type and bindings
    // have been checked.
    if (primCount == 0)
        return P_OK;
    // The sum is taken in 64 bits, so a large startIndex can't wrap past the index count.
    if (uint64_t(startIndex) + count > d.indices->GetIndexCount())
        return P_INVALID_CALL;
    // Every vertex the indices reach must be inside the stream. A largest value the writer vouched for
    // settles it when it fits (it bounds the draw's own indices); otherwise the indices are read.
    const int64_t vertexCount = (d.stream->GetLength() - d.streamOffset) / sizeof(PVertex);
    uint16_t known = 0;
    // The indices are scanned when baseVertex is negative, when no vouched largest value is known
    // for the range, or when that value would overrun the stream. The vouched value may be looser
    // than the draw's true largest index.
    if (baseVertex < 0 || !d.indices->GetKnownLargest(startIndex, count, known) ||
        int64_t(baseVertex) + known >= vertexCount)
    {
        // A negative base can push a low index below zero: baseVertex -10 with lowest index 8
        // reaches -2 and is refused.
        uint32_t lowest = 0xFFFF, highest = 0;
        const auto* idx = reinterpret_cast<const uint16_t*>(d.indices->GetBytes()) + startIndex;
        for (uint64_t i = 0; i < count; ++i)
        {
            lowest = std::min<uint32_t>(lowest, idx[i]);
            highest = std::max<uint32_t>(highest, idx[i]);
        }
        if (int64_t(baseVertex) + lowest < 0 || int64_t(baseVertex) + highest >= vertexCount)
            return P_INVALID_CALL;
    }

    // A program that doesn't build for these states fails the draw with P_FAIL.
    if (!PrepareDraw(d))
        return P_FAIL;
    // A mapped region drawn from is not written again before the GPU is done with it.
    if (d.stream->IsMapped())
        d.stream->m_regions[d.stream->m_current].drawn = true;
    if (d.indices->IsMapped())
        d.indices->m_regions[d.indices->m_current].drawn = true;
    BindVertexSource(d, d.stream->GetGLName(), d.streamOffset);
    const GLuint elements = d.indices->GetGLName();
    // The element buffer binding belongs to the bound vertex array, which SyncGLState has just
    // bound.
    d.Change(d.gl.elementBuffer, elements, [&] { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements); });
    // The indices are 16-bit, so the byte offset is startIndex * 2, and GL adds baseVertex to each
    // index it reads.
    glDrawElementsBaseVertex(MapPrimitive(type), GLsizei(count), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
    ++d.counters.drawCalls;
    return P_OK;
}

PStatus CPDevice::DrawPrimitiveUP(PPrimitiveType type, uint32_t primCount, const PVertex* vertices)
{
    Impl& d = *m_impl;
    const CPGLTimer timer(d);
    if (!d.created || !d.inScene)
        return P_INVALID_CALL;
    if (d.lost)
        return P_OK;
    const uint64_t count = ElementCount(type, primCount);
    // At most 2^22 vertices are drawn in one call, which is 201326592 bytes at 48 bytes each.
    if (!vertices || MapPrimitive(type) == GL_NONE || count > (uint64_t(1) << 22))
        return P_INVALID_CALL;
    if (primCount == 0)
        return P_OK;
    if (!PrepareDraw(d))
        return P_FAIL;
    // The buffer is bound directly, outside the cache. BindVertexSource's cache, keyed on the same
    // name and offset 0, then leaves the attributes as they are.
    glBindBuffer(GL_ARRAY_BUFFER, d.upBuffer);
    // New storage each time (the driver may still read the last one); the attributes keep pointing at it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(PVertex)), vertices, GL_STREAM_DRAW);
    BindVertexSource(d, d.upBuffer, 0);
    // The vertices are drawn in order from the start of the new storage.
    glDrawArrays(MapPrimitive(type), 0, GLsizei(count));
    ++d.counters.drawCalls;
    return P_OK;
}
