// The font description reader over arbitrary text, then a text of every byte built with the result through
// the font manager's path: quads stay whole and their indices inside the mesh.

#include "FuzzSupport.h"

#include "core/RefObject.h"
#include "scene/RenderObject.h"
#include "ui/FontManager.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        RefPtr<SPFont> font = MakeRef<SPFont>();
        CPFontManager fonts;
        RefPtr<CPRenderObject> text = MakeRef<CPRenderObject>("text");
        // The input as a font name: no font of that name is loaded.
        fonts.BuildText(0, 0, InputText(data, size), text.Get(), "abc");
        Check(text->GetVertices().empty() && text->GetIndices().empty());

        if (ParseFontDescription(InputText(data, size), *font) == PFontParse::kOk)
        {
            fonts.AddFont("f", font);
            std::string every(256, '\0');
            for (int c = 0; c < 256; ++c)
                every[static_cast<size_t>(c)] = static_cast<char>(c);
            fonts.BuildText(0, 0, "f", text.Get(), every);
            Check(text->GetVertices().size() == 4 * 256 && text->GetIndices().size() == 6 * 256);
            for (uint16_t index : text->GetIndices())
                Check(index < 4 * 256);
        }
    }
    DestroyAllObjects(false);
    return 0;
}
