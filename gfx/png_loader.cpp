// PNG decoding through libpng into bottom-up blue/green/red/alpha pixels, and masked pictures.
#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "gfx/loaders.h"
#include "res/fatal.h"

namespace {

// Everything a decode owns, kept in memory the error jump cannot bypass.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* row = nullptr;
    uint8_t* pixels = nullptr;  // rows bottom-up when done (a large picture's from the top while decoding)
    size_t capacity = 0;        // bytes held at pixels
    lmfSTREAM* source = nullptr;
    uint64_t pastEnd = 0;  // end bytes handed out after the source ran dry
    int32_t width = 0;
    int32_t height = 0;

    ~PngDecode() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        delete[] row;
        delete[] pixels;
    }
};

// How far past its end a source is read (as end bytes) before the decode gives up. libpng reads
// ahead a little, so a picture whose rows are all in stays readable; a chunk that claims gigabytes
// past the end stops here instead of costing seconds of end bytes.
constexpr uint64_t kMaxBytesPastEnd = 1 << 20;

void readFromStream(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngDecode*>(png_get_io_ptr(png));
    lmfSTREAM* stream = job->source;
    size_t done = 0;
    while (done < length) {
        const int32_t part = static_cast<int32_t>(length - done > INT32_MAX ? INT32_MAX : length - done);
        const int32_t got = lmfStreamRead(stream, data + done, part);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // A short read is not an error of its own: the missing bytes read as the stream's end bytes,
    // and libpng then finds the data broken.
    if (done < length) {
        std::memset(data + done, kStreamEndByte, length - done);
        job->pastEnd += length - done;
        if (job->pastEnd > kMaxBytesPastEnd) png_error(png, "read past the end of the data");
    }
}

// Deflate expands its input at most 1032 times; a picture whose rows (with their filter bytes)
// need more than that of the stream cannot be complete.
constexpr uint64_t kMaxInflateRatio = 1032;
// Pixel memory grows as rows arrive, from this many bytes (or the whole picture when smaller).
constexpr size_t kFirstPixelBytes = 1 << 18;
// A picture of at most this many pixel bytes (1024 x 1024 and more) gets them all at once, and its
// rows go straight to their places from the bottom: no copies while growing and no flip. Only a
// larger claim grows as it is proven by rows.
constexpr size_t kWholePictureBytes = size_t{8} << 20;

// Makes room for `needed` bytes of pixels, keeping the rows already decoded. Growing by doubling
// costs at most one extra copy of the picture, and a picture whose data ends early never gets
// the memory its header claims.
void reservePixels(PngDecode& job, size_t needed, size_t total) {
    if (needed <= job.capacity) return;
    size_t grown = job.capacity == 0 ? kFirstPixelBytes : job.capacity * 2;
    if (grown < needed) grown = needed;
    if (grown > total) grown = total;
    auto* larger = new uint8_t[grown];
    if (job.pixels) std::memcpy(larger, job.pixels, job.capacity);
    delete[] job.pixels;
    job.pixels = larger;
    job.capacity = grown;
}

// Turns rows from the top into rows from the bottom.
void flipRows(uint8_t* pixels, size_t rowBytes, size_t rows) {
    if (rows < 2) return;
    for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes, pixels + bottom * rowBytes);
}

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    fatalError("%s : %s\n", static_cast<const char*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp message) { debugTrace("warning: %s\n", message); }

// Decodes into job.pixels (width x 4 x height, rows bottom-up). False after a fatal error.
bool decodePng(lmfSTREAM* stream, PngDecode& job) {
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(kPngErrorText), onPngError,
                                     onPngWarning);
    if (!job.png) {
        fatalError("png_create_read_struct fault\n");
        return false;
    }
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        fatalError("png_create_info_struct fault\n");
        return false;
    }
    if (setjmp(png_jmpbuf(job.png))) return false;
    job.source = stream;
    png_set_read_fn(job.png, &job, readFromStream);
    png_read_info(job.png, job.info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(job.png, job.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        fatalError("not supoort INTERLACE_ADAM7\n");
        return false;
    }
    if ((colourType & 3) == 0) {
        fatalError("not support mono color\n");
        return false;
    }
    if (bitDepth != 8) {
        fatalError("color_type = %d,  bit_depth = %d. not support\n", colourType, bitDepth);
        return false;
    }
    // The pixel memory's byte count is a 32-bit value.
    if (static_cast<uint64_t>(width) * 4 * height > INT32_MAX) png_error(job.png, "image too large");
    // Filter byte and 8-bit samples of a file row: palette index, RGB or RGBA.
    const uint64_t fileRow =
        1 + uint64_t{width} * (colourType == PNG_COLOR_TYPE_PALETTE ? 1 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 4);
    const int32_t streamSize = lmfStreamSize(stream);
    if (streamSize > 0 && fileRow * height > kMaxInflateRatio * static_cast<uint64_t>(streamSize))
        png_error(job.png, "image larger than its data");
    png_set_bgr(job.png);
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    uint8_t paletteColours[256][3] = {};
    if (palette) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(job.png, job.info, &entries, &count) & PNG_INFO_PLTE) {
            for (int i = 0; i < count && i < 256; ++i) {
                paletteColours[i][0] = entries[i].blue;
                paletteColours[i][1] = entries[i].green;
                paletteColours[i][2] = entries[i].red;
            }
        }
    }
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool hasTrns = png_get_tRNS(job.png, job.info, &transAlpha, &transCount, &transColour) & PNG_INFO_tRNS;
    png_read_update_info(job.png, job.info);

    const int bytesPerPixel = palette ? 1 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    job.width = static_cast<int32_t>(width);
    job.height = static_cast<int32_t>(height);
    const size_t rowBytes = png_get_rowbytes(job.png, job.info);
    job.row = new uint8_t[rowBytes > static_cast<size_t>(width) * bytesPerPixel ? rowBytes
                                                                                : static_cast<size_t>(width) * bytesPerPixel]();
    const size_t pixelRow = static_cast<size_t>(width) * 4;
    const size_t pixelBytes = pixelRow * height;
    const bool whole = pixelBytes <= kWholePictureBytes;
    if (whole) reservePixels(job, pixelBytes, pixelBytes);
    for (png_uint_32 line = 0; line < height; ++line) {
        png_read_row(job.png, job.row, nullptr);
        if (!whole) reservePixels(job, (line + size_t{1}) * pixelRow, pixelBytes);
        uint8_t* to = job.pixels + (whole ? height - 1 - line : line) * pixelRow;
        const uint8_t* from = job.row;
        for (png_uint_32 x = 0; x < width; ++x, to += 4) {
            if (palette) {
                const uint8_t index = from[x];
                std::memcpy(to, paletteColours[index], 3);
                to[3] = hasTrns && transAlpha && index < transCount ? transAlpha[index] : 255;
            } else if (bytesPerPixel == 3) {
                const uint8_t* p = from + x * 3;
                std::memcpy(to, p, 3);
                const bool transparent = hasTrns && transColour && p[0] == (transColour->blue & 0xFF) &&
                                         p[1] == (transColour->green & 0xFF) && p[2] == (transColour->red & 0xFF);
                to[3] = transparent ? 0 : 255;
            } else {
                std::memcpy(to, from + x * 4, 4);
            }
        }
    }
    if (!whole) flipRows(job.pixels, pixelRow, height);
    return true;
}

}  // namespace

lmfIMAGE_PNG* lmfImageCreatePng(lmfSTREAM* stream) {
    if (!stream) return nullptr;
    PngDecode job;
    if (!decodePng(stream, job)) return nullptr;
    auto* image = new lmfIMAGE_PNG();
    image->adoptPixels(std::unique_ptr<uint8_t[]>(job.pixels), job.width, job.height);
    job.pixels = nullptr;
    return image;
}

lmfIMAGE_PNG* lmfImageCreatePngMasked(lmfSTREAM* picture, lmfSTREAM* mask) {
    lmfIMAGE_PNG* image = lmfImageCreatePng(picture);
    if (!image || !mask) return image;
    PngDecode job;
    if (!decodePng(mask, job)) {
        lmfImageRelease(image);
        return nullptr;
    }
    // A smaller mask covers the bottom-left part; a larger one is cut to the picture.
    const int32_t rows = job.height < image->height ? job.height : image->height;
    const int32_t columns = job.width < image->width ? job.width : image->width;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* from = job.pixels + static_cast<size_t>(i) * job.width * 4;
        uint8_t* to = image->pixels + static_cast<size_t>(i) * image->stride;
        for (int32_t j = 0; j < columns; ++j) to[j * 4 + 3] = from[j * 4];
    }
    return image;
}
