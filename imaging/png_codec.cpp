// PNG through libpng. Errors from libpng jump back to the function that made the
// read or write struct; like the JPEG codec, those functions keep no C++ objects of
// their own. A read past the end of the data is an error, so a cut-off file fails.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "imaging/codecs.h"
#include "imaging/palette_mapper.h"

namespace imaging::png {

namespace {

// Passed to png_set_chunk_malloc_max in DecodeInto, so libpng refuses to allocate more than this
// for one chunk's data; a small file cannot claim a huge buffer through a chunk's length field.
constexpr png_alloc_size_t kMaxChunkBytes = 8'000'000;

// Shared by the callbacks through libpng's io and error pointers. Reads take bytes from position
// onward, writes append to output, and OnError leaves its text in message. The caller reports that
// text after the jump, once the struct is gone.
struct Io {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    Bytes* output = nullptr;
    char message[160] = {};
};

// The text is copied into the fixed buffer, truncated to 159 characters, so it is still there
// after the struct is destroyed; png_longjmp does not return.
void OnError(png_structp png, png_const_charp message) {
    auto* io = static_cast<Io*>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read or write.
void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep out, png_size_t length) {
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    // Written as a subtraction so the test cannot overflow. position only grows by lengths that
    // passed this test, so it never exceeds the span size. png_error does not return, so the
    // memcpy never reads past the end.
    if (length > io->bytes.size() - io->position) png_error(png, "file cut short");
    std::memcpy(out, io->bytes.data() + io->position, length);
    io->position += length;
}

// libpng may call this many times for one picture; each call appends, and the vector grows as
// needed.
void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    io->output->insert(io->output->end(), data, data + length);
}

void Flush(png_structp) {}

// Kept by the caller, outside the setjmp function, so the header size and the too-large flag
// survive the jump. Decode reads tooLarge to pick its message.
struct DecodeState {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool tooLarge = false;
};

// Reads only up to the image data, which is enough for width and height. No transforms and no
// chunk cap are set because no pixels are read.
bool ReadHeaderOnly(Io& io, DecodeState& state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Every png_error from here on lands here while the struct is still alive, including the ones
    // raised inside ReadData, so the struct is freed before returning false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &io, ReadData);
    png_read_info(png, info);
    state.width = png_get_image_width(png, info);
    state.height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// rows is owned by the caller, so no C++ object is built here between setjmp and a jump. frame is
// filled in place and may be left partly written on failure.
bool DecodeInto(Io& io, const LoadOptions& options, Frame& frame, std::vector<png_bytep>& rows, DecodeState& state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &io, ReadData);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    state.width = png_get_image_width(png, info);
    state.height = png_get_image_height(png, info);
    // Checked against the options from the header alone, before any pixel buffer is allocated. The
    // early return bypasses png_error, so message stays empty.
    if (!FitsPixelBudget(state.width, state.height, options)) {
        state.tooLarge = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) & PNG_INFO_PLTE) {
            // Entries past 256 are ignored, which keeps the palette within what one index byte can
            // address.
            for (int i = 0; i < count && i < 256; ++i)
                frame.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
        }
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) & PNG_INFO_tRNS) {
            bool partial = false;
            for (int i = 0; i < alphaCount; ++i) {
                // Only the first fully transparent entry is recorded. For example, tRNS alphas
                // {255, 0, 0} give index 1; pixels of entry 2 still decode with alpha 0.
                if (alpha[i] == 0 && frame.transparentIndex < 0) frame.transparentIndex = i;
                if (alpha[i] != 0 && alpha[i] != 255) partial = true;
            }
            // Graded alpha cannot come back through a single transparent entry; such a
            // picture is kept (and written) in true colour.
            if (partial) {
                frame.palette.clear();
                frame.transparentIndex = -1;
            }
        }
    }
    // Together these turn every colour type into 8-bit RGB or RGBA. Palette and low-bit data are
    // expanded, tRNS becomes alpha, 16-bit samples are cut to 8, grey is copied into three
    // channels, and interlaced passes are merged.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // PixelBuffer rows assume exactly 3 or 4 bytes a pixel, so any other layout is raised as an
    // error through OnError.
    if (channels != 3 && channels != 4) png_error(png, "unexpected channel count");
    frame.pixels = PixelBuffer(static_cast<int>(state.width), static_cast<int>(state.height), channels);
    // The row pointers point straight into the frame's buffer, so libpng writes the pixels in
    // place with no second copy.
    rows.resize(state.height);
    for (png_uint_32 y = 0; y < state.height; ++y) rows[y] = frame.pixels.Row(static_cast<int>(y));
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// An empty indices vector selects true colour; otherwise it holds one byte per pixel. rows,
// entries and alpha are caller-owned so that nothing is constructed between setjmp and a jump.
bool EncodeInto(Io& io, const Frame& frame, const std::vector<std::uint8_t>& indices,
                std::vector<png_const_bytep>& rows, std::vector<png_color>& entries, std::vector<png_byte>& alpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &io, WriteData, Flush);
    const PixelBuffer& pixels = frame.pixels;
    const bool palette = !indices.empty();
    const int colorType =
        palette ? PNG_COLOR_TYPE_PALETTE : (pixels.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        for (const Rgb& c : frame.palette) entries.push_back({c.r, c.g, c.b});
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        if (frame.transparentIndex >= 0) {
            // tRNS lists alpha only up to the transparent entry: 255 for each, then 0 for the
            // last. For example, transparentIndex 2 writes {255, 255, 0}, and later entries
            // default to opaque.
            alpha.assign(static_cast<std::size_t>(frame.transparentIndex) + 1, 255);
            alpha.back() = 0;
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    }
    png_write_info(png, info);
    // Palette rows hold one index byte per pixel, so their stride is the width rather than the
    // true-colour stride.
    const std::size_t stride = palette ? static_cast<std::size_t>(pixels.width) : pixels.Stride();
    rows.resize(static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        rows[static_cast<std::size_t>(y)] =
            palette ? indices.data() + static_cast<std::size_t>(y) * stride : pixels.Row(y);
    }
    // png_write_image only reads the rows; the cast just matches its non-const parameter.
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error) {
    Io io;
    io.bytes = bytes;
    DecodeState state;
    if (!ReadHeaderOnly(io, state)) {
        error = std::string("PNG: ") + io.message;
        return false;
    }
    info = {PictureType::Png, static_cast<int>(state.width), static_cast<int>(state.height)};
    return true;
}

std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error) {
    Io io;
    io.bytes = bytes;
    Frame frame;
    std::vector<png_bytep> rows;
    DecodeState state;
    if (!DecodeInto(io, options, frame, rows, state)) {
        // tooLarge is tested first because that path never calls png_error, which leaves message
        // empty.
        error = state.tooLarge ? std::string("PNG: picture too large") : std::string("PNG: ") + io.message;
        return std::nullopt;
    }
    DecodedPicture picture;
    picture.type = PictureType::Png;
    picture.sourceWidth = static_cast<int>(state.width);
    picture.sourceHeight = static_cast<int>(state.height);
    picture.frames.push_back(std::move(frame));
    return picture;
}

std::optional<Bytes> Encode(const Frame& frame, std::string& error) {
    const PixelBuffer& pixels = frame.pixels;
    if (pixels.Empty() || (pixels.channels != 3 && pixels.channels != 4)) {
        error = "PNG: nothing to encode";
        return std::nullopt;
    }
    std::vector<std::uint8_t> indices;
    // A palette of more than 256 entries cannot be indexed by one byte, so such a frame falls
    // through to true colour. Otherwise each pixel is mapped to an index into the frame's own
    // palette, with its transparent entry passed along.
    if (!frame.palette.empty() && frame.palette.size() <= 256) {
        indices = PaletteMapper(frame.palette, frame.transparentIndex).MapPixels(pixels);
    }
    Bytes out;
    Io io;
    io.output = &out;
    std::vector<png_const_bytep> rows;
    std::vector<png_color> entries;
    std::vector<png_byte> alpha;
    if (!EncodeInto(io, frame, indices, rows, entries, alpha)) {
        error = std::string("PNG: ") + io.message;
        return std::nullopt;
    }
    return out;
}

}  // namespace imaging::png
