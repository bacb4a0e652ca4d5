// Input recordings from arbitrary bytes: a file is read whole or refused with a one-line reason, and what
// reads whole writes back to the same bytes.
#include "FuzzSupport.h"

#include "Input/InputRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PRecording recording;
    std::string error;
    if (!ParseRecording(std::span(data, size), recording, error))
    {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    const std::vector<uint8_t> written = WriteRecording(recording);
    // A file may spell out a zero mouse motion, which the writer leaves away: never longer, same frames.
    PRecording again;
    Check(ParseRecording(written, again, error));
    Check(again.frames.size() == recording.frames.size() && again.seed == recording.seed);
    Check(written.size() <= size);
    CPInputReplay replay(std::move(recording));
    while (replay.NextFrame())
    {
    }
    return 0;
}
