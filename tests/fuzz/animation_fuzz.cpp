// The animation reader over arbitrary data, and every track it yields played on an object for a few frames,
// once through and once looping.

#include "FuzzSupport.h"

#include "core/GlobalTimer.h"
#include "core/RefObject.h"
#include "files/FileReader.h"
#include "resources/Animation.h"
#include "scene/RenderObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckFailsOnlyOnOverrun(data, size, ParseAnimationFile);
    {
        CPFileReader reader = InputReader(data, size);
        const PAnimationTable table = ReadAnimationTable(reader);
        RefPtr<CPRenderObject> target = MakeRef<CPRenderObject>("target");
        for (const auto& [name, track] : table)
        {
            track->SetTarget(target.Get());
            for (bool loop : {false, true})
            {
                track->SetLoop(loop);
                track->Seek(0.0f);
                for (float step : {0.0f, 0.016f, 0.5f, 3.0f, 1e9f})
                {
                    g_deltaTime = step;
                    track->Update();
                    Check(track->GetKeyCount() == 0 ||
                          (track->GetSegment() >= 0 && track->GetSegment() < track->GetKeyCount()));
                }
            }
            track->SetTarget(nullptr);
        }
    }
    g_deltaTime = 0.0f;
    DestroyAllObjects(false); // the tracks and their target; nothing else lives here
    return 0;
}
