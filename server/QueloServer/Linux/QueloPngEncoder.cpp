#include "Linux/QueloPngEncoder.h"

#include "QueloLogThread.h"

#include <png.h>

#include <new>
#include <vector>

namespace {

// The largest side PNG allows that our row buffer can still hold.
const unsigned kMaxSide = 1u << 16;

struct Output {
    std::string* png;
};

void writeBytes(png_structp writer, png_bytep data, png_size_t length)
{
    Output* output = static_cast<Output*>(png_get_io_ptr(writer));
    bool stored = true;
    try {
        output->png->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        stored = false;
    }
    // Outside the catch block: png_error does not return.
    if (!stored)
        png_error(writer, "out of memory");
}

void flushNothing(png_structp) {}

void reportError(png_structp writer, png_const_charp message)
{
    QueloLog(LOG_TYPE::ERROR, "PNG: %s", message);
    png_longjmp(writer, 1);
}

void reportWarning(png_structp, png_const_charp message)
{
    QueloLog(LOG_TYPE::WARNING, "PNG: %s", message);
}

// Holds nothing that needs destroying between setjmp and a longjmp out of
// libpng: the row buffer and the output live in the caller.
bool writeImage(png_structp writer, png_infop info, unsigned width, unsigned height,
                const QueloPngEncoder::RowSource* rows, unsigned char* row, const QueloPngEncoder::Settings* settings)
{
    if (setjmp(png_jmpbuf(writer)))
        return false;
    png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer, settings->compressionLevel);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, settings->filters < 0 ? PNG_FILTER_SUB : settings->filters);
    png_write_info(writer, info);
    for (unsigned y = 0; y < height; ++y) {
        (*rows)(y, row);
        png_write_row(writer, row);
    }
    png_write_end(writer, info);
    return true;
}

} // namespace

bool QueloPngEncoder::encodeRgb(unsigned width, unsigned height, const RowSource& rows, std::string& png)
{
    return encodeRgb(width, height, rows, png, Settings());
}

bool QueloPngEncoder::encodeRgb(unsigned width, unsigned height, const RowSource& rows, std::string& png,
                                const Settings& settings)
{
    png.clear();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !rows) {
        QueloLog(LOG_TYPE::ERROR, "PNG: cannot encode an image of %ux%u pixels", width, height);
        return false;
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, reportError, reportWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    bool written = false;
    try {
        std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
        png.reserve(static_cast<size_t>(width) * height);
        Output output{&png};
        if (info != nullptr) {
            png_set_write_fn(writer, &output, writeBytes, flushNothing);
            written = writeImage(writer, info, width, height, &rows, row.data(), &settings);
        }
    } catch (const std::bad_alloc&) {
        QueloLog(LOG_TYPE::ERROR, "PNG: out of memory for an image of %ux%u pixels", width, height);
        written = false;
    }
    png_destroy_write_struct(&writer, info != nullptr ? &info : nullptr);
    if (!written)
        png.clear();
    return written;
}
