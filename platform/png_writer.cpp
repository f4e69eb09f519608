// Screenshots as PNG through libpng: 8-bit RGB, no time stamp, so equal pictures give equal files.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/test_mode.h"

namespace {

// Deleter for the unique_ptr below, so the file is closed on every return from writePicturePng,
// including the ones after a libpng failure.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Everything libpng may skip with longjmp lives outside this function.
bool writeRows(std::FILE* file, png_structp png, png_infop info, const std::vector<png_bytep>& rows, int32_t width,
               int32_t height) {
    // libpng reports an error by jumping back here with a non-zero value; the function then
    // returns false and the caller still destroys the structs.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Bit depth 8 with RGB colour type means three bytes a pixel, which is the layout
    // writePicturePng builds in bytes.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePicturePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height) {
    // Null pixels, a side of zero or less, or a side over 16384 are refused, so the buffer below
    // is at most 16384 x 16384 x 3 bytes.
    if (!pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0, count = static_cast<size_t>(width) * static_cast<size_t>(height); i < count; ++i) {
        // Each pixel is read as 0x00RRGGBB and the top byte is dropped: 0x00FF8000 becomes the
        // bytes FF 80 00.
        bytes[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        bytes[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        bytes[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // Rows run top to bottom, width x 3 bytes each with no padding: row 2 of a 10-pixel-wide
    // picture starts at byte 60.
    for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = bytes.data() + static_cast<size_t>(y) * width * 3;

    // "wb" truncates any file already at path; it is opened before the libpng structs so that a
    // failure here needs no cleanup.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const bool written = writeRows(file.get(), png, info, rows, width, height);
    // Runs whether writeRows finished or jumped out, and frees both structs.
    png_destroy_write_struct(&png, &info);
    // Flushed before the closer runs, so an error in writing the buffered tail still makes the
    // call return false.
    if (std::fflush(file.get()) != 0) return false;
    return written;
}
