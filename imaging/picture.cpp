/*
 * Loads, inspects, edits and writes pictures held as a list of decoded frames. FromFile reads the
 * bytes under a size cap and hands them to FromBytes, which decodes them and keeps any failure
 * text in m_error. The accessors work on the frame chosen by SelectFrame and return neutral values
 * when there is none. Resample changes every frame, while Encode writes only the current one.
 */
#include "imaging/picture.h"

#include <fstream>
#include <system_error>

#include "imaging/codecs.h"
#include "imaging/resample.h"

namespace imaging {

namespace {

// Every error output here is optional; a null pointer drops the text.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    // Missing paths and directories fail here; passing the error code keeps the check from
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        SetError(error, "not a file: " + path.string());
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > kMaxFileBytes) {
        SetError(error, ec ? "cannot read " + path.string() : "file too large: " + path.string());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(size));
    // Reads exactly the stated size; a file that shrank in the meantime fails the read.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        SetError(error, "cannot read " + path.string());
        return std::nullopt;
    }
    return bytes;
}

bool WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Success is judged after close, so an error while flushing the last data is reported too.
    out.close();
    return static_cast<bool>(out);
}

Picture Picture::FromBytes(std::span<const std::uint8_t> bytes, const LoadOptions& options) {
    Picture picture;
    // On failure m_picture stays default-constructed and m_error holds the decoder's text.
    if (auto decoded = DecodePicture(bytes, options, &picture.m_error)) picture.m_picture = std::move(*decoded);
    return picture;
}

Picture Picture::FromFile(const std::filesystem::path& path, const LoadOptions& options) {
    Picture picture;
    if (auto bytes = ReadFileBytes(path, &picture.m_error)) return FromBytes(*bytes, options);
    return picture;
}

Frame* Picture::Current() { return IsValid() ? &m_picture.frames[static_cast<std::size_t>(m_selected)] : nullptr; }

const Frame* Picture::Current() const {
    return IsValid() ? &m_picture.frames[static_cast<std::size_t>(m_selected)] : nullptr;
}

int Picture::Width() const { return Current() ? Current()->pixels.width : 0; }
int Picture::Height() const { return Current() ? Current()->pixels.height : 0; }

bool Picture::SelectFrame(int index) {
    if (index < 0 || index >= FrameCount()) return false;
    m_selected = index;
    return true;
}

int Picture::PaletteSize() const { return Current() ? static_cast<int>(Current()->palette.size()) : 0; }

Rgb Picture::PaletteColor(int index) const {
    // No frame, or an index outside the current palette, gives a default colour.
    if (index < 0 || index >= PaletteSize()) return {};
    return Current()->palette[static_cast<std::size_t>(index)];
}

int Picture::TransparentIndex() const { return Current() ? Current()->transparentIndex : -1; }

bool Picture::SetPaletteColor(int index, Rgb color) {
    if (index < 0 || index >= PaletteSize()) return false;
    Current()->palette[static_cast<std::size_t>(index)] = color;
    return true;
}

// A frame without a transparent entry reports -1, which SetPaletteColor refuses.
bool Picture::SetTransparentColor(Rgb color) { return SetPaletteColor(TransparentIndex(), color); }

bool Picture::Resample(int width, int height) {
    if (!IsValid() || width < 1 || height < 1) return false;
    for (Frame& frame : m_picture.frames) {
        // Frames already at the target size are skipped. If a resize yields an empty buffer the
        // loop stops, and the frames before it keep their new size.
        if (frame.pixels.width == width && frame.pixels.height == height) continue;
        PixelBuffer resized = imaging::Resample(frame.pixels, width, height);
        if (resized.Empty()) return false;
        frame.pixels = std::move(resized);
    }
    return true;
}

std::optional<Bytes> Picture::Encode(PictureType type, std::string* error) const {
    const Frame* frame = Current();
    if (!frame) {
        SetError(error, "no picture");
        return std::nullopt;
    }
    std::string reason;
    std::optional<Bytes> out;
    switch (type) {
        case PictureType::Bmp:
            out = bmp::Encode(frame->pixels);
            break;
        case PictureType::Gif:
            // A single frame written as a GIF with loop count 0.
            out = gif::Encode(std::span<const Frame>(frame, 1), 0, reason);
            break;
        case PictureType::Jpeg:
            out = jpeg::Encode(frame->pixels, kJpegQuality, reason);
            break;
        case PictureType::Png:
            out = png::Encode(*frame, reason);
            break;
        case PictureType::Unknown:
            reason = "cannot encode this type";
            break;
    }
    // A codec that fails without giving a reason still leaves a message.
    if (!out) SetError(error, reason.empty() ? "encoding failed" : reason);
    return out;
}

PixelBuffer Picture::MakeBitmap() const {
    const Frame* frame = Current();
    if (!frame) return {};
    // A 4-channel frame is returned as a copy; any other frame is read as 3 bytes per pixel and
    // given full alpha.
    if (frame->pixels.channels == 4) return frame->pixels;
    PixelBuffer rgba(frame->pixels.width, frame->pixels.height, 4);
    const std::size_t count = static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height);
    for (std::size_t i = 0; i < count; ++i) {
        rgba.data[i * 4] = frame->pixels.data[i * 3];
        rgba.data[i * 4 + 1] = frame->pixels.data[i * 3 + 1];
        rgba.data[i * 4 + 2] = frame->pixels.data[i * 3 + 2];
        rgba.data[i * 4 + 3] = 255;
    }
    return rgba;
}

// Writes all the given frames as one GIF with the caller's loop count.
std::optional<Bytes> EncodeAnimatedGif(std::span<const Frame> frames, int loopCount, std::string* error) {
    std::string reason;
    auto out = gif::Encode(frames, loopCount, reason);
    if (!out) SetError(error, reason);
    return out;
}

}  // namespace imaging
