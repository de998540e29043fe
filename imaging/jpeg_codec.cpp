// JPEG through libjpeg(-turbo). libjpeg reports fatal errors by calling error_exit,
// which must not return; ours jumps back to the function that set up the decoder, so
// the functions holding a setjmp keep no C++ objects of their own (only the caller's
// buffers, which outlive the jump).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "imaging/codecs.h"

namespace imaging::jpeg {

namespace {

// A progressive file may carry thousands of tiny scans, each a full pass over the
// coefficients; a real encoder writes about ten.
constexpr int kMaxScans = 256;
// Warnings allowed before the decode is failed, counted in libjpeg's num_warnings.
constexpr long kMaxWarnings = 1000;

// pub must stay the first member: libjpeg holds only a pointer to it, which the handlers cast back
// to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's current message into the buffer, then jumps to the setjmp of whichever
// function set up this decoder or encoder.
[[noreturn]] void Fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Negative levels are warnings. A premature end of data, or more than kMaxWarnings warnings,
// becomes fatal through Fail.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    // A file cut short would otherwise be padded with grey and pass as a picture.
    if (cinfo->err->msg_code == JWRN_JPEG_EOF || ++cinfo->err->num_warnings > kMaxWarnings) Fail(cinfo);
}

// Messages reach the caller only through the error string, so nothing is printed.
void OnOutput(j_common_ptr) {}

// Called by libjpeg as it works. Once input_scan_number passes kMaxScans, the decode is abandoned
// through the same jump as a fatal error, with a message written here because libjpeg has none for
// it.
void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "too many scans");
        std::longjmp(err->jump, 1);
    }
}

// Starts from libjpeg's standard handlers and replaces those that would print or exit.
void SetUp(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = Fail;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OnOutput;
    err.message[0] = '\0';
}

// With an Adobe marker the samples are taken as they are; without one they are subtracted from 255
// first. Each channel is then scaled by the black value, e.g. v = 200 and k = 128 give (25600 +
// 127) / 255 = 100.
void CmykToRgb(const JSAMPLE* cmyk, std::uint8_t* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
        }
    }
}

// Owned by the caller, so the size and the too-large flag survive a longjmp out of DecodeInto.
struct DecodeState {
    int sourceWidth = 0;
    int sourceHeight = 0;
    bool tooLarge = false;
};

// Reads the header, checks the size against the budget, picks an output colour space and scale,
// then fills out row by row. Returns false both on a libjpeg error, with error set, and on a
// picture over budget, with state.tooLarge set and error left untouched.
bool DecodeInto(std::span<const std::uint8_t> bytes, const LoadOptions& options, PixelBuffer& out,
                std::vector<JSAMPLE>& cmykRow, DecodeState& state, std::string& error) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    SetUp(err);
    cinfo.err = &err.pub;
    progress.progress_monitor = OnProgress;
    // setjmp returns non-zero when Fail or OnProgress jumps back; any libjpeg call below may end
    // up here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    state.sourceWidth = static_cast<int>(cinfo.image_width);
    state.sourceHeight = static_cast<int>(cinfo.image_height);
    if (!FitsPixelBudget(cinfo.image_width, cinfo.image_height, options)) {
        state.tooLarge = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // YCCK is converted to CMYK by libjpeg and then to RGB by CmykToRgb; every other space is
    // requested as RGB.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // libjpeg scales by scale_num / 8 while decoding.
    if (options.minWidth > 0 && options.minHeight > 0) {
        cinfo.scale_num = static_cast<unsigned>(
            ScaleNumeratorFor(state.sourceWidth, state.sourceHeight, options.minWidth, options.minHeight));
        cinfo.scale_denom = 8;
        // The picture is shrunk further afterwards; smooth chroma upsampling would be lost.
        if (cinfo.scale_num < 8) cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    // The output size is known only after jpeg_start_decompress, once the scale has been applied.
    out = PixelBuffer(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 3);
    if (cmyk) cmykRow.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (cmyk) {
            JSAMPROW row = cmykRow.data();
            jpeg_read_scanlines(&cinfo, &row, 1);
            CmykToRgb(cmykRow.data(), out.Row(y), cinfo.output_width, inverted);
        } else {
            JSAMPROW rows[8];
            // Up to eight rows are requested at once; libjpeg may return fewer, and the loop
            // resumes from output_scanline.
            const int count = std::min(8, static_cast<int>(cinfo.output_height) - y);
            for (int i = 0; i < count; ++i) rows[i] = out.Row(y + i);
            jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
        }
    }
    // The rest of the file (normally just the end marker) is not needed.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Compresses 3-channel RGB rows into a buffer allocated by jpeg_mem_dest, which the caller frees
// whether or not this succeeds.
bool EncodeInto(const PixelBuffer& pixels, int quality, unsigned char** buffer, unsigned long* size,
                std::string& error) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    SetUp(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
    cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.Row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// JPEG has no alpha: transparent parts are laid on white.
PixelBuffer FlattenOnWhite(const PixelBuffer& rgba) {
    // Each channel becomes c * a / 255 plus white for the rest, e.g. red 200 at alpha 128 gives
    // (25600 + 32385 + 127) / 255 = 227.
    PixelBuffer rgb(rgba.width, rgba.height, 3);
    const std::size_t count = static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned a = rgba.data[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            rgb.data[i * 3 + c] = static_cast<std::uint8_t>((rgba.data[i * 4 + c] * a + 255u * (255u - a) + 127) / 255);
        }
    }
    return rgb;
}

}  // namespace

// Smallest n in 1..8 whose rounded-up size covers both minima. For example, 1000 x 800 with
// minimum 300 x 300 gives n = 3, because 2 makes 250 x 200 and 3 makes 375 x 300.
int ScaleNumeratorFor(int width, int height, int minWidth, int minHeight) {
    for (int n = 1; n < 8; ++n) {
        const long long w = (static_cast<long long>(width) * n + 7) / 8;
        const long long h = (static_cast<long long>(height) * n + 7) / 8;
        if (w >= minWidth && h >= minHeight) return n;
    }
    return 8;
}

// Reads only the header for type and size; nothing is decoded and no budget is checked.
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    SetUp(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    info.type = PictureType::Jpeg;
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The result is always a single frame. An over-budget picture gets its own message, because
// DecodeInto leaves error unset in that case.
std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error) {
    Frame frame;
    std::vector<JSAMPLE> cmykRow;
    DecodeState state;
    if (!DecodeInto(bytes, options, frame.pixels, cmykRow, state, error)) {
        if (state.tooLarge) error = "JPEG: picture too large";
        return std::nullopt;
    }
    DecodedPicture picture;
    picture.type = PictureType::Jpeg;
    picture.sourceWidth = state.sourceWidth;
    picture.sourceHeight = state.sourceHeight;
    picture.frames.push_back(std::move(frame));
    return picture;
}

// Accepts 3 or 4 channels; a 4-channel picture is laid on white first.
std::optional<Bytes> Encode(const PixelBuffer& pixels, int quality, std::string& error) {
    if (pixels.Empty() || (pixels.channels != 3 && pixels.channels != 4)) {
        error = "JPEG: nothing to encode";
        return std::nullopt;
    }
    PixelBuffer flattened;
    const PixelBuffer* input = &pixels;
    if (pixels.channels == 4) {
        flattened = FlattenOnWhite(pixels);
        input = &flattened;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeInto(*input, quality, &buffer, &size, error);
    std::optional<Bytes> result;
    // The bytes are copied out, so the libjpeg buffer is freed on every path, failure included.
    if (ok) result.emplace(buffer, buffer + size);
    std::free(buffer);
    return result;
}

}  // namespace imaging::jpeg
