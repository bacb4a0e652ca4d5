// The sound recipe over arbitrary text: what parses synthesises (when it is small enough to do quickly) to
// exactly length x rate samples; what does not names a line.

#include "FuzzSupport.h"

#include "tools/korvane-sfx/SfxRecipe.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(InputText(data, size));
    PSfxRecipe recipe;
    PTextLineError error;
    if (!ParseSfxRecipe(text, recipe, error))
    {
        Check(error.line >= 1 && !error.message.empty());
        return 0;
    }
    if (SfxWork(recipe) > 2e5)
        return 0;
    const std::vector<int16_t> samples = SynthesiseSfx(recipe);
    Check(samples.size() == static_cast<size_t>(recipe.length * recipe.rate));
    return 0;
}
