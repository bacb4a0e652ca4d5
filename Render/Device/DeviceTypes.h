#pragma once
// Types and state values of the GL device (Render/Device/Device.h). Every state name and value is the number
// Direct3D 9 gives it, so that effect files and callers written for that interface map one to one.

#include "core/Math.h"   // Required for: PVector3
#include "core/Status.h" // Required for: PStatus
#include "Render/Light.h"
#include "Render/Vertex.h" // Required for: PVertex, the 48-byte render vertex the buffers hold

#include <bit>
#include <cstdint>

// Failure codes beside P_FAIL (the numbers of their Direct3D counterparts).
inline constexpr PStatus P_DEVICE_LOST = static_cast<PStatus>(0x88760868u);
inline constexpr PStatus P_DEVICE_NOT_RESET = static_cast<PStatus>(0x88760869u);
inline constexpr PStatus P_INVALID_CALL = static_cast<PStatus>(0x8876086Cu);
inline constexpr PStatus P_OUT_OF_VIDEO_MEMORY = static_cast<PStatus>(0x8876017Cu);

// Symbolic name and one-line description of a status, for the engine log ("P_OK", "P_DEVICE_LOST", ...).
const char* GetDeviceErrorName(PStatus status);
const char* GetDeviceErrorDescription(PStatus status);

struct PMaterial
{
    PColorValue diffuse = {0, 0, 0, 0};
    PColorValue ambient = {0, 0, 0, 0};
    PColorValue specular = {0, 0, 0, 0};
    PColorValue emissive = {0, 0, 0, 0};
    float power = 0;
};

enum PTransformState : uint32_t
{
    kTsView = 2,
    kTsProjection = 3,
    kTsWorld = 256,
};

enum PPrimitiveType : uint32_t
{
    kPtPointList = 1,
    kPtLineList = 2,
    kPtLineStrip = 3,
    kPtTriangleList = 4,
    kPtTriangleStrip = 5,
    kPtTriangleFan = 6,
};

enum PRenderState : uint32_t
{
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsShadeMode = 9,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsLastPixel = 16,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDitherEnable = 26,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsSpecularEnable = 29,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsFogDensity = 38,
    kRsRangeFogEnable = 48,
    kRsStencilEnable = 52,
    kRsStencilFail = 53,
    kRsStencilZFail = 54,
    kRsStencilPass = 55,
    kRsStencilFunc = 56,
    kRsStencilRef = 57,
    kRsStencilMask = 58,
    kRsStencilWriteMask = 59,
    kRsTextureFactor = 60,
    kRsWrap0 = 128,
    kRsClipping = 136,
    kRsLighting = 137,
    kRsAmbient = 139,
    kRsFogVertexMode = 140,
    kRsColorVertex = 141,
    kRsLocalViewer = 142,
    kRsNormalizeNormals = 143,
    kRsDiffuseMaterialSource = 145,
    kRsSpecularMaterialSource = 146,
    kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148,
    kRsVertexBlend = 151,
    kRsClipPlaneEnable = 152,
    kRsPointSize = 154,
    kRsPointSizeMin = 155,
    kRsPointSpriteEnable = 156,
    kRsPointScaleEnable = 157,
    kRsPointScaleA = 158,
    kRsPointScaleB = 159,
    kRsPointScaleC = 160,
    kRsMultiSampleAntialias = 161,
    kRsMultiSampleMask = 162,
    kRsPatchEdgeStyle = 163,
    kRsDebugMonitorToken = 165,
    kRsPointSizeMax = 166,
    kRsIndexedVertexBlendEnable = 167,
    kRsColorWriteEnable = 168,
    kRsTweenFactor = 170,
    kRsBlendOp = 171,
    kRsPositionDegree = 172,
    kRsNormalDegree = 173,
    kRsScissorTestEnable = 174,
    kRsSlopeScaleDepthBias = 175,
    kRsAntialiasedLineEnable = 176,
    kRsBlendFactor = 193,
    kRsSrgbWriteEnable = 194,
    kRsDepthBias = 195,
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};
// Render states are kept for every number below this; the device acts on those its pipeline has.
inline constexpr uint32_t kRenderStateCount = 210;

enum PZBufferType : uint32_t
{
    kZbFalse = 0,
    kZbTrue = 1,
    kZbUseW = 2,
};

enum PFillMode : uint32_t
{
    kFillPoint = 1,
    kFillWireframe = 2,
    kFillSolid = 3,
};

enum PShadeMode : uint32_t
{
    kShadeFlat = 1,
    kShadeGouraud = 2,
    kShadePhong = 3,
};

enum PBlend : uint32_t
{
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    kBlendBothSrcAlpha = 12,
    kBlendBothInvSrcAlpha = 13,
    kBlendBlendFactor = 14,
    kBlendInvBlendFactor = 15,
};

enum PBlendOp : uint32_t
{
    kBlendOpAdd = 1,
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
};

enum PCmpFunc : uint32_t
{
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};

// Culling by the winding the triangle shows on the screen: kCullCCW (the default) drops triangles whose
// vertices run counter-clockwise as the player sees them.
enum PCull : uint32_t
{
    kCullNone = 1,
    kCullCW = 2,
    kCullCCW = 3,
};

enum PMaterialColorSource : uint32_t
{
    kMcsMaterial = 0,
    kMcsColor1 = 1, // the vertex's diffuse colour
    kMcsColor2 = 2, // the vertex's specular colour
};

enum PFogMode : uint32_t
{
    kFogNone = 0,
    kFogExp = 1,
    kFogExp2 = 2,
    kFogLinear = 3,
};

enum PStencilOp : uint32_t
{
    kStencilOpKeep = 1,
    kStencilOpZero = 2,
    kStencilOpReplace = 3,
    kStencilOpIncrSat = 4,
    kStencilOpDecrSat = 5,
    kStencilOpInvert = 6,
    kStencilOpIncr = 7,
    kStencilOpDecr = 8,
};

enum PColorWrite : uint32_t
{
    kColorWriteRed = 1,
    kColorWriteGreen = 2,
    kColorWriteBlue = 4,
    kColorWriteAlpha = 8,
};

enum PTextureStageState : uint32_t
{
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssBumpEnvMat00 = 7,
    kTssBumpEnvMat01 = 8,
    kTssBumpEnvMat10 = 9,
    kTssBumpEnvMat11 = 10,
    kTssTexCoordIndex = 11,
    kTssBumpEnvLScale = 22,
    kTssBumpEnvLOffset = 23,
    kTssTextureTransformFlags = 24,
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
    kTssResultArg = 28,
    kTssConstant = 32,
};
inline constexpr uint32_t kTextureStageStateCount = 33;
// Texture stages (and samplers) whose states and textures the device keeps, and how many of them the
// pipeline draws with; the states of the others are kept and have no effect.
inline constexpr uint32_t kMaxTextureStages = 8;
inline constexpr uint32_t kStageCount = 2;

enum PTextureOp : uint32_t
{
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPM = 15,
    kTopBlendCurrentAlpha = 16,
    kTopPremodulate = 17,
    kTopModulateAlphaAddColor = 18,
    kTopModulateColorAddAlpha = 19,
    kTopModulateInvAlphaAddColor = 20,
    kTopModulateInvColorAddAlpha = 21,
    kTopBumpEnvMap = 22,
    kTopBumpEnvMapLuminance = 23,
    kTopDotProduct3 = 24,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
};

// Texture-stage arguments: one selector in the low four bits, optionally with the two modifier flags.
enum PTextureArg : uint32_t
{
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    kTaConstant = 6,
    kTaSelectMask = 0x0F,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

enum PSamplerState : uint32_t
{
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampAddressW = 3,
    kSampBorderColor = 4,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    kSampMipMapLodBias = 8,
    kSampMaxMipLevel = 9,
    kSampMaxAnisotropy = 10,
    kSampSrgbTexture = 11,
    kSampElementIndex = 12,
    kSampDMapOffset = 13,
};
inline constexpr uint32_t kSamplerStateCount = 14;

enum PTextureFilter : uint32_t
{
    kTexfNone = 0,
    kTexfPoint = 1,
    kTexfLinear = 2,
    kTexfAnisotropic = 3, // filtered as linear
    kTexfPyramidalQuad = 6,
    kTexfGaussianQuad = 7,
};

enum PTextureAddress : uint32_t
{
    kTaddressWrap = 1,
    kTaddressMirror = 2,
    kTaddressClamp = 3,
    kTaddressBorder = 4,
    kTaddressMirrorOnce = 5,
};

// Flags of CPDevice::Clear.
enum PClearFlags : uint32_t
{
    kClearTarget = 1,
    kClearZBuffer = 2,
};

// Reads a float kept in a 32-bit state value (fog start, point size, depth bias ...) and back.
inline float StateToFloat(uint32_t value)
{
    return std::bit_cast<float>(value);
}
inline uint32_t FloatToState(float f)
{
    return std::bit_cast<uint32_t>(f);
}
