// The effect list over arbitrary text, with no output open: every line read, then sounds asked for by the
// names of the text.

#include "FuzzSupport.h"

#include "core/RefObject.h"
#include "Sound/NAudio.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CNAudio audio;
        const std::string_view text = InputText(data, size);
        audio.LoadSoundList(text);
        const std::string first(text.substr(0, text.find(';')));
        if (RefPtr<CNSound> sound = audio.GetSound(first))
        {
            Check(!sound->HasBuffer());
            sound->Play();
            Check(!sound->IsPlaying());
        }
        audio.GetSound("boom");
    }
    CollectDeletedObjects();
    return 0;
}
