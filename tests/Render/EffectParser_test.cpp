/*
 * Checks the effect compiler, which turns a text effect source into a compiled effect: a list of
 * parameters and a list of techniques, each holding passes of state assignments. One test compiles
 * a full sample effect and checks parameters, sampler states and pass assignments. Another
 * compiles single assignments inside a minimal technique. A third accepts unusual but valid
 * sources, and a fourth expects a set of bad sources to fail with the right line and reason. Small
 * helpers find an assignment by kind, state and index, so that checks do not depend on where it
 * sits in a pass.
 */
#include "Render/Device/DeviceTypes.h"
#include "Render/Device/EffectParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The sample covers every parameter form the first test checks, including a sampler_state block,
// an annotated technique, NULL and null shaders, and a second technique whose single pass is
// anonymous and empty. Lines are counted from 1 at this string's first line, so moving or adding
// lines here changes the line the test expects for Texture[0].
const char* const kGameEffect = R"FX(// An additive glow with a second pass.
texture tex0 < string name = "glow.tga"; >;
texture tex1;
float4 glowColor = {1, 0.5, 0, 1};
float fade = 0.5f;
static const bool additive = true;
matrix world : WORLD;
string author = "someone";
int refValue = 0x40;
sampler s0 = sampler_state
{
    Texture = <tex0>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Point;
    AddressU = Clamp;
    AddressV = Wrap;
};

/* The technique
   the engine uses first. */
technique Glow < string description = "additive"; >
{
    pass P0
    {
        Lighting = FALSE;
        ZWriteEnable = false;
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        CullMode = None;
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        ColorOp[1] = Disable;
        Sampler[1] = (s0);
        TextureFactor = 0x80FFFFFF;
        Ambient = {0.5, 0.5, 0.5, 1};
        AlphaRef = <refValue>;
        AlphaFunc = GreaterEqual;
        FillMode = Wireframe;
        TexCoordIndex[1] = 1;
        FogStart = 0.5;
        ColorArg1[1] = Texture | Complement;
        MaterialDiffuse = float4(1, 0, 0, 1);
        LightEnable[2] = true;
        VertexShader = NULL;
        PixelShader = null;
    }
    pass P1 { Texture[0] = (tex1); DestBlend = InvSrcAlpha; }
}

technique Second { pass { } }
)FX";

// Scans the pass in order and returns the first assignment whose kind, state and index all match,
// or null when none does. States that take no index are looked up with index 0. Textures and
// sampler objects are found with state 0 and the stage as the index.
const PEffectAssignment* FindAssignment(const PEffectPass& pass, PEffectStateKind kind, uint32_t state,
                                        uint32_t index = 0)
{
    for (const PEffectAssignment& a : pass.assignments)
        if (a.kind == kind && a.state == state && a.index == index)
            return &a;
    return nullptr;
}

// EXPECT_NE records a missing state but lets the test go on. The fallback value is returned only
// in that case, so the caller's comparison also fails and nothing dereferences a null pointer.
uint32_t RenderState(const PEffectPass& pass, PRenderState state)
{
    const PEffectAssignment* a = FindAssignment(pass, PEffectStateKind::RenderState, state);
    EXPECT_NE(a, nullptr) << "render state " << state;
    return a ? a->value : 0xDEADBEEF;
}

// Works like RenderState, but the stage number is passed as the assignment's index.
uint32_t StageState(const PEffectPass& pass, uint32_t stage, PTextureStageState state)
{
    const PEffectAssignment* a = FindAssignment(pass, PEffectStateKind::TextureStage, state, stage);
    EXPECT_NE(a, nullptr) << "stage " << stage << " state " << state;
    return a ? a->value : 0xDEADBEEF;
}

TEST(EffectParser, CompilesATypicalGameEffect)
{
    PCompiledEffect effect;
    PEffectError error;
    ASSERT_TRUE(CompileEffect(kGameEffect, effect, &error)) << error.ToString();

    // Nine parameters, one for each declaration in the sample, counting the static const bool and
    // the matrix. FindParameter returns their position in declaration order, or -1 for an unknown
    // name.
    ASSERT_EQ(effect.parameters.size(), 9u);
    EXPECT_EQ(effect.FindParameter("tex0"), 0);
    EXPECT_EQ(effect.FindParameter("tex1"), 1);
    EXPECT_EQ(effect.FindParameter("tex2"), -1);
    EXPECT_EQ(effect.FindParameter("TEX0"), -1) << "parameter names are case-sensitive";
    EXPECT_EQ(effect.parameters[0].type, PEffectParameterType::Texture);
    const PEffectParameter& glow = effect.parameters[size_t(effect.FindParameter("glowColor"))];
    EXPECT_EQ(glow.values, (std::vector<float>{1, 0.5f, 0, 1}));
    EXPECT_EQ(effect.parameters[size_t(effect.FindParameter("author"))].text, "someone");
    EXPECT_EQ(effect.parameters[size_t(effect.FindParameter("additive"))].type, PEffectParameterType::Bool);

    // Sampler states keep their source order. Texture, the three filters, then AddressU and
    // AddressV make six, so entry 3 is MipFilter and entry 4 is AddressU. The texture entry refers
    // to a parameter by its index, here 0 for tex0.
    const PEffectParameter& sampler = effect.parameters[size_t(effect.FindParameter("s0"))];
    ASSERT_EQ(sampler.type, PEffectParameterType::Sampler);
    ASSERT_EQ(sampler.samplerStates.size(), 6u);
    EXPECT_EQ(sampler.samplerStates[0].kind, PEffectStateKind::Texture);
    EXPECT_EQ(sampler.samplerStates[0].parameter, 0);
    EXPECT_EQ(sampler.samplerStates[3].state, uint32_t(kSampMipFilter));
    EXPECT_EQ(sampler.samplerStates[3].value, uint32_t(kTexfPoint));
    EXPECT_EQ(sampler.samplerStates[4].value, uint32_t(kTaddressClamp));

    ASSERT_EQ(effect.techniques.size(), 2u);
    EXPECT_EQ(effect.techniques[0].name, "Glow");
    EXPECT_EQ(effect.techniques[1].name, "Second");
    ASSERT_EQ(effect.techniques[0].passes.size(), 2u);
    ASSERT_EQ(effect.techniques[1].passes.size(), 1u);
    const PEffectPass& p0 = effect.techniques[0].passes[0];
    EXPECT_EQ(p0.name, "P0");
    // P0 has 25 statements. The two shader lines, one spelled NULL and one null, add no
    // assignment, which leaves 23.
    EXPECT_EQ(p0.assignments.size(), 23u) << "the shader NULLs set nothing";
    EXPECT_EQ(RenderState(p0, kRsLighting), 0u);
    EXPECT_EQ(RenderState(p0, kRsZWriteEnable), 0u);
    EXPECT_EQ(RenderState(p0, kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(RenderState(p0, kRsSrcBlend), uint32_t(kBlendSrcAlpha));
    EXPECT_EQ(RenderState(p0, kRsDestBlend), uint32_t(kBlendOne));
    EXPECT_EQ(RenderState(p0, kRsCullMode), uint32_t(kCullNone));
    EXPECT_EQ(RenderState(p0, kRsTextureFactor), 0x80FFFFFFu);
    // Colours are packed with alpha in the top byte. {0.5, 0.5, 0.5, 1} gives 0x80 for each of the
    // three colour channels and 0xFF for alpha.
    EXPECT_EQ(RenderState(p0, kRsAmbient), 0xFF808080u);
    // A parameter reference is resolved when the effect compiles: <refValue> turns into refValue's
    // initial value, 0x40.
    EXPECT_EQ(RenderState(p0, kRsAlphaRef), 0x40u);
    EXPECT_EQ(RenderState(p0, kRsAlphaFunc), uint32_t(kCmpGreaterEqual));
    EXPECT_EQ(RenderState(p0, kRsFillMode), uint32_t(kFillWireframe));
    // Float-valued states hold the bit pattern that FloatToState produces, not a rounded integer.
    EXPECT_EQ(RenderState(p0, kRsFogStart), FloatToState(0.5f));
    EXPECT_EQ(StageState(p0, 0, kTssColorOp), uint32_t(kTopModulate));
    EXPECT_EQ(StageState(p0, 0, kTssColorArg1), uint32_t(kTaTexture));
    EXPECT_EQ(StageState(p0, 0, kTssColorArg2), uint32_t(kTaDiffuse));
    EXPECT_EQ(StageState(p0, 1, kTssColorOp), uint32_t(kTopDisable));
    EXPECT_EQ(StageState(p0, 1, kTssTexCoordIndex), 1u);
    // Names joined by | are ORed into one value.
    EXPECT_EQ(StageState(p0, 1, kTssColorArg1), uint32_t(kTaTexture | kTaComplement));
    const PEffectAssignment* texture = FindAssignment(p0, PEffectStateKind::Texture, 0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->parameter, 0);
    const PEffectAssignment* samplerObject = FindAssignment(p0, PEffectStateKind::SamplerObject, 0, 1);
    ASSERT_NE(samplerObject, nullptr);
    EXPECT_EQ(samplerObject->parameter, effect.FindParameter("s0"));
    const PEffectAssignment* material = FindAssignment(p0, PEffectStateKind::Material, kMaterialDiffuse);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->vector[0], 1.0f);
    EXPECT_EQ(material->vector[1], 0.0f);
    EXPECT_NE(FindAssignment(p0, PEffectStateKind::LightEnable, 0, 2), nullptr);
    // Each assignment records the source line it came from. Texture[0] sits on the 32nd line of
    // the sample.
    EXPECT_EQ(texture->line, 32);

    const PEffectPass& p1 = effect.techniques[0].passes[1];
    // In P1, (tex1) is a parenthesised parameter reference and resolves to index 1, just as the
    // angle-bracket form does.
    EXPECT_EQ(FindAssignment(p1, PEffectStateKind::Texture, 0, 0)->parameter, 1);
    EXPECT_EQ(RenderState(p1, kRsDestBlend), uint32_t(kBlendInvSrcAlpha));
}

TEST(EffectParser, ValuesAsNamesOrNumbers)
{
    // One assignment's text and the kind, state and value that compiling it must produce.
    struct PCase
    {
        const char* assignment;
        PEffectStateKind kind;
        uint32_t state;
        uint32_t value;
    };
    // These cases show that state and value names ignore case and may carry a prefix, and that
    // plain numbers, hex and floats are accepted. 128.0 becomes the integer 128 for an integer
    // state, and 2 becomes FloatToState(2.0f) for a float state. A colour with three numbers gets
    // alpha 0xFF, while float4(1, 0, 0, 0.5) gives 0x80FF0000. A stage or sampler state written
    // without brackets, like ColorOp = Add, is still accepted.
    const PCase cases[] = {
        {"zenable = TRUE", PEffectStateKind::RenderState, kRsZEnable, 1},
        {"ZEnable = UseW", PEffectStateKind::RenderState, kRsZEnable, kZbUseW},
        {"ZENABLE = 0", PEffectStateKind::RenderState, kRsZEnable, 0},
        {"SRCBLEND = D3DBLEND_SRCALPHA", PEffectStateKind::RenderState, kRsSrcBlend, kBlendSrcAlpha},
        {"DestBlend = invsrcalpha", PEffectStateKind::RenderState, kRsDestBlend, kBlendInvSrcAlpha},
        {"cullmode = ccw", PEffectStateKind::RenderState, kRsCullMode, kCullCCW},
        {"CullMode = 2", PEffectStateKind::RenderState, kRsCullMode, kCullCW},
        {"ZFunc = Less", PEffectStateKind::RenderState, kRsZFunc, kCmpLess},
        {"ZFunc = LessEqual", PEffectStateKind::RenderState, kRsZFunc, kCmpLessEqual},
        {"FillMode = Point", PEffectStateKind::RenderState, kRsFillMode, kFillPoint},
        {"BlendOp = RevSubtract", PEffectStateKind::RenderState, kRsBlendOp, kBlendOpRevSubtract},
        {"AlphaRef = 0x7f", PEffectStateKind::RenderState, kRsAlphaRef, 0x7F},
        {"AlphaRef = 128.0", PEffectStateKind::RenderState, kRsAlphaRef, 128},
        {"Ambient = 0xFF1E1E1E", PEffectStateKind::RenderState, kRsAmbient, 0xFF1E1E1E},
        {"TextureFactor = float4(1, 0, 0, 0.5)", PEffectStateKind::RenderState, kRsTextureFactor, 0x80FF0000},
        {"TextureFactor = {0, 1, 0}", PEffectStateKind::RenderState, kRsTextureFactor, 0xFF00FF00},
        {"DepthBias = -0.25", PEffectStateKind::RenderState, kRsDepthBias, FloatToState(-0.25f)},
        {"FogEnd = 2", PEffectStateKind::RenderState, kRsFogEnd, FloatToState(2.0f)},
        {"ColorWriteEnable = Red | Green | Alpha", PEffectStateKind::RenderState, kRsColorWriteEnable, 11},
        {"DiffuseMaterialSource = Color1", PEffectStateKind::RenderState, kRsDiffuseMaterialSource,
         kMcsColor1},
        {"EmissiveMaterialSource = MATERIAL", PEffectStateKind::RenderState, kRsEmissiveMaterialSource,
         kMcsMaterial},
        {"SpecularEnable = True", PEffectStateKind::RenderState, kRsSpecularEnable, 1},
        {"FogEnable = false", PEffectStateKind::RenderState, kRsFogEnable, 0},
        {"ColorOp[1] = BlendTextureAlpha", PEffectStateKind::TextureStage, kTssColorOp,
         kTopBlendTextureAlpha},
        {"AlphaOp[0] = D3DTOP_MODULATE2X", PEffectStateKind::TextureStage, kTssAlphaOp, kTopModulate2x},
        {"ColorArg2[0] = TFactor", PEffectStateKind::TextureStage, kTssColorArg2, kTaTFactor},
        {"AlphaArg1[0] = Current | AlphaReplicate", PEffectStateKind::TextureStage, kTssAlphaArg1, 0x21},
        {"TexCoordIndex[0] = 1 | CameraSpaceNormal", PEffectStateKind::TextureStage, kTssTexCoordIndex,
         0x10001},
        {"ColorOp = Add", PEffectStateKind::TextureStage, kTssColorOp, kTopAdd},
        {"MinFilter[0] = Linear", PEffectStateKind::Sampler, kSampMinFilter, kTexfLinear},
        {"MipFilter[1] = None", PEffectStateKind::Sampler, kSampMipFilter, kTexfNone},
        {"AddressU[0] = Mirror", PEffectStateKind::Sampler, kSampAddressU, kTaddressMirror},
        {"AddressV[0] = D3DTADDRESS_CLAMP", PEffectStateKind::Sampler, kSampAddressV, kTaddressClamp},
        {"MipMapLodBias[0] = -1.5", PEffectStateKind::Sampler, kSampMipMapLodBias, FloatToState(-1.5f)},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.assignment);
        // Each assignment is wrapped in a minimal technique and pass, so the compiled pass must
        // hold exactly one assignment.
        const std::string source = std::string("technique T { pass P { ") + c.assignment + "; } }";
        PCompiledEffect effect;
        PEffectError error;
        ASSERT_TRUE(CompileEffect(source, effect, &error)) << error.ToString();
        ASSERT_EQ(effect.techniques[0].passes[0].assignments.size(), 1u);
        const PEffectAssignment& a = effect.techniques[0].passes[0].assignments[0];
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.state, c.state);
        EXPECT_EQ(a.value, c.value);
    }
}

TEST(EffectParser, OtherAcceptedForms)
{
    // These sources are only required to compile. Their output is not inspected.
    const char* const sources[] = {
        // Anonymous technique and pass, empty statements, a trailing semicolon after blocks.
        "technique { pass { }; };",
        // Texture references in every accepted spelling, NULL included.
        "texture tex0; technique T { pass P { Texture[0] = <tex0>; Texture[1] = (tex0); Texture[2] = tex0; "
        "Texture[3] = NULL; } }",
        // Declarations with modifiers, arrays, semantics, annotations and lists.
        "shared float4x4 bones[4] : BONES < int count = 4; >; uniform float2 offset = float2(0.5, -1e-2);\n"
        "float3x3 m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; half h = 1.5h; texture2D a, b;\n"
        "sampler2D s = sampler_state { texture = (a); }; technique T { pass P { Sampler[0] = <s>; } }",
        // Comments in odd places, CRLF line ends.
        "technique /* name */ T // the technique\r\n{ pass P { ZEnable /* a */ = /* b */ true; // c\r\n } }",
        // Material colours from parameters.
        "float4 red = {1, 0, 0, 1}; technique T { pass P { MaterialAmbient = <red>; MaterialPower = 8; } }",
    };
    // EXPECT rather than ASSERT, so one failing source does not hide failures in the sources after
    // it.
    for (const char* source : sources)
    {
        SCOPED_TRACE(source);
        PCompiledEffect effect;
        PEffectError error;
        EXPECT_TRUE(CompileEffect(source, effect, &error)) << error.ToString();
    }
}

// Each bad source fails with the line of its fault and a reason that names it.
TEST(EffectParser, ErrorsNameTheLineAndTheReason)
{
    // A bad source, the line its error must report and text the error message must contain.
    struct PCase
    {
        const char* source;
        int line;
        const char* reason;
    };
    // Deep enough to exhaust the stack if each level recursed.
    const std::string deepList = "float4x4 m =\n" + std::string(100000, '{');
    const PCase cases[] = {
        {"", 1, "no technique"},
        {"texture tex0;\n\n", 3, "no technique"},
        {"technique T {\n pass P {\n  ZEnabel = true;\n }\n}", 3, "unknown state 'ZEnabel'"},
        {"technique T { pass P {\n CullMode = Sideways;\n } }", 2, "unknown value 'Sideways' for 'CullMode'"},
        {"technique T { pass P {\n ZEnable = true\n }\n }", 3, "expected ';' after the value of 'ZEnable'"},
        {"technique T { pass P {\n Lighting = ;\n } }", 2, "expected a value for 'Lighting'"},
        {"technique T { pass P {\n CullMode = CW | CCW;\n } }", 2, "one value"},
        {"technique T { pass P {\n AlphaRef = 12abc;\n } }", 2, "bad number"},
        {"technique T {\n pass P {\n  VertexShader = compile vs_2_0 VS();\n } }", 3,
         "shaders are not supported"},
        {"technique T { pass P {\n\n PixelShader = asm { ps_1_1 };\n } }", 3, "shaders are not supported"},
        {"float4 PS(float2 uv : TEXCOORD0) : COLOR\n{\n    return 0;\n}\ntechnique T { pass P { } }", 1,
         "functions are HLSL code"},
        {"texture tex0;\nVS_OUTPUT VS(float4 p : POSITION) { }", 2, "functions are HLSL code"},
        {"\nstruct VS_OUTPUT { float4 p : POSITION; };", 2, "'struct' is HLSL code"},
        {"VertexShader vs = compile vs_1_1 main();", 1, "shaders are not supported"},
        {"texture tex0;\ntechnique T { pass P {\nTexture[0] = <tex1>;\n} }", 3, "unknown parameter 'tex1'"},
        {"float tex0 = 1;\ntechnique T { pass P { Texture[0] = <tex0>; } }", 2,
         "'tex0' is a float, not a texture"},
        {"texture t;\ntechnique T { pass P { Sampler[0] = <t>; } }", 2, "not a sampler"},
        {"technique T { pass P {\n\nColorOp[8] = Modulate; } }", 3, "index 8 of 'ColorOp' is out of range"},
        {"technique T { pass P { LightEnable[30] = true; } }", 1, "out of range (0 ... 29)"},
        {"technique T { pass P {\n ZEnable[0] = true; } }", 2, "'ZEnable' takes no index"},
        {"technique T { pass P {\n WorldTransform[0] = <m>; } }", 2, "'WorldTransform' is not supported"},
        {"sampler s = sampler_state\n{\n ZEnable = true;\n};", 3, "can't be set in a sampler_state block"},
        {"sampler s = sampler_state { MinFilter = Linear;\n", 1, "never closed"},
        {"/* never closed\n\n technique T { pass P { } }", 1, "comment opened here is never closed"},
        {"technique T {\n pass P { }\n", 1, "technique opened here is never closed"},
        {"technique T {\n pass P {\n", 2, "pass opened here is never closed"},
        {"technique T\n{\n  pass P\n  <\n string a = \"b\";\n", 4, "annotation opened here is never closed"},
        {"string s = \"open\ntechnique T { pass P { } }", 1, "string opened here is never closed"},
        // A string ends on its line, even when the next line starts with a quote or it ends in a backslash.
        {"string s = \"abc\n\";\nwidget w;", 1, "string opened here is never closed"},
        {"string s = \"abc\\\ndef\";\nwidget w;", 1, "string opened here is never closed"},
        {"string s = \"a\\\"b\";\n\nwidget w;", 3, "unknown type 'widget'"},
        {"#include \"common.fxh\"\ntechnique T { pass P { } }", 1, "preprocessor directives"},
        {"texture tex0;\ntexture tex0;", 2, "'tex0' is declared twice"},
        {"technique T { pass P { } }\ntechnique T { pass P { } }", 2, "technique 'T' is defined twice"},
        {"texture tex0 = 5;", 1, "a texture parameter takes no initial value"},
        {"technique T { pass P { } }\n\n@", 3, "unexpected character '@'"},
        {"technique T { pass P { } }\n\x01", 2, "unexpected byte 0x01"},
        {"widget w;", 1, "unknown type 'widget'"},
        {"float f = ;", 1, "expected a number"},
        {"float4 c = {1, 2;", 1, "expected ',' or '}'"},
        {deepList.c_str(), 2, "lists nest too deeply"},
        {"float x = {{{{{{{{{1}}}}}}}}};", 1, "lists nest too deeply"},
        {"technique T { banana }", 1, "expected 'pass' or '}'"},
        {"technique T { pass P { TextureFactor = {1, 2}; } }", 1, "3 or 4 numbers"},
        {"technique T { pass P { AlphaRef = -1; } }", 1, "out of range"},
        {"technique T { pass P { AlphaRef = 0x1FFFFFFFF; } }", 1, "bad hexadecimal number"},
        {"float x;\ntechnique T { pass P { AlphaRef = <x>; } }", 2, "has no value"},
    };
    for (const PCase& c : cases)
    {
        // The trace is cut to 80 characters so that the 100000-brace source does not flood the
        // output.
        SCOPED_TRACE(std::string(c.source).substr(0, 80));
        PCompiledEffect effect;
        PEffectError error;
        // The error text must contain the expected reason, and the two output lists must stay
        // empty. A failed compile leaves no partial parameters or techniques behind.
        EXPECT_FALSE(CompileEffect(c.source, effect, &error));
        EXPECT_EQ(error.line, c.line) << error.ToString();
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.ToString();
        EXPECT_TRUE(effect.techniques.empty() && effect.parameters.empty());
    }
}

TEST(EffectParser, SourceWithoutATerminatorIsReadOnlyToItsEnd)
{
    // The view ends before the rest of the buffer: a file read into memory has no terminating zero.
    const char buffer[] = "technique T { pass P { ZEnable = true; } }GARBAGE";
    PCompiledEffect effect;
    // The view stops 7 characters short, just before GARBAGE. It compiles only if the parser reads
    // no further than the view's length. The error argument is left out here.
    EXPECT_TRUE(CompileEffect(std::string_view(buffer, std::strlen(buffer) - 7), effect));
    // ToString formats an error as the word line, the line number, a colon and then the message.
    const PEffectError error{7, "oops"};
    EXPECT_EQ(error.ToString(), "line 7: oops");
}
} // namespace
