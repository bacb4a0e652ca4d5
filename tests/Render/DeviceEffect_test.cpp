/*
 * Tests the device effect: an effect text is compiled against a device, parameters are found by
 * name and given textures, and then Begin, BeginPass, EndPass and End must run in that order. Each
 * pass sets device states as its text says, reading texture parameters when the pass begins, and
 * End puts back every state as it was at Begin. The tests also cover textures and devices
 * destroyed under an effect, drawing through the passes, and compile errors.
 */
#include "RenderTestSupport.h"

#include "Render/Device/DeviceEffect.h"

namespace
{
using namespace rendertest;

using DeviceEffectTest = CPRenderTest;

// Two techniques: the first with two passes that set render, texture stage, material, light and
// sampler states, the second with one pass for SetTechnique. tex0 and tex1 are declared in that
// order, which gives them parameters 0 and 1 below, and the sampler clampLinear takes its texture
// from tex1.
const char* const kTwoPassEffect = R"FX(
texture tex0;
texture tex1;
sampler clampLinear = sampler_state { Texture = <tex1>; MinFilter = Linear; AddressU = Clamp; };
technique First
{
    pass Base
    {
        Lighting = false;
        CullMode = None;
        Texture[0] = <tex0>;
        ColorOp[0] = SelectArg1;
        MaterialDiffuse = {0, 1, 0, 1};
        LightEnable[3] = true;
    }
    pass Glow
    {
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        Sampler[1] = <clampLinear>;
        ColorOp[1] = Add;
    }
}
technique Other { pass Only { FillMode = Wireframe; } }
)FX";

// Returns null when compiling fails, after the failure and the error's text are reported, so
// callers assert on the result before using it.
std::unique_ptr<CPDeviceEffect> Compile(CPDevice& device, const char* source)
{
    PEffectError error;
    auto effect = CPDeviceEffect::Create(device, source, &error);
    EXPECT_TRUE(effect) << error.ToString();
    return effect;
}

PImage OnePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    PImage image;
    image.width = image.height = 1;
    image.pixels = {r, g, b, a};
    return image;
}

TEST_F(DeviceEffectTest, PassesSetStatesAndEndRestoresThem)
{
    auto effect = Compile(*device, kTwoPassEffect);
    ASSERT_TRUE(effect);
    auto first = MakeTexture(OnePixel(255, 0, 0, 255));
    auto second = MakeTexture(OnePixel(0, 0, 255, 255));
    const int32_t tex0 = effect->GetParameterByName("tex0"), tex1 = effect->GetParameterByName("tex1");
    ASSERT_EQ(tex0, 0);
    ASSERT_EQ(tex1, 1);
    EXPECT_EQ(effect->GetParameterByName("tex2"), -1);
    // A sampler's name is found as a parameter, but SetTexture takes only texture parameters.
    EXPECT_FALSE(effect->SetTexture(effect->GetParameterByName("clampLinear"), first.get()))
        << "not a texture";
    ASSERT_TRUE(effect->SetTexture(tex0, first.get()));
    ASSERT_TRUE(effect->SetTexture(tex1, second.get()));

    // Device state set before Begin, so the test can see the passes replace it and End bring it
    // back: a half grey material, and a texture on stage 1 where Glow's sampler binds tex1's
    // texture.
    PMaterial material;
    material.diffuse = {0.5f, 0.5f, 0.5f, 1};
    device->SetMaterial(material);
    auto other = MakeTexture(OnePixel(1, 2, 3, 4));
    device->SetTexture(1, other.get());

    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(passes), P_OK);
    EXPECT_EQ(passes, 2u);
    // A second Begin is refused while the first is open, and so is SetTechnique below.
    EXPECT_EQ(effect->Begin(passes), P_INVALID_CALL) << "begun already";
    EXPECT_FALSE(effect->SetTechnique(1)) << "not between Begin and End";

    ASSERT_EQ(effect->BeginPass(0), P_OK);
    EXPECT_EQ(effect->BeginPass(1), P_INVALID_CALL) << "the pass has not ended";
    // The Base pass's states: lighting off, no culling, tex0's texture on stage 0 selected alone,
    // and the material's green raised to 1 by MaterialDiffuse.
    EXPECT_EQ(device->GetRenderState(kRsLighting), 0u);
    EXPECT_EQ(device->GetRenderState(kRsCullMode), uint32_t(kCullNone));
    EXPECT_EQ(device->GetTexture(0), first.get());
    EXPECT_EQ(device->GetTextureStageState(0, kTssColorOp), uint32_t(kTopSelectArg1));
    EXPECT_EQ(device->GetMaterial().diffuse.g, 1.0f);
    EXPECT_TRUE(device->IsLightEnabled(3));
    ASSERT_EQ(effect->EndPass(), P_OK);

    // The texture a pass sets is the one its parameter has when the pass begins.
    ASSERT_TRUE(effect->SetTexture(tex1, first.get()));
    ASSERT_EQ(effect->BeginPass(1), P_OK);
    EXPECT_EQ(device->GetRenderState(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(device->GetTexture(1), first.get()) << "the sampler's texture, from tex1";
    EXPECT_EQ(device->GetSamplerState(1, kSampMinFilter), uint32_t(kTexfLinear));
    EXPECT_EQ(device->GetSamplerState(1, kSampAddressU), uint32_t(kTaddressClamp));
    EXPECT_EQ(device->GetTextureStageState(1, kTssColorOp), uint32_t(kTopAdd));
    ASSERT_EQ(effect->EndPass(), P_OK);
    // The technique has two passes, so index 2 is refused.
    EXPECT_EQ(effect->BeginPass(2), P_INVALID_CALL);
    ASSERT_EQ(effect->End(), P_OK);

    // Everything is as before Begin.
    EXPECT_EQ(device->GetRenderState(kRsLighting), 1u);
    EXPECT_EQ(device->GetRenderState(kRsCullMode), uint32_t(kCullCCW));
    EXPECT_EQ(device->GetRenderState(kRsAlphaBlendEnable), 0u);
    // Stage 0 held no texture before Begin and stage 1 held the other one; stage operations and
    // sampler states return to the values they had then.
    EXPECT_EQ(device->GetTexture(0), nullptr);
    EXPECT_EQ(device->GetTexture(1), other.get());
    EXPECT_EQ(device->GetTextureStageState(0, kTssColorOp), uint32_t(kTopModulate));
    EXPECT_EQ(device->GetTextureStageState(1, kTssColorOp), uint32_t(kTopDisable));
    EXPECT_EQ(device->GetSamplerState(1, kSampMinFilter), uint32_t(kTexfPoint));
    EXPECT_EQ(device->GetSamplerState(1, kSampAddressU), uint32_t(kTaddressWrap));
    EXPECT_EQ(device->GetMaterial().diffuse.g, 0.5f);
    EXPECT_FALSE(device->IsLightEnabled(3));
    // End without an open Begin is refused.
    EXPECT_EQ(effect->End(), P_INVALID_CALL);

    ASSERT_TRUE(effect->SetTechnique(effect->FindTechnique("Other")));
    ASSERT_EQ(effect->Begin(passes), P_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), P_OK);
    EXPECT_EQ(device->GetRenderState(kRsFillMode), uint32_t(kFillWireframe));
    ASSERT_EQ(effect->EndPass(), P_OK);
    ASSERT_EQ(effect->End(), P_OK);
    EXPECT_EQ(device->GetRenderState(kRsFillMode), uint32_t(kFillSolid));
}

TEST_F(DeviceEffectTest, DestroyedTexturesAreForgotten)
{
    auto effect = Compile(*device, kTwoPassEffect);
    ASSERT_TRUE(effect);
    auto texture = MakeTexture(OnePixel(255, 0, 0, 255));
    device->SetTexture(0, texture.get());
    ASSERT_TRUE(effect->SetTexture(0, texture.get()));
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(passes), P_OK); // saves stage 0's texture
    // Destroying the texture clears the effect's parameter, so BeginPass binds nothing on stage 0.
    texture.reset();
    EXPECT_EQ(effect->GetTexture(0), nullptr);
    ASSERT_EQ(effect->BeginPass(0), P_OK);
    EXPECT_EQ(device->GetTexture(0), nullptr);
    ASSERT_EQ(effect->EndPass(), P_OK);
    ASSERT_EQ(effect->End(), P_OK);
    // End puts stage 0 back empty, not the destroyed texture it held at Begin.
    EXPECT_EQ(device->GetTexture(0), nullptr);

    // An effect that outlives its device does nothing.
    device.reset();
    EXPECT_EQ(effect->Begin(passes), P_INVALID_CALL);
}

// An additive two-pass effect drawn over a grey background: the first pass draws the texture's colour,
// the second adds it again.
TEST_F(DeviceEffectTest, DrawsThroughItsPasses)
{
    auto effect = Compile(*device, R"FX(
texture tex0;
technique Additive
{
    pass P0 { Lighting = false; Texture[0] = <tex0>; ColorOp[0] = SelectArg1; ColorArg1[0] = Texture; }
    pass P1 { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; ZFunc = LessEqual; }
}
)FX");
    ASSERT_TRUE(effect);
    auto texture = MakeTexture(OnePixel(40, 80, 100, 255));
    ASSERT_TRUE(effect->SetTexture(effect->GetParameterByName("tex0"), texture.get()));
    // The background is 16 in every channel.
    device->Clear(0xFF101010, 1.0f);
    UseInterfaceCamera();
    ASSERT_EQ(device->BeginScene(), P_OK);
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(passes), P_OK);
    for (uint32_t i = 0; i < passes; ++i)
    {
        ASSERT_EQ(effect->BeginPass(i), P_OK);
        DrawQuad(0, 0, 32, 32, 0xFFFFFFFF);
        ASSERT_EQ(effect->EndPass(), P_OK);
    }
    ASSERT_EQ(effect->End(), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    // P0 writes the texel (40, 80, 100) over the grey; P1 draws at the same depth, which LessEqual
    // lets through, and adds the same colour with One/One, giving (80, 160, 200). Beside the quad
    // the background stays 16.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 16, 16), 80, 160, 200)) << ToString(PixelAt(rgba, kWidth, 16, 16));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 40, 16), 16, 16, 16)) << "outside the quad";
    // End put blending back off.
    EXPECT_EQ(device->GetRenderState(kRsAlphaBlendEnable), 0u);
}

TEST_F(DeviceEffectTest, CompileErrorsComeBackWithTheLine)
{
    PEffectError error;
    EXPECT_FALSE(
        CPDeviceEffect::Create(*device, "technique T {\n pass P {\n  Lightning = false;\n } }", &error));
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.ToString(), "line 3: unknown state 'Lightning'");
}
} // namespace
