// JPG through libjpeg-turbo. The stb_image release we build on writes and reads outside its Huffman tables
// on corrupt files (our fuzzing finds both within a minute), so JPEG goes to the library made and fuzzed
// for it. libjpeg reports errors through a callback that must not return: it jumps back here, and so does
// every warning.

#include "Render/Device/ImageLoad.h"

#include <csetjmp>
#include <cstdio> // Required by jpeglib.h: FILE, size_t

#include <jpeglib.h>

using imageload_detail::CheckImageSize;
using imageload_detail::Fail;

namespace
{
// More scans than any encoder writes: a progressive file with thousands of tiny scans only burns time.
constexpr int kMaxScans = 500;

struct PJpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<PJpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning is corrupt data the decoder would paper over (a file cut short gets a made-up end, a damaged
// segment is skipped) and draw as grey or garbled blocks: it fails the image like an error. Trace messages
// (levels 1 and up) stay silent.
void OnMessage(j_common_ptr info, int level)
{
    if (level < 0)
        OnError(info);
}

void OnProgress(j_common_ptr info)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxScans)
    {
        auto* errors = reinterpret_cast<PJpegErrors*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
        std::longjmp(errors->jump, 1);
    }
}
} // namespace

bool DecodeJpg(const void* data, size_t size, PImage& out, std::string* error, const PImageLimits& limits)
{
    out = PImage();
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 3 || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF)
        return Fail(error, "JPG: no signature of this format");

    // Everything with a destructor lives outside the part a jump can leave.
    std::vector<uint8_t> pixels;
    std::string sizeError;
    jpeg_decompress_struct info{};
    PJpegErrors errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.emit_message = OnMessage;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return Fail(error, std::string("JPG: ") + errors.message);
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = OnProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, p, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!CheckImageSize(info.image_width, info.image_height, limits, &sizeError))
    {
        jpeg_destroy_decompress(&info);
        return Fail(error, "JPG: " + sizeError);
    }
    // The decoder's own buffers (whole-image coefficients of a progressive file) within a budget.
    info.mem->max_memory_to_use = (64L << 20) + 16L * long(info.image_width) * long(info.image_height);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const size_t width = info.output_width, height = info.output_height;
    pixels.resize(width * height * 4);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = &pixels[size_t(info.output_scanline) * width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);

    if (cmyk)
        // Adobe's files store CMYK inverted: each channel already is (255 - ink).
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            const unsigned k = pixels[i + 3];
            for (int c = 0; c < 3; ++c)
                pixels[i + size_t(c)] = uint8_t((pixels[i + size_t(c)] * k + 127) / 255);
            pixels[i + 3] = 255;
        }
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.pixels = std::move(pixels);
    return true;
}
