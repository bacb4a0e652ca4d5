// The BMP decoder over arbitrary bytes.

#include "image_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imagefuzz::Run(DecodeBmp, data, size);
    return 0;
}
