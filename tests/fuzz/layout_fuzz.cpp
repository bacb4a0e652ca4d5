// The interface layout reader over arbitrary text, then pointer events over the result: the batch always
// holds whole quads whose indices stay inside it.

#include "FuzzSupport.h"

#include "core/RefObject.h"
#include "ui/Interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        RefPtr<CPInterface> interface = MakeRef<CPInterface>();
        interface->LoadLayoutText(InputText(data, size));
        interface->Activate(22);
        for (float p : {0.0f, 1.0f, 100.5f, 400.0f})
        {
            interface->PointerMove(p, p);
            interface->PointerPress(0, p, p);
            interface->PointerRelease(0, p + 1, p);
        }
        const size_t vertices = interface->GetVertices().size();
        Check(vertices % 4 == 0 && interface->GetIndices().size() == vertices / 4 * 6);
        for (uint16_t index : interface->GetIndices())
            Check(index < vertices);
        interface->Deactivate();
    }
    DestroyAllObjects(false); // a button holds its images: one collection frees only the first link
    return 0;
}
