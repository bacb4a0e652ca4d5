// The fixed-function pipeline in GLSL: per-vertex lighting as Direct3D 9 computes it (in view space,
// Gouraud), then the texture stages, the specular add and the alpha test per pixel.

#include "Render/Device/FixedFunction.h"

namespace fixedfunction
{
// The uniform declarations that both generated shaders share, prepended through kShaderHead so the
// vertex and fragment programs agree on one block layout. Under std140 every vec4, ivec4 and array
// element takes 16 bytes and each mat4 64, so a Light is 96 bytes and uLights alone is 2880. Only
// fields that may change without recompiling live here. Stage and alpha-test choices that shape
// the code are baked in as constants by MakeFragmentShader instead. A light whose position.w reads
// as 3 uses direction.xyz as its light vector with no range check or attenuation. For others,
// direction.w is the cut-off distance.
#define KORVANE_UNIFORM_BLOCK                                                                                \
    "struct Light\n"                                                                                         \
    "{\n"                                                                                                    \
    "    vec4 diffuse;\n"                                                                                    \
    "    vec4 specular;\n"                                                                                   \
    "    vec4 ambient;\n"                                                                                    \
    "    vec4 position;\n"                                                                                   \
    "    vec4 direction;\n"                                                                                  \
    "    vec4 attenuation;\n"                                                                                \
    "};\n"                                                                                                   \
    "layout(std140) uniform FixedFunction\n"                                                                 \
    "{\n"                                                                                                    \
    "    mat4 uWorldView;\n"                                                                                 \
    "    mat4 uProjection;\n"                                                                                \
    "    mat4 uNormalMatrix;\n"                                                                              \
    "    vec4 uPixelOffset;\n"                                                                               \
    "    vec4 uMaterialDiffuse;\n"                                                                           \
    "    vec4 uMaterialAmbient;\n"                                                                           \
    "    vec4 uMaterialSpecular;\n"                                                                          \
    "    vec4 uMaterialEmissive;\n"                                                                          \
    "    vec4 uGlobalAmbient;\n"                                                                             \
    "    vec4 uMaterialPower;\n"                                                                             \
    "    ivec4 uLightFlags;\n"                                                                               \
    "    ivec4 uSources;\n"                                                                                  \
    "    ivec4 uLightInfo;\n"                                                                                \
    "    vec4 uTextureFactor;\n"                                                                             \
    "    ivec4 uStageColor[2];\n"                                                                            \
    "    ivec4 uStageAlpha[2];\n"                                                                            \
    "    ivec4 uStageInfo[2];\n"                                                                             \
    "    vec4 uStageConstant[2];\n"                                                                          \
    "    ivec4 uAlphaTest;\n"                                                                                \
    "    Light uLights[30];\n"                                                                               \
    "};\n"

// Matrices arrive in Direct3D's row-major layout; read as GLSL's column-major they are transposed, so
// `M * v` here is Direct3D's `v x M`. The constants cLighting and cSpecular come before this text.
const char* const kVertexShaderBody = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
layout(location = 4) in vec2 aTexCoord0;
layout(location = 5) in vec2 aTexCoord1;

out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord0;
out vec2 vTexCoord1;

vec4 MaterialSource(int source, vec4 material)
{
    if (uLightFlags.y == 0)
        return material;
    if (source == 1)
        return aDiffuse;
    if (source == 2)
        return aSpecular;
    return material;
}

void main()
{
    vec4 viewPosition = uWorldView * vec4(aPosition, 1.0);
    vec4 clip = uProjection * viewPosition;
    // Direct3D 9 puts pixel centres on integer coordinates, GL half a pixel further.
    clip.xy += uPixelOffset.xy * clip.w;
    if (uPixelOffset.z != 0.0)
        clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
    vTexCoord0 = aTexCoord0;
    vTexCoord1 = aTexCoord1;

    if (!cLighting)
    {
        vDiffuse = aDiffuse;
        vSpecular = aSpecular;
        return;
    }

    vec4 diffuseColor = MaterialSource(uSources.x, uMaterialDiffuse);
    vec4 ambientColor = MaterialSource(uSources.y, uMaterialAmbient);
    vec4 specularColor = MaterialSource(uSources.z, uMaterialSpecular);
    vec4 emissiveColor = MaterialSource(uSources.w, uMaterialEmissive);

    vec3 n = (uNormalMatrix * vec4(aNormal, 0.0)).xyz;
    if (uLightFlags.w != 0 && dot(n, n) > 0.0)
        n = normalize(n);
    vec3 p = viewPosition.xyz;
    vec3 toEye = vec3(0.0, 0.0, -1.0);
    if (uLightInfo.y != 0 && dot(p, p) > 0.0)
        toEye = normalize(-p);
    bool specularOn = cSpecular;

    vec3 ambientSum = vec3(0.0);
    vec3 diffuseSum = vec3(0.0);
    vec3 specularSum = vec3(0.0);
    for (int i = 0; i < uLightInfo.x; ++i)
    {
        vec3 toLight;
        float attenuation = 1.0;
        if (int(uLights[i].position.w) == 3)
            toLight = uLights[i].direction.xyz;
        else
        {
            vec3 d = uLights[i].position.xyz - p;
            float distance = length(d);
            if (distance > uLights[i].direction.w)
                continue;
            toLight = distance > 0.0 ? d / distance : vec3(0.0, 0.0, -1.0);
            vec3 a = uLights[i].attenuation.xyz;
            float denominator = a.x + a.y * distance + a.z * distance * distance;
            attenuation = denominator > 0.0 ? 1.0 / denominator : 1.0;
        }
        ambientSum += attenuation * uLights[i].ambient.rgb;
        float nDotL = dot(n, toLight);
        if (nDotL > 0.0)
        {
            diffuseSum += attenuation * nDotL * uLights[i].diffuse.rgb;
            if (specularOn)
            {
                float nDotH = dot(n, normalize(toLight + toEye));
                if (nDotH > 0.0)
                {
                    float power = uMaterialPower.x > 0.0 ? pow(nDotH, uMaterialPower.x) : 1.0;
                    specularSum += attenuation * power * uLights[i].specular.rgb;
                }
            }
        }
    }
    vec3 color = emissiveColor.rgb + ambientColor.rgb * (uGlobalAmbient.rgb + ambientSum) +
                 diffuseColor.rgb * diffuseSum;
    vDiffuse = vec4(clamp(color, 0.0, 1.0), clamp(diffuseColor.a, 0.0, 1.0));
    vSpecular = specularOn ? vec4(clamp(specularColor.rgb * specularSum, 0.0, 1.0), specularColor.a) : vec4(0.0);
}
)GLSL";

// The constants cSpecular, cStageColor, cStageAlpha and cAlphaTest come before this text.
const char* const kFragmentShaderBody = R"GLSL(
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;

in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord0;
in vec2 vTexCoord1;

out vec4 fragColor;

vec4 Argument(int arg, int stage, vec4 current, vec4 tex)
{
    vec4 value;
    int select = arg & 15;
    if (select == 0)
        value = vDiffuse;
    else if (select == 1)
        value = current;
    else if (select == 2)
        value = tex;
    else if (select == 3)
        value = uTextureFactor;
    else if (select == 4)
        value = vSpecular;
    else if (select == 6)
        value = uStageConstant[stage];
    else
        value = vec4(0.0);
    if ((arg & 16) != 0)
        value = vec4(1.0) - value;
    if ((arg & 32) != 0)
        value = value.aaaa;
    return value;
}

// One texture operation on all four channels; the colour result is .rgb, the alpha result .a (each
// computed from its own arguments).
vec4 Operation(int op, vec4 a0, vec4 a1, vec4 a2, vec4 current, vec4 tex)
{
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return 2.0 * a1 * a2;
    if (op == 6) return 4.0 * a1 * a2;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 9) return 2.0 * (a1 + a2 - 0.5);
    if (op == 10) return a1 - a2;
    if (op == 11) return a1 + a2 - a1 * a2;
    if (op == 12) return mix(a2, a1, vDiffuse.a);
    if (op == 13) return mix(a2, a1, tex.a);
    if (op == 14) return mix(a2, a1, uTextureFactor.a);
    if (op == 15) return a1 + a2 * (1.0 - tex.a);
    if (op == 16) return mix(a2, a1, current.a);
    if (op == 18) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
    if (op == 19) return vec4(a1.rgb * a2.rgb + a1.a, a1.a);
    if (op == 20) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
    if (op == 21) return vec4((1.0 - a1.rgb) * a2.rgb + a1.a, a1.a);
    if (op == 24) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
    if (op == 25) return a0 + a1 * a2;
    if (op == 26) return mix(a2, a1, a0);
    // Premodulate and the bump-map operations have no meaning here: the stage passes its input on.
    return current;
}

vec4 Stage(int s, vec4 current, vec4 tex)
{
    ivec4 c = cStageColor[s];
    ivec4 a = cStageAlpha[s];
    vec4 color = Operation(c.x, Argument(c.w, s, current, tex), Argument(c.y, s, current, tex),
                           Argument(c.z, s, current, tex), current, tex);
    float alpha = current.a;
    if (a.x != 1)
        alpha = Operation(a.x, Argument(a.w, s, current, tex), Argument(a.y, s, current, tex),
                          Argument(a.z, s, current, tex), current, tex).a;
    return clamp(vec4(color.rgb, alpha), 0.0, 1.0);
}

vec2 StageTexCoord(int s)
{
    return uStageInfo[s].x == 1 ? vTexCoord1 : vTexCoord0;
}

bool Compare(int func, int a, int b)
{
    if (func == 1) return false;
    if (func == 2) return a < b;
    if (func == 3) return a == b;
    if (func == 4) return a <= b;
    if (func == 5) return a > b;
    if (func == 6) return a != b;
    if (func == 7) return a >= b;
    return true;
}

void main()
{
    vec4 current = vDiffuse;
    if (cStageColor[0].x != 1)
    {
        vec4 tex0 = uStageInfo[0].y != 0 ? texture(uTexture0, StageTexCoord(0)) : vec4(1.0);
        current = Stage(0, current, tex0);
        if (cStageColor[1].x != 1)
        {
            vec4 tex1 = uStageInfo[1].y != 0 ? texture(uTexture1, StageTexCoord(1)) : vec4(1.0);
            current = Stage(1, current, tex1);
        }
    }
    if (cSpecular)
        current.rgb = min(current.rgb + vSpecular.rgb, vec3(1.0));
    if (cAlphaTest.x != 0 && !Compare(cAlphaTest.y, int(current.a * 255.0 + 0.5), uAlphaTest.z))
        discard;
    fragColor = current;
}
)GLSL";

// Draws the presented image without a vertex buffer. Vertex IDs 0 to 3 map through their low bit
// and bit 1 to the corners (0,0), (1,0), (0,1) and (1,1). Vertex 2, for example, lands on (x0, y1)
// with texture coordinate (0,1). The texture coordinate equals the corner, so the x0,y0 corner of
// uRect samples the image's first row and column.
const char* const kPresentVertexShader = R"GLSL(#version 330 core
uniform vec4 uRect; // x0, y0, x1, y1 in normalized device coordinates
out vec2 vTexCoord;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vTexCoord = corner;
    gl_Position = vec4(mix(uRect.xy, uRect.zw, corner), 0.0, 1.0);
}
)GLSL";

// Passes each channel through the ramp. The colour is rounded to 0..255 and clamped, and that
// index picks a texel in the ramp's matching channel. For example, red 0.5 becomes int(128.0) =
// 128 and reads the red of ramp texel 128. In exact mode, gl_FragCoord's pixel-centre coordinates
// truncate to the pixel index, so output pixel (x,y) reads image texel (x,y) unfiltered.
const char* const kPresentFragmentShader = R"GLSL(#version 330 core
uniform sampler2D uImage;
uniform sampler2D uRamp; // 256 x 1, the brightness table per channel
uniform int uExact;      // 1: one output pixel per back-buffer pixel, read without filtering
in vec2 vTexCoord;
out vec4 fragColor;
void main()
{
    vec3 c = uExact != 0 ? texelFetch(uImage, ivec2(gl_FragCoord.xy), 0).rgb : texture(uImage, vTexCoord).rgb;
    ivec3 i = clamp(ivec3(c * 255.0 + 0.5), ivec3(0), ivec3(255));
    fragColor = vec4(texelFetch(uRamp, ivec2(i.r, 0), 0).r, texelFetch(uRamp, ivec2(i.g, 0), 0).g,
                     texelFetch(uRamp, ivec2(i.b, 0), 0).b, 1.0);
}
)GLSL";

// The version directive has to be the first line of GLSL, so the head comes first.
// MakeVertexShader and MakeFragmentShader then append their constants and finally the body that
// uses them.
const char* const kShaderHead = "#version 330 core\n" KORVANE_UNIFORM_BLOCK;

#undef KORVANE_UNIFORM_BLOCK

namespace
{
// Which of arg0, arg1 and arg2 (bits 0, 1, 2) an operation reads; the operations that pass their input on
// read none.
int ArgumentsRead(int32_t op)
{
    // The result is a bit mask matching Operation in the fragment shader. Op 2 returns a1 (bit 1,
    // value 2), and op 3 returns a2 (bit 2, value 4). Ops 25 and 26 use all three arguments (7).
    // Ops 4 to 21 other than 17, plus op 24, use a1 and a2 (6). Every other op falls through to
    // `return current` there, so it reads nothing.
    switch (op)
    {
    case 2:
        return 2;
    case 3:
        return 4;
    case 25:
    case 26:
        return 7;
    default:
        return (op >= 4 && op <= 21 && op != 17) || op == 24 ? 6 : 0;
    }
}

// An operation and its arguments as the program sees them: arguments it does not read are zero.
void KeepReadArguments(const int32_t state[4], int32_t out[4])
{
    // The slots keep the stage layout the shader's Stage uses: [0] the operation, [1] arg1, [2]
    // arg2 and [3] arg0. Zeroing the unread slots makes settings that differ only in ignored
    // arguments yield identical keys and identical shader text. For example, op 2 with arg2 = 2
    // and op 2 with arg2 = 0 both come out as {2, arg1, 0, 0}.
    const int read = ArgumentsRead(state[0]);
    out[0] = state[0];
    out[1] = (read & 2) ? state[1] : 0;
    out[2] = (read & 4) ? state[2] : 0;
    out[3] = (read & 1) ? state[3] : 0;
}

// Writes a GLSL constant array with one ivec4 per stage. For example, values {{4,2,0,0},{1,0,0,0}}
// under the name cStageColor produce "const ivec4 cStageColor[2] = ivec4[2](ivec4(4, 2, 0, 0),
// ivec4(1, 0, 0, 0));".
void AppendIvec4Pair(std::string& text, const char* name, const int32_t values[kStageCount][4])
{
    text += "const ivec4 ";
    text += name;
    text += "[2] = ivec4[2](";
    for (uint32_t s = 0; s < kStageCount; ++s)
    {
        text += s ? ", ivec4(" : "ivec4(";
        for (int i = 0; i < 4; ++i)
            text += (i ? ", " : "") + std::to_string(values[s][i]);
        text += ")";
    }
    text += ");\n";
}

// Gives the GLSL spelling of a flag, for the constant declarations.
const char* Bool(int32_t value)
{
    return value ? "true" : "false";
}
} // namespace

// Pulls from the uniform block only the settings the generated code depends on: lightFlags[0] as
// lighting, lightFlags[2] as specular, the stage operations with their read arguments, and the
// alpha-test switch and function. Everything else, such as the alpha reference uAlphaTest.z, stays
// a uniform, so changing it needs no new program.
PPipelineKey MakePipelineKey(const PUniformBlock& block)
{
    PPipelineKey key;
    key.lighting = block.lightFlags[0] != 0;
    key.specular = block.lightFlags[2] != 0;
    // A stage whose colour operation is "disable" ends the cascade: it and the stages after it are not run.
    for (uint32_t s = 0; s < kStageCount; ++s)
    {
        // The operation is stored before the break so that a disabling stage still records 1. The
        // fragment shader's main tests cStageColor[s].x != 1 to decide whether to run a stage. If
        // stage 0 is 1, neither stage runs and the output starts from vDiffuse. Stages after the
        // break keep whatever the key's initial values are.
        key.stageColor[s][0] = block.stageColor[s][0];
        if (block.stageColor[s][0] == 1)
            break;
        KeepReadArguments(block.stageColor[s], key.stageColor[s]);
        // Alpha "disable" keeps the alpha of the stage's input.
        key.stageAlpha[s][0] = block.stageAlpha[s][0];
        // For an alpha operation of 1, Stage keeps current.a, so the arguments are not copied.
        if (block.stageAlpha[s][0] != 1)
            KeepReadArguments(block.stageAlpha[s], key.stageAlpha[s]);
    }
    // The enable is reduced to 0 or 1, and the function is kept only when the test is on, so all
    // disabled tests share one key. In the shader, alpha is compared as int(a * 255 + 0.5); for
    // example, 0.5 gives 128. Function 1 never passes, 2 to 7 are <, ==, <=, >, != and >=, and any
    // other value always passes.
    key.alphaTest[0] = block.alphaTest[0] != 0;
    key.alphaTest[1] = key.alphaTest[0] ? block.alphaTest[1] : 0;
    return key;
}

std::string MakeVertexShader(const PPipelineKey& key)
{
    std::string text = kShaderHead;
    text += std::string("const bool cLighting = ") + Bool(key.lighting) + ";\n";
    text += std::string("const bool cSpecular = ") + Bool(key.specular) + ";\n";
    return text + kVertexShaderBody;
}

// The fragment program runs stage 1 only inside stage 0's branch, matching the cascade
// MakePipelineKey records. A stage samples its texture only when uStageInfo[s].y is nonzero and
// otherwise uses white. uStageInfo[s].x == 1 selects the second texture coordinate set. When
// cSpecular is true, the specular colour is added with saturation before the alpha test.
std::string MakeFragmentShader(const PPipelineKey& key)
{
    std::string text = kShaderHead;
    text += std::string("const bool cSpecular = ") + Bool(key.specular) + ";\n";
    AppendIvec4Pair(text, "cStageColor", key.stageColor);
    AppendIvec4Pair(text, "cStageAlpha", key.stageAlpha);
    text += "const ivec2 cAlphaTest = ivec2(" + std::to_string(key.alphaTest[0]) + ", " +
            std::to_string(key.alphaTest[1]) + ");\n";
    return text + kFragmentShaderBody;
}
} // namespace fixedfunction
