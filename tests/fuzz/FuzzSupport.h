#pragma once
// Shared by the fuzz targets: the check that ends a run when a promise is broken (libFuzzer keeps the input),
// and the input seen as text or as a file.

#include "files/FileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Aborts unless `condition` holds.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The input as text (any bytes, zero bytes included).
inline std::string_view InputText(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A reader over the input, as a loader would have it after loading a file of these bytes.
inline CPFileReader InputReader(const uint8_t* data, size_t size)
{
    CPFileReader reader("fuzz");
    reader.LoadFromMemory(data, size);
    return reader;
}

// Whether `text` holds an ASCII capital, for readers that promise lower-cased names.
inline bool HasUpperAscii(std::string_view text)
{
    for (char c : text)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}

// A record parser over the input: it answers false only when it ran out of bytes (an impossible count reads
// as running out).
template <class PFile>
void CheckFailsOnlyOnOverrun(const uint8_t* data, size_t size, bool (*parse)(CPFileReader&, PFile&))
{
    CPFileReader reader = InputReader(data, size);
    PFile file;
    Check(parse(reader, file) || reader.IsOverrun());
}
