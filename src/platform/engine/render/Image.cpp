/*
 * Converts between encoded PNG or JPEG bytes and packed RGBA8 pixels. Decode looks at the leading
 * bytes and hands over to one decoder; both decoders read the header, check the size and only then
 * allocate pixels. PNG goes through libpng's simplified calls, which report failure by return
 * value. JPEG goes through libjpeg, whose errors jump out of the library, so that work sits in two
 * helper functions with a custom error manager.
 */
#include "platform/engine/render/Image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace corvanta::platform::engine {
namespace {

// A null error pointer means the caller does not want the reason.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Refuses sizes that would need an unreasonable amount of pixel memory.
bool CheckSize(std::size_t w, std::size_t h, const char* kind, std::string* error) {
    if (w == 0 || h == 0) {
        SetError(error, std::string(kind) + " has no pixels");
        return false;
    }
    // The sides are tested first, so the product is at most 16384 * 16384 and cannot overflow.
    // 16384x4096 is exactly kMaxImagePixels and passes; 16384x4097 is refused.
    if (w > static_cast<std::size_t>(Image::kMaxImageDimension) ||
        h > static_cast<std::size_t>(Image::kMaxImageDimension) || w * h > Image::kMaxImagePixels) {
        SetError(error, std::string(kind) + " is too large: " + std::to_string(w) + "x" +
                            std::to_string(h));
        return false;
    }
    return true;
}

// libjpeg reports fatal errors through a callback that must not return; it jumps back to the
// decoder's set-up point instead. Warnings are recorded so that a truncated file is not
// mistaken for a whole picture.
struct JpegErrorManager {
    // Must stay the first member: libjpeg only knows the address of pub, and the callbacks cast it
    // back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// The text is formatted before the jump because the code at the set-up point destroys cinfo and
// then reports from this buffer.
void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Replaces libjpeg's own handler, so it has to count warnings itself. Only a premature end of data
// marks the picture as truncated; other warnings let decoding go on.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        err->truncated = true;
        (*cinfo->err->format_message)(cinfo, err->message);
    }
    cinfo->err->num_warnings++;
}

// Kept apart from the public function and free of C++ objects between setjmp and the jumps.
[[gnu::noinline]] bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, Image* out,
                                      std::string* error) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // Zeroed first, so that the destroy call after a jump is harmless even if creating the
    // decompressor is what failed.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.message[0] = '\0';
    err.truncated = false;
    // Returns 0 when set up and 1 when OnJpegError jumps here. It has to come before the first
    // libjpeg call that can fail, or the jump would have no valid target.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        SetError(error, std::string("Cannot decode JPEG: ") + err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg has no conversion from these colour spaces to RGBA, so they are refused with a clear
    // reason before decompression starts.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        SetError(error, "Cannot decode JPEG: CMYK pictures are not supported");
        return false;
    }
    if (!CheckSize(cinfo.image_width, cinfo.image_height, "JPEG", error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // A libjpeg-turbo extension that writes four bytes per pixel with opaque alpha, matching the
    // layout of Image. It must be chosen before decompression starts.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    // The cast comes first so that the whole product is computed in size_t rather than int.
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 4);
    const std::size_t stride = static_cast<std::size_t>(out->width) * 4;
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
    // row's address.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // libjpeg pads a file that ends early and finishes normally, so the flag is the only sign of
    // it. By now out is already filled; DecodeJpeg drops it when this answers false.
    if (err.truncated) {
        SetError(error, std::string("Cannot decode JPEG: ") + err.message);
        return false;
    }
    return true;
}

[[gnu::noinline]] bool EncodeJpegInto(const Image* img, int quality,
                                      std::vector<std::uint8_t>* out) {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.truncated = false;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0 libjpeg allocates the output itself and grows it as needed.
    // The memory then belongs to this function, which copies it and releases it with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(img->width);
    cinfo.image_height = static_cast<JDIMENSION>(img->height);
    // Four components must agree with the RGBA input colour space, and both must be set before
    // jpeg_set_defaults, which derives the file's colour settings from them.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(img->width) * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but it only reads the input rows.
        JSAMPROW row = const_cast<JSAMPLE*>(img->pixels.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last bytes and stores the final buffer and size, so the copy into out
    // has to come after it.
    jpeg_finish_compress(&cinfo);
    out->assign(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

}  // namespace

// Negative sizes become 0, which gives an empty picture rather than a huge allocation.
Image::Image(int w, int h, std::uint32_t rgba) : width(w > 0 ? w : 0), height(h > 0 ? h : 0) {
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Shifting fixes the byte order on any machine: 0x11223344 is stored as 0x11, 0x22, 0x33,
        // 0x44, red first.
        pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<std::uint8_t>(rgba);
    }
}

std::uint32_t Image::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

void Image::SetPixel(int x, int y, std::uint32_t rgba) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    p[0] = static_cast<std::uint8_t>(rgba >> 24);
    p[1] = static_cast<std::uint8_t>(rgba >> 16);
    p[2] = static_cast<std::uint8_t>(rgba >> 8);
    p[3] = static_cast<std::uint8_t>(rgba);
}

bool Image::IsPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is tested first, so short input is answered with false and never read past its
    // end.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool Image::IsJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Image> Image::DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // Reads only the header, which is enough to check the size before the pixels are allocated.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        SetError(error, std::string("Cannot decode PNG: ") + png.message);
        return std::nullopt;
    }
    if (!CheckSize(png.width, png.height, "PNG", error)) {
        png_image_free(&png);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which computes the buffer size from it. libpng converts grey,
    // palette and other PNG kinds to this format.
    png.format = PNG_FORMAT_RGBA;
    Image img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.pixels.resize(PNG_IMAGE_SIZE(png));
    // Row stride 0 means tightly packed rows, top row first. libpng releases its own state once
    // the read is finished.
    if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) {
        SetError(error, std::string("Cannot decode PNG: ") + png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return img;
}

std::optional<Image> Image::DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "Cannot decode JPEG: no data");
        return std::nullopt;
    }
    Image img;
    if (!DecodeJpegInto(bytes.data(), bytes.size(), &img, error)) return std::nullopt;
    return img;
}

std::optional<Image> Image::Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    if (IsPng(bytes)) return DecodePng(bytes, error);
    if (IsJpeg(bytes)) return DecodeJpeg(bytes, error);
    SetError(error, "Cannot decode image: unknown format (neither PNG nor JPEG)");
    return std::nullopt;
}

std::vector<std::uint8_t> Image::EncodePng() const {
    // The fields are public, so pixels may not match width and height; the encoder would then read
    // past the end of the vector.
    if (Empty() || pixels.size() != static_cast<std::size_t>(width) * height * 4) return {};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no buffer and only measures the size; the second writes into a vector of
    // that size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        return {};
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> Image::EncodeJpeg(int quality) const {
    if (Empty() || pixels.size() != static_cast<std::size_t>(width) * height * 4) return {};
    // Out-of-range quality is pulled to the nearest limit: 0 becomes 1 and 250 becomes 100.
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    std::vector<std::uint8_t> out;
    if (!EncodeJpegInto(this, quality, &out)) return {};
    return out;
}

}  // namespace corvanta::platform::engine
