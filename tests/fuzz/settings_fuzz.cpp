// Applies every line of the input as a settings line, with an integer and a float setting registered.
#include "FuzzSupport.h"

#include "resources/Settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
int32_t g_fuzzInt = 640;
float g_fuzzFloat = 0.5f;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPSettingsRegistry* registry = []
    {
        auto* made = new CPSettingsRegistry;
        made->Register("screenWidth", MakeRef<CPIntDator>(&g_fuzzInt));
        made->Register("soundVolume", MakeRef<CPFloatDator>(&g_fuzzFloat));
        return made;
    }();

    std::string_view text = InputText(data, size);
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        registry->ApplyLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        Check(std::isfinite(g_fuzzFloat));
    }
    for (const char* name : {"screenWidth", "soundVolume"})
    {
        CPDator* dator = registry->Find(name);
        const std::string shown = dator->ToString();
        Check(dator->Equals(shown));
        // What a dator writes it reads back unchanged.
        dator->Set(shown);
        Check(dator->Equals(shown));
    }
    return 0;
}
