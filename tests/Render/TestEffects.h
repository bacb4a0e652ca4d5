#pragma once
// Effect files for the renderer's tests and benchmarks.

#include <string>

namespace rendertest
{
// A technique of one pass that sets `states` (assignments, each ended by ';') and has its first texture
// stage modulate "tex0" by the vertex colour, the second stage off.
inline std::string OnePassEffect(const std::string& states)
{
    return "texture tex0;\n"
           "technique T\n"
           "{\n"
           "    pass P0\n"
           "    {\n"
           "        " +
           states +
           "\n"
           "        Texture[0] = <tex0>;\n"
           "        ColorOp[0] = Modulate;\n"
           "        ColorArg1[0] = Texture;\n"
           "        ColorArg2[0] = Diffuse;\n"
           "        ColorOp[1] = Disable;\n"
           "    }\n"
           "}\n";
}
} // namespace rendertest
