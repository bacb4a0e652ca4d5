/*
 * Compiles the text of a fixed-function effect into a PCompiledEffect made of parameters and
 * techniques, each technique holding passes of state assignments. CPLexer turns the source into
 * tokens on demand. CPEffectCompiler pulls those tokens through a small look-ahead queue and
 * parses declarations and techniques by recursive descent. Each state name is resolved through
 * kStates, and each named value through that state's PValueTable. The first error stops the parse
 * and is recorded as a line and a message. CompileEffect is the entry point and leaves its output
 * empty on any failure.
 */
#include "Render/Device/EffectParser.h"

#include "Render/Device/DeviceTypes.h" // Required for: the state and value numbers
#include "core/Strings.h"              // Required for: AsciiEqualsIgnoreCase()

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <span>

namespace
{
// ---------------------------------------------------------------------------------------------------------
// Names of values, per kind of state. Names are case-insensitive; the Direct3D prefix ("D3DBLEND_" ...)
// may be written too.

struct PValueName
{
    const char* name;
    uint32_t value;
};

struct PValueTable
{
    // Stripped from a value word before lookup when the word starts with it, compared
    // case-insensitively. An empty prefix means only the bare names are accepted.
    const char* prefix;
    std::span<const PValueName> names;
    const char* what; // for messages: "'SrcBlend' takes <what>"
};

// Each table maps a lower-case name to the number the device takes. ParseTerm compares ignoring
// case, so "SrcAlpha" and "SRCALPHA" both find "srcalpha".
constexpr PValueName kBoolNames[] = {{"true", 1}, {"false", 0}};
constexpr PValueName kZBufferNames[] = {{"true", kZbTrue}, {"false", kZbFalse}, {"usew", kZbUseW}};
constexpr PValueName kFillNames[] = {
    {"point", kFillPoint}, {"wireframe", kFillWireframe}, {"solid", kFillSolid}};
constexpr PValueName kShadeNames[] = {
    {"flat", kShadeFlat}, {"gouraud", kShadeGouraud}, {"phong", kShadePhong}};
constexpr PValueName kBlendNames[] = {
    {"zero", kBlendZero},
    {"one", kBlendOne},
    {"srccolor", kBlendSrcColor},
    {"invsrccolor", kBlendInvSrcColor},
    {"srcalpha", kBlendSrcAlpha},
    {"invsrcalpha", kBlendInvSrcAlpha},
    {"destalpha", kBlendDestAlpha},
    {"invdestalpha", kBlendInvDestAlpha},
    {"destcolor", kBlendDestColor},
    {"invdestcolor", kBlendInvDestColor},
    {"srcalphasat", kBlendSrcAlphaSat},
    {"bothsrcalpha", kBlendBothSrcAlpha},
    {"bothinvsrcalpha", kBlendBothInvSrcAlpha},
    {"blendfactor", kBlendBlendFactor},
    {"invblendfactor", kBlendInvBlendFactor},
};
constexpr PValueName kBlendOpNames[] = {{"add", kBlendOpAdd},
                                        {"subtract", kBlendOpSubtract},
                                        {"revsubtract", kBlendOpRevSubtract},
                                        {"min", kBlendOpMin},
                                        {"max", kBlendOpMax}};
constexpr PValueName kCmpNames[] = {{"never", kCmpNever},
                                    {"less", kCmpLess},
                                    {"equal", kCmpEqual},
                                    {"lessequal", kCmpLessEqual},
                                    {"greater", kCmpGreater},
                                    {"notequal", kCmpNotEqual},
                                    {"greaterequal", kCmpGreaterEqual},
                                    {"always", kCmpAlways}};
constexpr PValueName kCullNames[] = {{"none", kCullNone}, {"cw", kCullCW}, {"ccw", kCullCCW}};
constexpr PValueName kFogNames[] = {
    {"none", kFogNone}, {"exp", kFogExp}, {"exp2", kFogExp2}, {"linear", kFogLinear}};
constexpr PValueName kStencilOpNames[] = {{"keep", kStencilOpKeep},       {"zero", kStencilOpZero},
                                          {"replace", kStencilOpReplace}, {"incrsat", kStencilOpIncrSat},
                                          {"decrsat", kStencilOpDecrSat}, {"invert", kStencilOpInvert},
                                          {"incr", kStencilOpIncr},       {"decr", kStencilOpDecr}};
constexpr PValueName kMcsNames[] = {
    {"material", kMcsMaterial}, {"color1", kMcsColor1}, {"color2", kMcsColor2}};
constexpr PValueName kColorWriteNames[] = {{"red", kColorWriteRed},
                                           {"green", kColorWriteGreen},
                                           {"blue", kColorWriteBlue},
                                           {"alpha", kColorWriteAlpha}};
constexpr PValueName kTextureOpNames[] = {
    {"disable", kTopDisable},
    {"selectarg1", kTopSelectArg1},
    {"selectarg2", kTopSelectArg2},
    {"modulate", kTopModulate},
    {"modulate2x", kTopModulate2x},
    {"modulate4x", kTopModulate4x},
    {"add", kTopAdd},
    {"addsigned", kTopAddSigned},
    {"addsigned2x", kTopAddSigned2x},
    {"subtract", kTopSubtract},
    {"addsmooth", kTopAddSmooth},
    {"blenddiffusealpha", kTopBlendDiffuseAlpha},
    {"blendtexturealpha", kTopBlendTextureAlpha},
    {"blendfactoralpha", kTopBlendFactorAlpha},
    {"blendtexturealphapm", kTopBlendTextureAlphaPM},
    {"blendcurrentalpha", kTopBlendCurrentAlpha},
    {"premodulate", kTopPremodulate},
    {"modulatealpha_addcolor", kTopModulateAlphaAddColor},
    {"modulatecolor_addalpha", kTopModulateColorAddAlpha},
    {"modulateinvalpha_addcolor", kTopModulateInvAlphaAddColor},
    {"modulateinvcolor_addalpha", kTopModulateInvColorAddAlpha},
    {"bumpenvmap", kTopBumpEnvMap},
    {"bumpenvmapluminance", kTopBumpEnvMapLuminance},
    {"dotproduct3", kTopDotProduct3},
    {"multiplyadd", kTopMultiplyAdd},
    {"lerp", kTopLerp},
};
// Selectors and modifier flags share this one table. Because the argument states are Flags, they
// combine with '|': "Texture | Complement" gives 2 | 0x10 = 0x12.
constexpr PValueName kTextureArgNames[] = {
    {"diffuse", kTaDiffuse},   {"current", kTaCurrent},       {"texture", kTaTexture},
    {"tfactor", kTaTFactor},   {"specular", kTaSpecular},     {"temp", kTaTemp},
    {"constant", kTaConstant}, {"complement", kTaComplement}, {"alphareplicate", kTaAlphaReplicate},
};
// TexCoordIndex is a Flags state, so a name here can be joined with a plain set number:
// "CameraSpaceNormal | 1" gives 0x10000 | 1 = 0x10001.
constexpr PValueName kTexCoordNames[] = {{"passthru", 0},
                                         {"cameraspacenormal", 0x10000},
                                         {"cameraspaceposition", 0x20000},
                                         {"cameraspacereflectionvector", 0x30000},
                                         {"spheremap", 0x40000}};
// Also joined with '|': "Count2 | Projected" gives 2 | 256 = 258.
constexpr PValueName kTransformFlagNames[] = {{"disable", 0}, {"count1", 1}, {"count2", 2},
                                              {"count3", 3},  {"count4", 4}, {"projected", 256}};
constexpr PValueName kFilterNames[] = {{"none", kTexfNone},
                                       {"point", kTexfPoint},
                                       {"linear", kTexfLinear},
                                       {"anisotropic", kTexfAnisotropic},
                                       {"pyramidalquad", kTexfPyramidalQuad},
                                       {"gaussianquad", kTexfGaussianQuad}};
constexpr PValueName kAddressNames[] = {{"wrap", kTaddressWrap},
                                        {"mirror", kTaddressMirror},
                                        {"clamp", kTaddressClamp},
                                        {"border", kTaddressBorder},
                                        {"mirroronce", kTaddressMirrorOnce}};

// With an empty prefix, only the bare words (and numbers) are accepted for boolean states.
constexpr PValueTable kBool = {"", kBoolNames, "TRUE or FALSE"};
constexpr PValueTable kZBuffer = {"D3DZB_", kZBufferNames, "TRUE, FALSE or USEW"};
constexpr PValueTable kFill = {"D3DFILL_", kFillNames, "a fill mode (Point, Wireframe, Solid)"};
constexpr PValueTable kShade = {"D3DSHADE_", kShadeNames, "a shade mode (Flat, Gouraud, Phong)"};
constexpr PValueTable kBlend = {"D3DBLEND_", kBlendNames,
                                "a blend factor (Zero, One, SrcAlpha, InvSrcAlpha ...)"};
constexpr PValueTable kBlendOpTable = {"D3DBLENDOP_", kBlendOpNames, "a blend operation (Add, Subtract ...)"};
constexpr PValueTable kCmp = {"D3DCMP_", kCmpNames, "a comparison (Never, Less, Equal, LessEqual ...)"};
constexpr PValueTable kCull = {"D3DCULL_", kCullNames, "a cull mode (None, CW, CCW)"};
constexpr PValueTable kFog = {"D3DFOG_", kFogNames, "a fog mode (None, Exp, Exp2, Linear)"};
constexpr PValueTable kStencilOp = {"D3DSTENCILOP_", kStencilOpNames, "a stencil operation (Keep, Zero ...)"};
constexpr PValueTable kMcs = {"D3DMCS_", kMcsNames, "a colour source (Material, Color1, Color2)"};
constexpr PValueTable kColorWrite = {"D3DCOLORWRITEENABLE_", kColorWriteNames,
                                     "channels (Red | Green | Blue | Alpha)"};
constexpr PValueTable kTextureOp = {"D3DTOP_", kTextureOpNames,
                                    "a texture operation (Modulate, SelectArg1 ...)"};
constexpr PValueTable kTextureArg = {"D3DTA_", kTextureArgNames,
                                     "an argument (Texture, Diffuse, Current ...)"};
constexpr PValueTable kTexCoord = {"D3DTSS_TCI_", kTexCoordNames, "a coordinate set number"};
constexpr PValueTable kTransformFlags = {"D3DTTFF_", kTransformFlagNames,
                                         "Disable, Count1 ... Count4, Projected"};
constexpr PValueTable kFilter = {"D3DTEXF_", kFilterNames, "a filter (None, Point, Linear ...)"};
constexpr PValueTable kAddress = {"D3DTADDRESS_", kAddressNames, "an address mode (Wrap, Mirror, Clamp ...)"};
// How deeply { } and type( ) lists may nest in a value.
constexpr int kMaxListDepth = 8;

// Has no names, so states using it accept only numbers, parameter references, or TRUE/FALSE
// through ParseTerm's fallback.
constexpr PValueTable kNumber = {"", {}, "a number"};

// ---------------------------------------------------------------------------------------------------------
// The states an effect may set.

enum class PValueType : uint8_t
{
    Enum,       // one name of the table, or a number
    Flags,      // names or numbers joined by '|'
    Float,      // a number kept as float bits
    Color,      // 0xAARRGGBB, or a vector of 3 or 4 numbers from 0 to 1
    TextureRef, // <tex>, (tex) or NULL
    SamplerRef, // <sampler>, (sampler)
    Vector,     // material colour: a vector of 3 or 4 numbers
    Shader,     // only NULL
};

// Describes one assignable state. kind and state are copied into each assignment; table supplies
// the value names for Enum and Flags terms. Entries whose target is chosen by an index or a
// parameter (Texture, Sampler, LightEnable, the shaders) carry state 0.
struct PStateInfo
{
    const char* name;
    PEffectStateKind kind;
    uint32_t state;
    PValueType type;
    const PValueTable* table;
};

using K = PEffectStateKind;
using V = PValueType;

// Searched by FindState, linearly and ignoring case. Shader entries are parsed but never stored,
// because ParseAssignment drops V::Shader assignments.
constexpr PStateInfo kStates[] = {
    // Render states.
    {"ZEnable", K::RenderState, kRsZEnable, V::Enum, &kZBuffer},
    {"FillMode", K::RenderState, kRsFillMode, V::Enum, &kFill},
    {"ShadeMode", K::RenderState, kRsShadeMode, V::Enum, &kShade},
    {"ZWriteEnable", K::RenderState, kRsZWriteEnable, V::Enum, &kBool},
    {"AlphaTestEnable", K::RenderState, kRsAlphaTestEnable, V::Enum, &kBool},
    {"LastPixel", K::RenderState, kRsLastPixel, V::Enum, &kBool},
    {"SrcBlend", K::RenderState, kRsSrcBlend, V::Enum, &kBlend},
    {"DestBlend", K::RenderState, kRsDestBlend, V::Enum, &kBlend},
    {"CullMode", K::RenderState, kRsCullMode, V::Enum, &kCull},
    {"ZFunc", K::RenderState, kRsZFunc, V::Enum, &kCmp},
    {"AlphaRef", K::RenderState, kRsAlphaRef, V::Enum, &kNumber},
    {"AlphaFunc", K::RenderState, kRsAlphaFunc, V::Enum, &kCmp},
    {"DitherEnable", K::RenderState, kRsDitherEnable, V::Enum, &kBool},
    {"AlphaBlendEnable", K::RenderState, kRsAlphaBlendEnable, V::Enum, &kBool},
    {"FogEnable", K::RenderState, kRsFogEnable, V::Enum, &kBool},
    {"SpecularEnable", K::RenderState, kRsSpecularEnable, V::Enum, &kBool},
    {"FogColor", K::RenderState, kRsFogColor, V::Color, &kNumber},
    {"FogTableMode", K::RenderState, kRsFogTableMode, V::Enum, &kFog},
    {"FogStart", K::RenderState, kRsFogStart, V::Float, &kNumber},
    {"FogEnd", K::RenderState, kRsFogEnd, V::Float, &kNumber},
    {"FogDensity", K::RenderState, kRsFogDensity, V::Float, &kNumber},
    {"RangeFogEnable", K::RenderState, kRsRangeFogEnable, V::Enum, &kBool},
    {"StencilEnable", K::RenderState, kRsStencilEnable, V::Enum, &kBool},
    {"StencilFail", K::RenderState, kRsStencilFail, V::Enum, &kStencilOp},
    {"StencilZFail", K::RenderState, kRsStencilZFail, V::Enum, &kStencilOp},
    {"StencilPass", K::RenderState, kRsStencilPass, V::Enum, &kStencilOp},
    {"StencilFunc", K::RenderState, kRsStencilFunc, V::Enum, &kCmp},
    {"StencilRef", K::RenderState, kRsStencilRef, V::Enum, &kNumber},
    {"StencilMask", K::RenderState, kRsStencilMask, V::Enum, &kNumber},
    {"StencilWriteMask", K::RenderState, kRsStencilWriteMask, V::Enum, &kNumber},
    {"TextureFactor", K::RenderState, kRsTextureFactor, V::Color, &kNumber},
    {"Wrap0", K::RenderState, 128, V::Flags, &kNumber},
    {"Wrap1", K::RenderState, 129, V::Flags, &kNumber},
    {"Wrap2", K::RenderState, 130, V::Flags, &kNumber},
    {"Wrap3", K::RenderState, 131, V::Flags, &kNumber},
    {"Wrap4", K::RenderState, 132, V::Flags, &kNumber},
    {"Wrap5", K::RenderState, 133, V::Flags, &kNumber},
    {"Wrap6", K::RenderState, 134, V::Flags, &kNumber},
    {"Wrap7", K::RenderState, 135, V::Flags, &kNumber},
    {"Clipping", K::RenderState, kRsClipping, V::Enum, &kBool},
    {"Lighting", K::RenderState, kRsLighting, V::Enum, &kBool},
    {"Ambient", K::RenderState, kRsAmbient, V::Color, &kNumber},
    {"FogVertexMode", K::RenderState, kRsFogVertexMode, V::Enum, &kFog},
    {"ColorVertex", K::RenderState, kRsColorVertex, V::Enum, &kBool},
    {"LocalViewer", K::RenderState, kRsLocalViewer, V::Enum, &kBool},
    {"NormalizeNormals", K::RenderState, kRsNormalizeNormals, V::Enum, &kBool},
    {"DiffuseMaterialSource", K::RenderState, kRsDiffuseMaterialSource, V::Enum, &kMcs},
    {"SpecularMaterialSource", K::RenderState, kRsSpecularMaterialSource, V::Enum, &kMcs},
    {"AmbientMaterialSource", K::RenderState, kRsAmbientMaterialSource, V::Enum, &kMcs},
    {"EmissiveMaterialSource", K::RenderState, kRsEmissiveMaterialSource, V::Enum, &kMcs},
    {"VertexBlend", K::RenderState, kRsVertexBlend, V::Enum, &kNumber},
    {"ClipPlaneEnable", K::RenderState, kRsClipPlaneEnable, V::Flags, &kNumber},
    {"PointSize", K::RenderState, kRsPointSize, V::Float, &kNumber},
    {"PointSize_Min", K::RenderState, kRsPointSizeMin, V::Float, &kNumber},
    {"PointSpriteEnable", K::RenderState, kRsPointSpriteEnable, V::Enum, &kBool},
    {"PointScaleEnable", K::RenderState, kRsPointScaleEnable, V::Enum, &kBool},
    {"PointScale_A", K::RenderState, kRsPointScaleA, V::Float, &kNumber},
    {"PointScale_B", K::RenderState, kRsPointScaleB, V::Float, &kNumber},
    {"PointScale_C", K::RenderState, kRsPointScaleC, V::Float, &kNumber},
    {"MultiSampleAntialias", K::RenderState, kRsMultiSampleAntialias, V::Enum, &kBool},
    {"MultiSampleMask", K::RenderState, kRsMultiSampleMask, V::Enum, &kNumber},
    {"PointSize_Max", K::RenderState, kRsPointSizeMax, V::Float, &kNumber},
    {"IndexedVertexBlendEnable", K::RenderState, kRsIndexedVertexBlendEnable, V::Enum, &kBool},
    {"ColorWriteEnable", K::RenderState, kRsColorWriteEnable, V::Flags, &kColorWrite},
    {"TweenFactor", K::RenderState, kRsTweenFactor, V::Float, &kNumber},
    {"BlendOp", K::RenderState, kRsBlendOp, V::Enum, &kBlendOpTable},
    {"ScissorTestEnable", K::RenderState, kRsScissorTestEnable, V::Enum, &kBool},
    {"SlopeScaleDepthBias", K::RenderState, kRsSlopeScaleDepthBias, V::Float, &kNumber},
    {"AntialiasedLineEnable", K::RenderState, kRsAntialiasedLineEnable, V::Enum, &kBool},
    {"TwoSidedStencilMode", K::RenderState, 185, V::Enum, &kBool},
    {"CCW_StencilFail", K::RenderState, 186, V::Enum, &kStencilOp},
    {"CCW_StencilZFail", K::RenderState, 187, V::Enum, &kStencilOp},
    {"CCW_StencilPass", K::RenderState, 188, V::Enum, &kStencilOp},
    {"CCW_StencilFunc", K::RenderState, 189, V::Enum, &kCmp},
    {"ColorWriteEnable1", K::RenderState, 190, V::Flags, &kColorWrite},
    {"ColorWriteEnable2", K::RenderState, 191, V::Flags, &kColorWrite},
    {"ColorWriteEnable3", K::RenderState, 192, V::Flags, &kColorWrite},
    {"BlendFactor", K::RenderState, kRsBlendFactor, V::Color, &kNumber},
    {"SRGBWriteEnable", K::RenderState, kRsSrgbWriteEnable, V::Enum, &kBool},
    {"DepthBias", K::RenderState, kRsDepthBias, V::Float, &kNumber},
    {"SeparateAlphaBlendEnable", K::RenderState, kRsSeparateAlphaBlendEnable, V::Enum, &kBool},
    {"SrcBlendAlpha", K::RenderState, kRsSrcBlendAlpha, V::Enum, &kBlend},
    {"DestBlendAlpha", K::RenderState, kRsDestBlendAlpha, V::Enum, &kBlend},
    {"BlendOpAlpha", K::RenderState, kRsBlendOpAlpha, V::Enum, &kBlendOpTable},
    // Texture-stage states, indexed by stage.
    {"ColorOp", K::TextureStage, kTssColorOp, V::Enum, &kTextureOp},
    {"ColorArg0", K::TextureStage, kTssColorArg0, V::Flags, &kTextureArg},
    {"ColorArg1", K::TextureStage, kTssColorArg1, V::Flags, &kTextureArg},
    {"ColorArg2", K::TextureStage, kTssColorArg2, V::Flags, &kTextureArg},
    {"AlphaOp", K::TextureStage, kTssAlphaOp, V::Enum, &kTextureOp},
    {"AlphaArg0", K::TextureStage, kTssAlphaArg0, V::Flags, &kTextureArg},
    {"AlphaArg1", K::TextureStage, kTssAlphaArg1, V::Flags, &kTextureArg},
    {"AlphaArg2", K::TextureStage, kTssAlphaArg2, V::Flags, &kTextureArg},
    {"ResultArg", K::TextureStage, kTssResultArg, V::Flags, &kTextureArg},
    {"BumpEnvMat00", K::TextureStage, kTssBumpEnvMat00, V::Float, &kNumber},
    {"BumpEnvMat01", K::TextureStage, kTssBumpEnvMat01, V::Float, &kNumber},
    {"BumpEnvMat10", K::TextureStage, kTssBumpEnvMat10, V::Float, &kNumber},
    {"BumpEnvMat11", K::TextureStage, kTssBumpEnvMat11, V::Float, &kNumber},
    {"BumpEnvLScale", K::TextureStage, kTssBumpEnvLScale, V::Float, &kNumber},
    {"BumpEnvLOffset", K::TextureStage, kTssBumpEnvLOffset, V::Float, &kNumber},
    {"TexCoordIndex", K::TextureStage, kTssTexCoordIndex, V::Flags, &kTexCoord},
    {"TextureTransformFlags", K::TextureStage, kTssTextureTransformFlags, V::Flags, &kTransformFlags},
    {"Constant", K::TextureStage, kTssConstant, V::Color, &kNumber},
    // Sampler states, indexed by sampler.
    {"AddressU", K::Sampler, kSampAddressU, V::Enum, &kAddress},
    {"AddressV", K::Sampler, kSampAddressV, V::Enum, &kAddress},
    {"AddressW", K::Sampler, kSampAddressW, V::Enum, &kAddress},
    {"BorderColor", K::Sampler, kSampBorderColor, V::Color, &kNumber},
    {"MagFilter", K::Sampler, kSampMagFilter, V::Enum, &kFilter},
    {"MinFilter", K::Sampler, kSampMinFilter, V::Enum, &kFilter},
    {"MipFilter", K::Sampler, kSampMipFilter, V::Enum, &kFilter},
    {"MipMapLodBias", K::Sampler, kSampMipMapLodBias, V::Float, &kNumber},
    {"MaxMipLevel", K::Sampler, kSampMaxMipLevel, V::Enum, &kNumber},
    {"MaxAnisotropy", K::Sampler, kSampMaxAnisotropy, V::Enum, &kNumber},
    {"SRGBTexture", K::Sampler, kSampSrgbTexture, V::Enum, &kBool},
    {"ElementIndex", K::Sampler, kSampElementIndex, V::Enum, &kNumber},
    // Textures and samplers by parameter, lights, material, shaders.
    {"Texture", K::Texture, 0, V::TextureRef, &kNumber},
    {"Sampler", K::SamplerObject, 0, V::SamplerRef, &kNumber},
    {"LightEnable", K::LightEnable, 0, V::Enum, &kBool},
    {"MaterialDiffuse", K::Material, kMaterialDiffuse, V::Vector, &kNumber},
    {"MaterialAmbient", K::Material, kMaterialAmbient, V::Vector, &kNumber},
    {"MaterialSpecular", K::Material, kMaterialSpecular, V::Vector, &kNumber},
    {"MaterialEmissive", K::Material, kMaterialEmissive, V::Vector, &kNumber},
    {"MaterialPower", K::Material, kMaterialPower, V::Float, &kNumber},
    {"VertexShader", K::RenderState, 0, V::Shader, &kNumber},
    {"PixelShader", K::RenderState, 0, V::Shader, &kNumber},
};

// States of the effect language that this pipeline does not take: named so the error can say so.
constexpr const char* kUnsupportedStates[] = {
    "WorldTransform",
    "ViewTransform",
    "ProjectionTransform",
    "TextureTransform",
    "LightType",
    "LightDiffuse",
    "LightSpecular",
    "LightAmbient",
    "LightPosition",
    "LightDirection",
    "LightRange",
    "LightFalloff",
    "LightAttenuation0",
    "LightAttenuation1",
    "LightAttenuation2",
    "LightTheta",
    "LightPhi",
    "ClipPlane",
    "VertexShaderConstant",
    "VertexShaderConstantF",
    "VertexShaderConstantB",
    "VertexShaderConstantI",
    "PixelShaderConstant",
    "PixelShaderConstantF",
    "PixelShaderConstantB",
    "PixelShaderConstantI",
    "FVF",
    "Wrap8",
    "Wrap9",
    "Wrap10",
    "Wrap11",
    "Wrap12",
    "Wrap13",
    "Wrap14",
    "Wrap15",
    "DMapOffset",
};

// Returns nullptr for names not listed. ParseAssignment then checks kUnsupportedStates to choose
// the error message.
const PStateInfo* FindState(std::string_view name)
{
    for (const PStateInfo& s : kStates)
        if (AsciiEqualsIgnoreCase(s.name, name))
            return &s;
    return nullptr;
}

// These are the kinds that accept "[n]". Render states and material states take no index.
bool IsIndexed(PEffectStateKind kind)
{
    return kind == K::TextureStage || kind == K::Sampler || kind == K::Texture || kind == K::SamplerObject ||
           kind == K::LightEnable;
}

// ---------------------------------------------------------------------------------------------------------
// Tokens.

enum class PTokenKind : uint8_t
{
    // Returned at the end of the input. Peek repeats it for any look-ahead past that point.
    End,
    Identifier,
    Number,
    String,
    Punct,
    // The message is in text and the line in line. The parser stops at the first one it meets.
    Error,
};

// text holds an identifier's or punctuation's spelling, a number's spelling with its suffix, a
// string's contents without quotes, or an error message. number and integer are set only for
// Number tokens. line is the line the token starts on.
struct PToken
{
    PTokenKind kind = PTokenKind::End;
    std::string text;
    double number = 0;
    bool integer = false;
    int32_t line = 1;

    // True only for the single punctuation character c. Identifiers and strings never match.
    bool Is(char c) const { return kind == PTokenKind::Punct && text.size() == 1 && text[0] == c; }
    // The comparison ignores case, so "TRUE", "True" and "true" all match IsWord("true").
    bool IsWord(std::string_view word) const
    {
        return kind == PTokenKind::Identifier && AsciiEqualsIgnoreCase(text, word);
    }
};

// Produces one token per Next call and keeps the position and the line count between calls. It
// holds only a view of the source, so the text must outlive the lexer.
class CPLexer
{
public:
    explicit CPLexer(std::string_view source) : m_source(source) {}

    PToken Next()
    {
        // Whitespace and comments are skipped first so that t.line is the line of the token
        // itself.
        SkipSpaceAndComments();
        PToken t;
        t.line = m_line;
        // m_error is set only by an unclosed block comment. From then on every call returns that
        // error with the line the comment opened on.
        if (!m_error.empty())
        {
            t.kind = PTokenKind::Error;
            t.text = m_error;
            t.line = m_errorLine;
            return t;
        }
        if (m_pos >= m_source.size())
            return t;
        const char c = m_source[m_pos];
        if (IsIdentStart(c))
        {
            const size_t start = m_pos;
            while (m_pos < m_source.size() && IsIdentChar(m_source[m_pos]))
                ++m_pos;
            t.kind = PTokenKind::Identifier;
            t.text = std::string(m_source.substr(start, m_pos - start));
            return t;
        }
        // A number starts with a digit, or with '.' followed by a digit, so ".5" is a number. A
        // lone '.' falls through to the unexpected-character error.
        if (IsDigit(c) || (c == '.' && m_pos + 1 < m_source.size() && IsDigit(m_source[m_pos + 1])))
            return LexNumber(t);
        if (c == '"')
            return LexString(t);
        if (c == '#')
            return MakeError(t, "preprocessor directives (#...) are not supported");
        // Each of these is a one-character token. '-' and '+' are separate tokens, so the parser
        // applies signs itself.
        if (std::string_view("{}()[]<>;,=|-+:").find(c) != std::string_view::npos)
        {
            ++m_pos;
            t.kind = PTokenKind::Punct;
            t.text = std::string(1, c);
            return t;
        }
        // Printable ASCII is shown as the character itself; any other byte is shown in hex, e.g.
        // "unexpected byte 0xC3".
        char text[48];
        if (c >= 32 && c < 127)
            std::snprintf(text, sizeof text, "unexpected character '%c'", c);
        else
            std::snprintf(text, sizeof text, "unexpected byte 0x%02X", unsigned(uint8_t(c)));
        return MakeError(t, text);
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

    PToken MakeError(PToken& t, const std::string& message)
    {
        t.kind = PTokenKind::Error;
        t.text = message;
        return t;
    }

    // Counts newlines in whitespace and inside block comments, so token lines stay right after
    // multi-line comments.
    void SkipSpaceAndComments()
    {
        while (m_pos < m_source.size() && m_error.empty())
        {
            const char c = m_source[m_pos];
            if (c == '\n')
            {
                ++m_line;
                ++m_pos;
            }
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
                ++m_pos;
            else if (c == '/' && m_pos + 1 < m_source.size() && m_source[m_pos + 1] == '/')
            {
                while (m_pos < m_source.size() && m_source[m_pos] != '\n')
                    ++m_pos;
            }
            else if (c == '/' && m_pos + 1 < m_source.size() && m_source[m_pos + 1] == '*')
            {
                // The start line is kept so that the unclosed-comment error points at where the
                // comment opened, not at the end of the file.
                const int32_t startLine = m_line;
                m_pos += 2;
                while (m_pos < m_source.size() &&
                       !(m_source[m_pos] == '*' && m_pos + 1 < m_source.size() && m_source[m_pos + 1] == '/'))
                {
                    if (m_source[m_pos] == '\n')
                        ++m_line;
                    ++m_pos;
                }
                if (m_pos >= m_source.size())
                {
                    m_error = "the comment opened here is never closed";
                    m_errorLine = startLine;
                    return;
                }
                m_pos += 2;
            }
            else
                return;
        }
    }

    PToken LexNumber(PToken& t)
    {
        const size_t start = m_pos;
        t.kind = PTokenKind::Number;
        // Hex path: "0x1F" gives 31. The 64-bit accumulator lets values wider than 32 bits be
        // detected and refused instead of wrapping.
        if (m_source[m_pos] == '0' && m_pos + 1 < m_source.size() &&
            (m_source[m_pos + 1] == 'x' || m_source[m_pos + 1] == 'X'))
        {
            m_pos += 2;
            const size_t digits = m_pos;
            while (m_pos < m_source.size() && std::isxdigit(static_cast<unsigned char>(m_source[m_pos])))
                ++m_pos;
            uint64_t value = 0;
            const auto r = std::from_chars(m_source.data() + digits, m_source.data() + m_pos, value, 16);
            // Fails for "0x" with no digits and for values above 0xFFFFFFFF, such as
            // "0x100000000".
            if (m_pos == digits || r.ec != std::errc() || value > 0xFFFFFFFFu)
                return MakeError(t, "bad hexadecimal number '" +
                                        std::string(m_source.substr(start, m_pos - start)) + "'");
            // At most one suffix letter is skipped. Hex numbers always stay integers.
            SkipSuffix("uUlL");
            t.number = double(value);
            t.integer = true;
        }
        else
        {
            // The number stays integer only without a fraction, a taken exponent or an f/h suffix:
            // "3" is integer, while "3.0", "3e2" and "3f" are not.
            while (m_pos < m_source.size() && IsDigit(m_source[m_pos]))
                ++m_pos;
            t.integer = true;
            if (m_pos < m_source.size() && m_source[m_pos] == '.')
            {
                t.integer = false;
                ++m_pos;
                while (m_pos < m_source.size() && IsDigit(m_source[m_pos]))
                    ++m_pos;
            }
            // The exponent is consumed only when digits follow it: "2e3" reads as 2000 (not
            // integer). In "1e", the 'e' is left behind and trips the trailing check below, giving
            // "bad number '1e...'".
            if (m_pos < m_source.size() && (m_source[m_pos] == 'e' || m_source[m_pos] == 'E'))
            {
                size_t p = m_pos + 1;
                if (p < m_source.size() && (m_source[p] == '+' || m_source[p] == '-'))
                    ++p;
                if (p < m_source.size() && IsDigit(m_source[p]))
                {
                    t.integer = false;
                    m_pos = p;
                    while (m_pos < m_source.size() && IsDigit(m_source[m_pos]))
                        ++m_pos;
                }
            }
            // The whole spelling is parsed as a double. Values out of double range and non-finite
            // results are refused.
            const auto r = std::from_chars(m_source.data() + start, m_source.data() + m_pos, t.number);
            if (r.ec != std::errc() || !std::isfinite(t.number))
                return MakeError(t,
                                 "bad number '" + std::string(m_source.substr(start, m_pos - start)) + "'");
            // Only one suffix letter is taken. An f or h marks the number as non-integer, while
            // "2u" stays integer.
            const size_t beforeSuffix = m_pos;
            SkipSuffix("fFhHuUlL");
            if (m_pos != beforeSuffix && (m_source[beforeSuffix] == 'f' || m_source[beforeSuffix] == 'F' ||
                                          m_source[beforeSuffix] == 'h' || m_source[beforeSuffix] == 'H'))
                t.integer = false;
        }
        // A letter or digit right after the number means a malformed literal: "12ab" fails as "bad
        // number '12a...'".
        if (m_pos < m_source.size() && IsIdentChar(m_source[m_pos]))
            return MakeError(t, "bad number '" + std::string(m_source.substr(start, m_pos - start + 1)) +
                                    "...'");
        // The spelling, suffix included, is kept for messages.
        t.text = std::string(m_source.substr(start, m_pos - start));
        return t;
    }

    void SkipSuffix(std::string_view letters)
    {
        if (m_pos < m_source.size() && letters.find(m_source[m_pos]) != std::string_view::npos)
            ++m_pos;
    }

    PToken LexString(PToken& t)
    {
        const int32_t startLine = m_line;
        ++m_pos;
        std::string text;
        // A string ends on its line: the newline is left for the line count, and a string without its
        // closing quote there is never closed.
        while (m_pos < m_source.size() && m_source[m_pos] != '"' && m_source[m_pos] != '\n')
        {
            char c = m_source[m_pos++];
            if (c == '\\' && m_pos < m_source.size() && m_source[m_pos] != '\n')
            {
                c = m_source[m_pos++];
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            text += c;
        }
        if (m_pos >= m_source.size() || m_source[m_pos] != '"')
        {
            // The error is reported on the line where the string opened.
            t.line = startLine;
            return MakeError(t, "the string opened here is never closed");
        }
        ++m_pos;
        t.kind = PTokenKind::String;
        t.text = std::move(text);
        return t;
    }

    std::string_view m_source;
    size_t m_pos = 0;
    int32_t m_line = 1;
    std::string m_error;
    int32_t m_errorLine = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The parser.

std::string Quote(const PToken& t)
{
    // Describes a token for messages. End and String are named by kind, since their text is empty
    // or arbitrary; other tokens show their spelling in quotes.
    switch (t.kind)
    {
    case PTokenKind::End:
        return "the end of the file";
    case PTokenKind::String:
        return "a string";
    default:
        return "'" + t.text + "'";
    }
}

// HLSL's scalar, vector and matrix types: "float", "float3", "float4x4", "int2", "bool", "half", "matrix"...
bool IsNumericType(std::string_view name, PEffectParameterType& type)
{
    // The base words are matched case-sensitively, unlike texture and sampler type names.
    static constexpr std::pair<const char*, PEffectParameterType> kBases[] = {
        {"float", PEffectParameterType::Float},  {"half", PEffectParameterType::Float},
        {"double", PEffectParameterType::Float}, {"int", PEffectParameterType::Int},
        {"uint", PEffectParameterType::Int},     {"dword", PEffectParameterType::Int},
        {"bool", PEffectParameterType::Bool},
    };
    if (name == "matrix" || name == "vector")
    {
        type = PEffectParameterType::Float;
        return true;
    }
    for (const auto& [base, baseType] : kBases)
    {
        const std::string_view b(base);
        if (name.substr(0, b.size()) != b)
            continue;
        const std::string_view rest = name.substr(b.size());
        // After the base, the suffix may be empty, one digit from 1 to 4, or NxM with both from 1
        // to 4. So "float4x4" gives Float and "int3" gives Int, while "float5" and "float4x" are
        // rejected.
        const bool ok = rest.empty() || (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') ||
                        (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' &&
                         rest[2] >= '1' && rest[2] <= '4');
        if (ok)
        {
            type = baseType;
            return true;
        }
    }
    return false;
}

bool IsTextureType(std::string_view name)
{
    // Texture and sampler type names are compared ignoring case, whereas modifiers and shader
    // words must match exactly.
    for (const char* t : {"texture", "texture1D", "texture2D", "texture3D", "textureCUBE"})
        if (AsciiEqualsIgnoreCase(name, t))
            return true;
    return false;
}

bool IsSamplerType(std::string_view name)
{
    for (const char* t : {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"})
        if (AsciiEqualsIgnoreCase(name, t))
            return true;
    return false;
}

bool IsModifier(std::string_view name)
{
    for (const char* m : {"static", "const", "uniform", "extern", "shared", "volatile"})
        if (name == m)
            return true;
    return false;
}

bool IsShaderWord(std::string_view name)
{
    // Both spellings of the shader keywords are listed because the comparison is exact.
    for (const char* m : {"VertexShader", "PixelShader", "compile", "asm", "vertexshader", "pixelshader"})
        if (name == m)
            return true;
    return false;
}

uint32_t ColorFromFloats(const std::vector<float>& v)
{
    // Missing channels take the fallback. Each channel is clamped to 0..1 and scaled to 0..255
    // with rounding.
    auto channel = [&](size_t i, float fallback)
    {
        const float f = i < v.size() ? v[i] : fallback;
        return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
    };
    // Packs into 0xAARRGGBB with alpha defaulting to 1. For {1, 0.5, 0}, alpha 255, red 255, green
    // lround(127.5) = 128 and blue 0 give 0xFFFF8000.
    return channel(3, 1) << 24 | channel(0, 0) << 16 | channel(1, 0) << 8 | channel(2, 0);
}

// Meant for one Compile call: the lexer is consumed as it goes, and the effect is moved into the
// output on success.
class CPEffectCompiler
{
public:
    explicit CPEffectCompiler(std::string_view source) : m_lexer(source) {}

    // Top-level loop. It accepts stray ';', technique blocks and parameter declarations until End,
    // and stops at the first error.
    bool Compile(PCompiledEffect& out)
    {
        while (true)
        {
            const PToken& t = Peek();
            if (t.kind == PTokenKind::End)
                break;
            if (t.kind == PTokenKind::Error)
                return Fail(t.line, t.text);
            if (t.Is(';'))
            {
                Next();
                continue;
            }
            if (t.IsWord("technique"))
            {
                if (!ParseTechnique())
                    return false;
                continue;
            }
            if (!ParseDeclaration())
                return false;
        }
        // An effect needs at least one technique. The error is reported on the line of the End
        // token.
        if (m_effect.techniques.empty())
            return Fail(Peek().line, "the effect has no technique");
        out = std::move(m_effect);
        return true;
    }

    // Filled by Fail. It holds meaningful data only after Compile has returned false.
    PEffectError error;

private:
    // -- Tokens.
    const PToken& Peek(size_t ahead = 0)
    {
        // Reads tokens lazily into the queue. After End or Error, the last token is copied to fill
        // the look-ahead, so Peek(1) at the end sees End again instead of reading further.
        while (m_tokens.size() <= ahead)
        {
            m_tokens.push_back(m_lexer.Next());
            if (m_tokens.back().kind == PTokenKind::End || m_tokens.back().kind == PTokenKind::Error)
                while (m_tokens.size() <= ahead)
                    m_tokens.push_back(m_tokens.back());
        }
        return m_tokens[ahead];
    }

    PToken Next()
    {
        // Peek guarantees at least one queued token before the front is moved out.
        Peek();
        PToken t = std::move(m_tokens.front());
        m_tokens.pop_front();
        return t;
    }

    // Always returns false, so callers can write "return Fail(...)".
    bool Fail(int32_t line, const std::string& message)
    {
        error.line = line;
        error.message = message;
        return false;
    }

    // Fails on a lexer error token, with its message.
    bool FailAt(const PToken& t, const std::string& message)
    {
        // A lexer error token carries the real cause, so its own message replaces the parser's
        // "expected ... found" text.
        if (t.kind == PTokenKind::Error)
            return Fail(t.line, t.text);
        return Fail(t.line, message);
    }

    // The token is consumed even when it is wrong. A message reads like "expected '{' to open the
    // pass, found 'x'".
    bool Expect(char punct, const std::string& where)
    {
        const PToken t = Next();
        if (t.Is(punct))
            return true;
        return FailAt(t, std::string("expected '") + punct + "' " + where + ", found " + Quote(t));
    }

    // Skips an annotation block < ... > when one follows.
    bool SkipAnnotations()
    {
        // Annotation contents are discarded, up to the first '>' token.
        if (!Peek().Is('<'))
            return true;
        const PToken open = Next();
        while (true)
        {
            const PToken t = Next();
            if (t.Is('>'))
                return true;
            if (t.kind == PTokenKind::Error)
                return Fail(t.line, t.text);
            if (t.kind == PTokenKind::End)
                return Fail(open.line, "the annotation opened here is never closed with '>'");
        }
    }

    // When no '[' follows, present is false and index is left as it was. The index must be an
    // integer Number of at most 1e6; "[1.5]" is not an integer, and "[-1]" starts with the '-'
    // token.
    bool ParseIndex(uint32_t& index, bool& present)
    {
        present = false;
        if (!Peek().Is('['))
            return true;
        Next();
        const PToken n = Next();
        if (n.kind != PTokenKind::Number || !n.integer || n.number > 1e6)
            return FailAt(n, "expected an index number inside '[ ]', found " + Quote(n));
        index = uint32_t(n.number);
        present = true;
        return Expect(']', "after the index");
    }

    // -- Declarations.
    bool ParseDeclaration()
    {
        // Storage modifiers are skipped and have no effect on the parameter.
        PToken t = Next();
        while (t.kind == PTokenKind::Identifier && IsModifier(t.text))
            t = Next();
        if (t.kind != PTokenKind::Identifier)
            return FailAt(t, "expected a parameter declaration or a technique, found " + Quote(t));
        if (t.text == "struct" || t.text == "typedef")
            return Fail(t.line,
                        "'" + t.text + "' is HLSL code, which effects here can't have (fixed-function only)");
        if (IsShaderWord(t.text))
            return Fail(t.line, "shaders are not supported (fixed-function effects only): '" + t.text + "'");
        PEffectParameter param;
        param.typeName = t.text;
        param.line = t.line;
        if (IsTextureType(t.text))
            param.type = PEffectParameterType::Texture;
        else if (IsSamplerType(t.text))
            param.type = PEffectParameterType::Sampler;
        else if (t.text == "string")
            param.type = PEffectParameterType::String;
        else if (!IsNumericType(t.text, param.type))
        {
            // An unknown type followed by a name and '(' looks like a function, so it gets the
            // HLSL message instead of "unknown type".
            if (t.text == "void" || (Peek().kind == PTokenKind::Identifier && Peek(1).Is('(')))
                return Fail(t.line,
                            "functions are HLSL code, which effects here can't have (fixed-function only)");
            return Fail(t.line, "unknown type '" + t.text + "'");
        }

        // Each comma-separated name copies the common type: "float a = 1, b;" yields two Float
        // parameters.
        while (true)
        {
            const PToken name = Next();
            if (name.kind != PTokenKind::Identifier)
                return FailAt(name, "expected a name after '" + param.typeName + "', found " + Quote(name));
            if (Peek().Is('('))
                return Fail(
                    name.line,
                    "functions are HLSL code, which effects here can't have (fixed-function only): '" +
                        name.text + "'");
            PEffectParameter p = param;
            p.name = name.text;
            p.line = name.line;
            // Names are compared exactly against every earlier parameter, including those of the
            // same declaration.
            if (m_effect.FindParameter(p.name) >= 0)
                return Fail(name.line, "'" + p.name + "' is declared twice");
            uint32_t arraySize = 0;
            bool isArray = false;
            if (!ParseIndex(arraySize, isArray))
                return false;
            // A semantic is read and discarded.
            if (Peek().Is(':'))
            {
                Next();
                const PToken semantic = Next();
                if (semantic.kind != PTokenKind::Identifier)
                    return FailAt(semantic, "expected a semantic after ':', found " + Quote(semantic));
            }
            if (!SkipAnnotations())
                return false;
            if (Peek().Is('='))
            {
                Next();
                if (!ParseInitializer(p))
                    return false;
            }
            else if (p.type == PEffectParameterType::Sampler && Peek().IsWord("sampler_state"))
            {
                if (!ParseInitializer(p))
                    return false;
            }
            // The parameter is added before the separator is read, so the next name in the same
            // declaration is checked against it for duplicates.
            m_effect.parameters.push_back(std::move(p));
            const PToken end = Next();
            if (end.Is(';'))
                return true;
            if (!end.Is(','))
                return FailAt(end, "expected ';' after the declaration of '" + name.text + "', found " +
                                       Quote(end));
        }
    }

    bool ParseInitializer(PEffectParameter& p)
    {
        // The states inside sampler_state go through ParseAssignment with inSampler set, which
        // admits only Sampler and Texture states and no index.
        if (p.type == PEffectParameterType::Sampler)
        {
            const PToken keyword = Next();
            if (!keyword.IsWord("sampler_state"))
                return FailAt(keyword,
                              "a sampler is initialised with sampler_state { ... }, found " + Quote(keyword));
            if (!Expect('{', "after sampler_state"))
                return false;
            while (!Peek().Is('}'))
            {
                if (Peek().kind == PTokenKind::End)
                    return Fail(keyword.line, "the sampler_state block opened here is never closed with '}'");
                if (!ParseAssignment(p.samplerStates, true))
                    return false;
            }
            Next();
            return true;
        }
        if (p.type == PEffectParameterType::Texture)
        {
            const PToken t = Peek();
            // The error points at the token after '='.
            return FailAt(t, "a texture parameter takes no initial value; the engine sets its texture");
        }
        if (p.type == PEffectParameterType::String)
        {
            const PToken t = Next();
            if (t.kind != PTokenKind::String)
                return FailAt(t, "expected a string for '" + p.name + "', found " + Quote(t));
            p.text = t.text;
            return true;
        }
        // Numeric types take a number, TRUE/FALSE or a list, flattened into p.values.
        return ParseNumbers(p.values, true);
    }

    // A number, TRUE/FALSE, { list } or type( list ); lists may nest (matrices), `depth` deep so far.
    // Appends to `values`.
    bool ParseNumbers(std::vector<float>& values, bool allowList, int depth = 0)
    {
        PToken t = Next();
        PEffectParameterType ignored;
        // A list opens with '{' or with a numeric type name directly followed by '(', such as
        // "float3(".
        const bool opensList = allowList && (t.Is('{') || (t.kind == PTokenKind::Identifier &&
                                                           IsNumericType(t.text, ignored) && Peek().Is('(')));
        // A matrix needs two levels; a file nesting deeper is broken and would exhaust the stack.
        if (opensList && depth >= kMaxListDepth)
            return Fail(t.line,
                        "the lists nest too deeply (more than " + std::to_string(kMaxListDepth) + " levels)");
        // Braced list. Elements recurse one level deeper, and a trailing comma is allowed: "{1,
        // 2,}" gives two values.
        if (allowList && t.Is('{'))
        {
            while (true)
            {
                if (!ParseNumbers(values, true, depth + 1))
                    return false;
                const PToken sep = Next();
                if (sep.Is('}'))
                    return true;
                if (!sep.Is(','))
                    return FailAt(sep, "expected ',' or '}' in the list, found " + Quote(sep));
                if (Peek().Is('}'))
                {
                    Next();
                    return true;
                }
            }
        }
        // Constructor form: the '(' is consumed here and no trailing comma is allowed. Nesting
        // flattens, so "float2x2(float2(1, 2), float2(3, 4))" gives 1, 2, 3, 4.
        if (opensList)
        {
            Next();
            while (true)
            {
                if (!ParseNumbers(values, true, depth + 1))
                    return false;
                const PToken sep = Next();
                if (sep.Is(')'))
                    return true;
                if (!sep.Is(','))
                    return FailAt(sep, "expected ',' or ')' in '" + t.text + "( ... )', found " + Quote(sep));
            }
        }
        // TRUE and FALSE, in any case, become 1 and 0.
        if (t.IsWord("true") || t.IsWord("false"))
        {
            values.push_back(t.IsWord("true") ? 1.0f : 0.0f);
            return true;
        }
        bool negative = false;
        // A single sign token may precede the number, so "-0.5" gives -0.5. A second sign fails
        // because it is not a Number.
        if (t.Is('-') || t.Is('+'))
        {
            negative = t.Is('-');
            t = Next();
        }
        if (t.kind != PTokenKind::Number)
            return FailAt(t, "expected a number, found " + Quote(t));
        // The double is narrowed to float for storage.
        values.push_back(float(negative ? -t.number : t.number));
        return true;
    }

    // -- Techniques and passes.
    bool ParseTechnique()
    {
        // The technique name is optional.
        const PToken keyword = Next();
        PEffectTechnique technique;
        if (Peek().kind == PTokenKind::Identifier)
            technique.name = Next().text;
        // Only named techniques are checked for duplicates; any number of unnamed ones may appear.
        for (const PEffectTechnique& other : m_effect.techniques)
            if (!technique.name.empty() && other.name == technique.name)
                return Fail(keyword.line, "technique '" + technique.name + "' is defined twice");
        if (!SkipAnnotations() || !Expect('{', "to open the technique"))
            return false;
        while (true)
        {
            const PToken& t = Peek();
            if (t.Is('}'))
            {
                Next();
                break;
            }
            if (t.kind == PTokenKind::End)
                return Fail(keyword.line, "the technique opened here is never closed with '}'");
            if (t.Is(';'))
            {
                Next();
                continue;
            }
            if (!t.IsWord("pass"))
                return FailAt(t, "expected 'pass' or '}' in the technique, found " + Quote(t));
            if (!ParsePass(technique))
                return false;
        }
        // Techniques are kept in file order. One is added only once its closing '}' has been read.
        m_effect.techniques.push_back(std::move(technique));
        return true;
    }

    // The pass name is optional and is not checked for duplicates. Assignments are kept in the
    // order written.
    bool ParsePass(PEffectTechnique& technique)
    {
        const PToken keyword = Next();
        PEffectPass pass;
        if (Peek().kind == PTokenKind::Identifier)
            pass.name = Next().text;
        if (!SkipAnnotations() || !Expect('{', "to open the pass"))
            return false;
        while (true)
        {
            const PToken& t = Peek();
            if (t.Is('}'))
            {
                Next();
                break;
            }
            if (t.kind == PTokenKind::End)
                return Fail(keyword.line, "the pass opened here is never closed with '}'");
            if (t.Is(';'))
            {
                Next();
                continue;
            }
            if (!ParseAssignment(pass.assignments, false))
                return false;
        }
        technique.passes.push_back(std::move(pass));
        return true;
    }

    // -- State assignments: "Name[index] = value;".
    bool ParseAssignment(std::vector<PEffectAssignment>& out, bool inSampler)
    {
        const PToken name = Next();
        if (name.kind != PTokenKind::Identifier)
            return FailAt(name, "expected a state name, found " + Quote(name));
        // Unknown names are looked up in kUnsupportedStates first, so known but unsupported states
        // get a clearer error than unknown ones.
        const PStateInfo* info = FindState(name.text);
        if (!info)
        {
            for (const char* unsupported : kUnsupportedStates)
                if (AsciiEqualsIgnoreCase(unsupported, name.text))
                    return Fail(name.line, "the state '" + name.text +
                                               "' is not supported by the fixed-function pipeline here");
            return Fail(name.line, "unknown state '" + name.text + "'");
        }
        // A sampler_state block takes only sampler states and Texture.
        if (inSampler && info->kind != K::Sampler && info->kind != K::Texture)
            return Fail(name.line, "'" + name.text + "' can't be set in a sampler_state block");

        PEffectAssignment a;
        a.kind = info->kind;
        a.state = info->state;
        a.line = name.line;
        bool indexed = false;
        if (!ParseIndex(a.index, indexed))
            return false;
        // An index is refused inside sampler_state and on kinds that IsIndexed does not list.
        if (indexed && (inSampler || !IsIndexed(info->kind)))
            return Fail(name.line, "'" + name.text + "' takes no index here");
        // LightEnable indices are bounded by kMaxLights and every other kind by kMaxTextureStages.
        // So "ColorOp[8]" fails with "(0 ... 7)".
        const uint32_t limit = info->kind == K::LightEnable ? kMaxLights : kMaxTextureStages;
        if (a.index >= limit)
            return Fail(name.line, "the index " + std::to_string(a.index) + " of '" + name.text +
                                       "' is out of range (0 ... " + std::to_string(limit - 1) + ")");
        if (!Expect('=', "after '" + name.text + "'"))
            return false;
        if (!ParseValue(*info, a))
            return false;
        if (!Expect(';', "after the value of '" + name.text + "'"))
            return false;
        // Shader assignments, which can only be NULL, are checked but not stored.
        if (info->type != V::Shader)
            out.push_back(a);
        return true;
    }

    // A parameter named in <name> or (name), or by its bare name.
    bool ParseParameterReference(std::string_view stateName, int32_t& parameter, bool& isNull)
    {
        // Accepts "<name>", "(name)" or a bare name. The closing character must match the opening
        // one.
        PToken t = Next();
        isNull = false;
        char close = 0;
        if (t.Is('<'))
            close = '>';
        else if (t.Is('('))
            close = ')';
        if (close)
            t = Next();
        if (t.kind != PTokenKind::Identifier)
            return FailAt(t, "expected a parameter name for '" + std::string(stateName) + "', found " +
                                 Quote(t));
        // NULL in any case sets isNull and leaves parameter unchanged.
        if (t.IsWord("null"))
            isNull = true;
        else
        {
            // Parameter names are case-sensitive, and only parameters declared earlier in the file
            // are found.
            parameter = m_effect.FindParameter(t.text);
            if (parameter < 0)
                return Fail(t.line, "unknown parameter '" + t.text + "'");
        }
        if (close && !Expect(close, std::string("after the parameter name")))
            return false;
        return true;
    }

    bool ParseValue(const PStateInfo& info, PEffectAssignment& a)
    {
        const std::string stateName = info.name;
        switch (info.type)
        {
        case V::Shader:
        {
            const PToken t = Next();
            if (t.IsWord("null"))
                return true;
            return FailAt(t, "shaders are not supported (fixed-function effects only): " + stateName +
                                 " may only be NULL");
        }
        // A NULL texture is stored as parameter -1; a Sampler state refuses NULL.
        case V::TextureRef:
        case V::SamplerRef:
        {
            bool isNull = false;
            const int32_t line = Peek().line;
            if (!ParseParameterReference(stateName, a.parameter, isNull))
                return false;
            if (isNull)
            {
                if (info.type == V::SamplerRef)
                    return Fail(line, "Sampler needs a sampler parameter, not NULL");
                a.parameter = -1;
                return true;
            }
            // The referenced parameter's type must match: "Texture = <s>" with s a sampler2D fails
            // as "'s' is a sampler2D, not a texture".
            const PEffectParameter& p = m_effect.parameters[size_t(a.parameter)];
            const bool wanted = info.type == V::TextureRef ? p.type == PEffectParameterType::Texture
                                                           : p.type == PEffectParameterType::Sampler;
            if (!wanted)
                return Fail(line, "'" + p.name + "' is a " + p.typeName + ", not a " +
                                      (info.type == V::TextureRef ? "texture" : "sampler"));
            return true;
        }
        case V::Vector:
        {
            std::vector<float> values;
            if (!ParseVectorValue(stateName, values))
                return false;
            if (values.size() < 3 || values.size() > 4)
                return Fail(a.line,
                            stateName + " takes 3 or 4 numbers, not " + std::to_string(values.size()));
            // Three numbers get a fourth of 1.0, so {1, 0.5, 0} is stored as (1, 0.5, 0, 1).
            for (size_t i = 0; i < 4; ++i)
                a.vector[i] = i < values.size() ? values[i] : 1.0f;
            return true;
        }
        case V::Color:
            // A list or a type constructor is read as float channels and packed with
            // ColorFromFloats. Anything else is a packed number such as 0xFF808080, read through
            // ParseTerms.
            if (Peek().Is('{') || (Peek().kind == PTokenKind::Identifier && Peek(1).Is('(')))
            {
                std::vector<float> values;
                if (!ParseNumbers(values, true))
                    return false;
                if (values.size() < 3 || values.size() > 4)
                    return Fail(a.line, stateName + " takes a colour of 3 or 4 numbers, not " +
                                            std::to_string(values.size()));
                a.value = ColorFromFloats(values);
                return true;
            }
            return ParseTerms(info, a);
        // Enum, Flags and Float states are all read through ParseTerms.
        default:
            return ParseTerms(info, a);
        }
    }

    bool ParseVectorValue(const std::string& stateName, std::vector<float>& values)
    {
        // With '<', or '(' followed by a name, the referenced parameter's whole value list is
        // copied, so a float4 parameter gives four numbers for the caller to count. Otherwise a
        // literal list is read.
        if (Peek().Is('<') || (Peek().Is('(') && Peek(1).kind == PTokenKind::Identifier))
        {
            int32_t parameter = -1;
            bool isNull = false;
            const int32_t line = Peek().line;
            if (!ParseParameterReference(stateName, parameter, isNull))
                return false;
            if (isNull || m_effect.parameters[size_t(parameter)].values.empty())
                return Fail(line, stateName + " needs a parameter with a value");
            values = m_effect.parameters[size_t(parameter)].values;
            return true;
        }
        return ParseNumbers(values, true);
    }

    // Terms joined by '|' (only flag states may have more than one).
    bool ParseTerms(const PStateInfo& info, PEffectAssignment& a)
    {
        // Terms are OR-ed into combined. For example, "Red | Green | Blue" gives 1 | 2 | 4 = 7.
        uint32_t combined = 0;
        int terms = 0;
        do
        {
            if (terms > 0)
            {
                // Consumes the '|' that the loop condition peeked at.
                Next(); // '|'
                if (info.type != V::Flags)
                    return Fail(a.line, std::string("'") + info.name +
                                            "' takes one value, not several joined by '|'");
            }
            double number = 0;
            if (!ParseTerm(info, number))
                return false;
            // Float states store the float's bits: "FogStart = 10" stores FloatToState(10.0f).
            if (info.type == V::Float)
            {
                a.value = FloatToState(float(number));
            }
            else
            {
                // Negative values and values beyond 32 bits are refused. Fractions are truncated
                // by the cast, so "AlphaRef = 127.9" stores 127.
                if (number < 0 || number > 4294967295.0)
                    return Fail(a.line, std::string("the value of '") + info.name + "' is out of range");
                combined |= uint32_t(number);
                a.value = combined;
            }
            ++terms;
        } while (Peek().Is('|'));
        return true;
    }

    bool ParseTerm(const PStateInfo& info, double& number)
    {
        PToken t = Next();
        // "(name)" is taken as a reference only when a name and ')' follow directly; "<name>"
        // always is.
        if (t.Is('<') || (t.Is('(') && Peek().kind == PTokenKind::Identifier && Peek(1).Is(')')))
        {
            const char close = t.Is('<') ? '>' : ')';
            const PToken name = Next();
            if (name.kind != PTokenKind::Identifier)
                return FailAt(name, "expected a parameter name, found " + Quote(name));
            const int32_t index = m_effect.FindParameter(name.text);
            if (index < 0)
                return Fail(name.line, "unknown parameter '" + name.text + "'");
            const PEffectParameter& p = m_effect.parameters[size_t(index)];
            if (p.values.empty())
                return Fail(name.line,
                            "the parameter '" + name.text + "' has no value to give '" + info.name + "'");
            // Only the parameter's first value is used; a float4 parameter gives its first
            // component.
            number = p.values[0];
            return Expect(close, "after the parameter name");
        }
        bool negative = false;
        // A leading '-' negates a numeric literal. It does not apply to names.
        if (t.Is('-'))
        {
            negative = true;
            t = Next();
        }
        if (t.kind == PTokenKind::Number)
        {
            number = negative ? -t.number : t.number;
            return true;
        }
        if (t.kind == PTokenKind::Identifier && !negative)
        {
            std::string_view word = t.text;
            const std::string_view prefix = info.table->prefix;
            // The table's prefix is stripped: "D3DBLEND_INVSRCALPHA" becomes "INVSRCALPHA", which
            // gives 6. The length check keeps a word equal to the prefix itself from becoming
            // empty.
            if (!prefix.empty() && word.size() > prefix.size() &&
                AsciiEqualsIgnoreCase(word.substr(0, prefix.size()), prefix))
                word.remove_prefix(prefix.size());
            for (const PValueName& v : info.table->names)
                if (AsciiEqualsIgnoreCase(word, v.name))
                {
                    number = v.value;
                    return true;
                }
            // TRUE/FALSE are tried after the table names, so states using kNumber also take them
            // as 1 and 0.
            if (t.IsWord("true") || t.IsWord("false"))
            {
                number = t.IsWord("true") ? 1 : 0;
                return true;
            }
            return Fail(t.line, "unknown value '" + t.text + "' for '" + info.name + "', which takes " +
                                    info.table->what);
        }
        // Shader syntax in a value gets its own message.
        if (t.IsWord("compile") || t.IsWord("asm"))
            return Fail(t.line, "shaders are not supported (fixed-function effects only)");
        return FailAt(t, std::string("expected a value for '") + info.name + "', found " + Quote(t));
    }

    CPLexer m_lexer;
    // The look-ahead queue filled by Peek and drained by Next.
    std::deque<PToken> m_tokens;
    // Built up during the parse and moved out only when Compile succeeds.
    PCompiledEffect m_effect;
};
} // namespace

// A linear search with exact, case-sensitive names. It returns the parameter's position or -1.
int32_t PCompiledEffect::FindParameter(std::string_view name) const
{
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name)
            return int32_t(i);
    return -1;
}

std::string PEffectError::ToString() const
{
    // Prefixes the message with "line N: ".
    return "line " + std::to_string(line) + ": " + message;
}

bool CompileEffect(std::string_view source, PCompiledEffect& out, PEffectError* error)
{
    // out is reset before and again after a failure, so a failed compile never leaves part of an
    // effect. error may be null and is written only on failure.
    out = PCompiledEffect();
    CPEffectCompiler compiler(source);
    if (compiler.Compile(out))
        return true;
    out = PCompiledEffect();
    if (error)
        *error = compiler.error;
    return false;
}
