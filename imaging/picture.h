#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/picture_format.h"
#include "imaging/picture_types.h"

namespace imaging {

inline constexpr int kJpegQuality = 90;
// Files above this are not read at all.
inline constexpr std::uintmax_t kMaxFileBytes = 256u * 1024u * 1024u;

// A loaded picture and the operations the picture preparation uses on it: validity,
// size and type, frames, palette and transparent entry, resampling, encoding, and the
// pixel buffer the user interface turns into its bitmap. Palette and pixel operations
// act on the selected frame; Resample acts on every frame.
class Picture {
public:
    Picture() = default;

    // Type detected by content. A picture that cannot be read is not valid and says why.
    static Picture FromBytes(std::span<const std::uint8_t> bytes, const LoadOptions& options = {});
    static Picture FromFile(const std::filesystem::path& path, const LoadOptions& options = {});

    bool IsValid() const { return !m_picture.frames.empty(); }
    const std::string& ErrorText() const { return m_error; }

    PictureType Type() const { return m_picture.type; }
    int Width() const;  // of the selected frame, as decoded
    int Height() const;
    int SourceWidth() const { return m_picture.sourceWidth; }  // as the file's header says
    int SourceHeight() const { return m_picture.sourceHeight; }

    int FrameCount() const { return static_cast<int>(m_picture.frames.size()); }
    bool SelectFrame(int index);
    int SelectedFrame() const { return m_selected; }
    int LoopCount() const { return m_picture.loopCount; }

    int PaletteSize() const;
    Rgb PaletteColor(int index) const;
    int TransparentIndex() const;  // -1 when none
    bool SetPaletteColor(int index, Rgb color);
    // The colour written for the transparent entry (so that no opaque pixel matches it).
    bool SetTransparentColor(Rgb color);

    // Every frame to width x height; false for a size below 1 x 1 or an invalid picture.
    bool Resample(int width, int height);

    // The selected frame in the given format (JPEG at quality 90). Unknown: nothing.
    std::optional<Bytes> Encode(PictureType type, std::string* error = nullptr) const;

    // The selected frame as straight RGBA, top row first, 4 bytes a pixel.
    PixelBuffer MakeBitmap() const;

    const Frame& SelectedFrameData() const { return m_picture.frames.at(static_cast<std::size_t>(m_selected)); }
    const std::vector<Frame>& Frames() const { return m_picture.frames; }

private:
    Frame* Current();
    const Frame* Current() const;

    DecodedPicture m_picture;
    int m_selected = 0;
    std::string m_error;
};

// Frames of one size written as one animated GIF (each frame's palette, transparent
// entry and delay kept; loopCount 0 repeats for ever).
std::optional<Bytes> EncodeAnimatedGif(std::span<const Frame> frames, int loopCount, std::string* error = nullptr);

// Whole file into memory, refusing files above kMaxFileBytes.
std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path, std::string* error = nullptr);
bool WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace imaging
