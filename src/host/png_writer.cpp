/*
 * Encodes a frame row by row through libpng and reports failure as text. The error callback fills
 * a string owned by write_png and jumps back into it, so libpng failures leave through one cleanup
 * branch.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace basrun::host {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors by longjmp; this keeps the message and turns the jump into a return.
void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng requires that an error handler never returns.
    png_longjmp(png, 1);
}

}  // namespace

std::string write_png(const platform::Frame& frame, const std::string& path) {
    // Checked before fopen, whose "wb" mode would already have emptied an existing file.
    if (frame.width == 0 || frame.height == 0) return "empty frame";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return path + ": " + std::strerror(errno);

    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, nullptr);
    if (png == nullptr) return "cannot start the PNG writer";
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so a jump back skips no destructor and the row is still freed on
    // return.
    std::vector<png_byte> row(size_t(frame.width) * 3);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return error.empty() ? "cannot write " + path : path + ": " + error;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t pixel = frame.at(x, y);
            // Pixel 0x123456 becomes the bytes 0x12, 0x34, 0x56; the cast drops higher bits.
            row[size_t(x) * 3] = png_byte(pixel >> 16);
            row[size_t(x) * 3 + 1] = png_byte(pixel >> 8);
            row[size_t(x) * 3 + 2] = png_byte(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail only here, and FileCloser ignores the result of fclose.
    if (std::fflush(file.get()) != 0) return path + ": " + std::strerror(errno);
    return {};
}

}  // namespace basrun::host
