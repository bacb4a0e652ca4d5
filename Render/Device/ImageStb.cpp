// PNG and BMP through stb_image, and PNG writing through stb_image_write. Both implementations are compiled
// here, once. Only the two decoders we use are compiled in (TGA and JPG have their own), and every
// allocation stb makes goes through a budget that depends on the image's declared size, so a small file
// that claims a huge image or inflates without end can't take gigabytes.

#include "Render/Device/ImageLoad.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// The budget of the decode running on this thread; 0 means no decode is running.
thread_local size_t g_stbBudget = 0;
thread_local size_t g_stbInUse = 0;

constexpr size_t kBlockHeader = 16; // keeps the block size and the caller's 16-byte alignment

void* BudgetMalloc(size_t size)
{
    if (size > g_stbBudget || g_stbBudget - size < g_stbInUse)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    g_stbInUse += size;
    return block + kBlockHeader;
}

void BudgetFree(void* p)
{
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kBlockHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    g_stbInUse -= size;
    std::free(block);
}

void* BudgetRealloc(void* p, size_t size)
{
    if (!p)
        return BudgetMalloc(size);
    auto* block = static_cast<unsigned char*>(p) - kBlockHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && (size - old > g_stbBudget || g_stbBudget - (size - old) < g_stbInUse))
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    g_stbInUse = g_stbInUse - old + size;
    return grown + kBlockHeader;
}
} // namespace

#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_MALLOC(size) BudgetMalloc(size)
#define STBI_REALLOC(p, size) BudgetRealloc(p, size)
#define STBI_FREE(p) BudgetFree(p)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FALLBACK
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wall"
#pragma clang diagnostic ignored "-Wextra"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma clang diagnostic pop

#include <cstdio>

using imageload_detail::CheckImageSize;
using imageload_detail::Fail;

namespace
{
// Faults of the stb_image release we build on, refused before it sees them.
//
// PNG: a first IDAT chunk of no bytes makes the decoder copy into a buffer it hasn't made yet.
bool CheckPngChunks(const uint8_t* p, size_t size, std::string& reason)
{
    size_t pos = 8;
    while (pos + 8 <= size)
    {
        const uint32_t length =
            uint32_t(p[pos]) << 24 | uint32_t(p[pos + 1]) << 16 | uint32_t(p[pos + 2]) << 8 | p[pos + 3];
        if (std::memcmp(p + pos + 4, "IDAT", 4) == 0)
        {
            if (length == 0)
            {
                reason = "an empty first IDAT chunk";
                return false;
            }
            return true;
        }
        if (length > size - pos - 8)
            return true;
        pos += 12 + size_t(length);
    }
    return true;
}

uint32_t Get16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | Get16(p + 2) << 16;
}

// BMP: stb reads zeros past the end of the data, so a file cut short would draw black rows. Its header and
// every row of pixels that stb reads (up to the last pixel; the padding of the last row may be missing) must
// be in the file. Headers stb refuses anyway are left to its own reasons.
bool CheckBmpData(const uint8_t* p, size_t size, std::string& reason)
{
    if (size < 18)
    {
        reason = "the header is truncated";
        return false;
    }
    const uint32_t headerSize = Get32(p + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return true;
    if (size < 14 + size_t(headerSize))
    {
        reason = "the header is truncated";
        return false;
    }
    const bool os2 = headerSize == 12;
    const int64_t width = os2 ? int64_t(Get16(p + 18)) : int64_t(int32_t(Get32(p + 18)));
    const int64_t height = os2 ? int64_t(Get16(p + 20)) : int64_t(int32_t(Get32(p + 22)));
    const int64_t bits = Get16(p + (os2 ? 24 : 28));
    const uint32_t compression = os2 ? 0 : Get32(p + 30);
    const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const int64_t rows = height < 0 ? -height : height;
    constexpr int64_t kLargest = int64_t(1) << 24; // far beyond the size limits; keeps the sums below exact
    if (!known || width <= 0 || rows == 0 || width > kLargest || rows > kLargest ||
        (compression != 0 && compression != 3))
        return true;
    const int64_t stride = (width * bits + 31) / 32 * 4;
    const int64_t needed = int64_t(Get32(p + 10)) + stride * (rows - 1) + (width * bits + 7) / 8;
    if (needed > int64_t(size))
    {
        reason = "the pixel data is truncated (" + std::to_string(size) + " of " + std::to_string(needed) +
                 " bytes)";
        return false;
    }
    return true;
}

bool DecodeWithStb(const char* format, bool (*matches)(const uint8_t*, size_t),
                   bool (*check)(const uint8_t*, size_t, std::string&), const void* data, size_t size,
                   PImage& out, std::string* error, const PImageLimits& limits)
{
    out = PImage();
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || !matches(p, size))
        return Fail(error, std::string(format) + ": no signature of this format");
    if (size > size_t(std::numeric_limits<int>::max()))
        return Fail(error, std::string(format) + ": the file is too large");
    std::string reason;
    if (!check(p, size, reason))
        return Fail(error, std::string(format) + ": corrupt data: " + reason);

    int width = 0, height = 0, components = 0;
    // Reading the header takes a little memory.
    g_stbBudget = size_t(1) << 20;
    g_stbInUse = 0;
    const int known = stbi_info_from_memory(p, int(size), &width, &height, &components);
    g_stbBudget = 0;
    if (!known)
        return Fail(error, std::string(format) + ": " +
                               (stbi_failure_reason() ? stbi_failure_reason() : "bad header"));
    // A BMP stored top-down has a negative height in its header, and the header read reports it as it is.
    if (height < 0 && height != INT_MIN)
        height = -height;
    if (!CheckImageSize(width, height, limits, error))
    {
        if (error)
            *error = std::string(format) + ": " + *error;
        return false;
    }
    // Room for the decoder's own buffers of a well-formed file of this size (a 16-bit PNG keeps its
    // inflated rows, the 16-bit pixels and the 8-bit result at once) and for its tables.
    g_stbBudget = size_t(64) << 20;
    g_stbBudget += size_t(width) * size_t(height) * 32;
    g_stbInUse = 0;
    unsigned char* pixels = stbi_load_from_memory(p, int(size), &width, &height, &components, 4);
    bool ok = pixels != nullptr;
    if (!ok)
        Fail(error,
             std::string(format) + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "corrupt data"));
    else if (!CheckImageSize(width, height, limits, error))
        ok = false;
    else
    {
        out.width = width;
        out.height = height;
        out.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    stbi_image_free(pixels);
    g_stbBudget = 0;
    return ok;
}

bool IsPng(const uint8_t* p, size_t size)
{
    return size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0;
}
bool IsBmp(const uint8_t* p, size_t size)
{
    return size >= 2 && p[0] == 'B' && p[1] == 'M';
}

void AppendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
}
} // namespace

bool DecodePng(const void* data, size_t size, PImage& out, std::string* error, const PImageLimits& limits)
{
    return DecodeWithStb("PNG", IsPng, CheckPngChunks, data, size, out, error, limits);
}

bool DecodeBmp(const void* data, size_t size, PImage& out, std::string* error, const PImageLimits& limits)
{
    return DecodeWithStb("BMP", IsBmp, CheckBmpData, data, size, out, error, limits);
}

std::vector<uint8_t> EncodePng(int32_t width, int32_t height, const uint8_t* rgba)
{
    std::vector<uint8_t> bytes;
    if (width <= 0 || height <= 0 || !rgba)
        return bytes;
    if (!stbi_write_png_to_func(AppendBytes, &bytes, width, height, 4, rgba, width * 4))
        bytes.clear();
    return bytes;
}

bool SavePngFile(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba)
{
    const std::vector<uint8_t> bytes = EncodePng(width, height, rgba);
    if (bytes.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
