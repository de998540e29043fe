// GIF through giflib, record by record rather than DGifSlurp. The blocks are walked
// first (gif_layout.h), so a file past the frame or pixel budget is refused before a
// screen exists. giflib then reads the records and hands over each frame's raw data
// blocks; our own LZW reader (gif_lzw.h) turns them into rows about 1.6 times faster
// than giflib's line reader, which makes a whole shrink of a drawn animation about 1.5
// times faster (bench/picture measures both on the same files). Every
// frame is drawn line by line onto the logical screen (so a frame header claiming a
// huge size costs one line buffer, not a frame buffer), disposal is applied between
// frames, and each frame is kept as the screen it shows, resampled at once when the
// caller asks for a smaller size.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "imaging/codecs.h"
#include "imaging/gif_layout.h"
#include "imaging/gif_lzw.h"
#include "imaging/palette_mapper.h"
#include "imaging/resample.h"

namespace imaging::gif {

namespace {

// The reader that Decode uses for each frame's data. Decode reads it once per frame, so a frame
// already started keeps its reader. Because it is atomic, UseFrameDataReader can set it while
// another thread decodes without a data race.
std::atomic<FrameDataReader> g_frameData = FrameDataReader::Own;

// A read cursor over the caller's bytes, handed to giflib as UserData. position only grows, and
// ReadGif never moves it past bytes.size().
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// The giflib input callback. It copies up to length bytes, treats a negative length as zero, and
// returns the count actually copied. For example, with 10 bytes left and a request for 256, it
// copies 10 and returns 10, which giflib then sees as a short read.
int ReadGif(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), reader->bytes.size() - reader->position);
    std::memcpy(out, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

// The encoder output callback. It appends each chunk giflib writes to the Bytes given to EGifOpen
// and reports the whole length as written.
int WriteGif(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Prefixes giflib's message for an error code, or a generic reason when giflib has no text for
// that code.
std::string Reason(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "cannot be read");
}

// Closes the decoder on every return from Decode. Any error from that close is dropped because no
// error out-parameter is passed.
struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

// Lets a giflib colour map be owned by unique_ptr and freed through giflib's own function.
struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

// The logical screen as 4-byte RGBA pixels. Frames are drawn onto it, disposal changes it, and a
// copy of it becomes each kept frame.
class Canvas {
public:
    Canvas(int width, int height) : m_pixels(width, height, 4) {}

    // Each frame's colours as whole RGBA pixels, so a line is drawn one word a pixel;
    // indices past the table are black.
    static std::array<std::uint32_t, 256> Colours(const ColorMapObject& map) {
        // The array always has 256 entries, so any index byte from a line reads inside it.
        std::array<std::uint32_t, 256> colours{};
        for (int i = 0; i < 256; ++i) {
            // Alpha is always 255. Entries past ColorCount come out as opaque black.
            const std::uint8_t rgba[4] = {i < map.ColorCount ? map.Colors[i].Red : GifByteType{0},
                                          i < map.ColorCount ? map.Colors[i].Green : GifByteType{0},
                                          i < map.ColorCount ? map.Colors[i].Blue : GifByteType{0}, 255};
            std::memcpy(&colours[static_cast<std::size_t>(i)], rgba, 4);
        }
        return colours;
    }

    // Draws decoded row y of a frame whose top-left corner sits at (left, top) on the screen. Rows
    // above or below the screen, and frames starting at or right of its right edge, draw nothing.
    // The line is cut at the right edge: a 1000-wide frame at left 900 on a 1000-wide screen draws
    // only 100 pixels. Pixels with the transparent index leave the screen untouched, so earlier
    // frames show through.
    void Draw(int left, int top, int y, const std::uint8_t* in, int lineWidth,
              const std::array<std::uint32_t, 256>& colours, int transparent) {
        const int row = top + y;
        if (row < 0 || row >= m_pixels.height || left >= m_pixels.width) return;
        std::uint8_t* out = m_pixels.Row(row) + static_cast<std::size_t>(left) * 4;
        const int width = std::min(lineWidth, m_pixels.width - left);
        for (int x = 0; x < width; ++x, out += 4) {
            const int index = in[x];
            if (index == transparent) continue;
            std::memcpy(out, &colours[static_cast<std::size_t>(index)], 4);
        }
    }

    // Sets the part of the rectangle that lies on the screen to all-zero RGBA, that is,
    // transparent black. Both edges are clamped, so a rectangle wholly off-screen clears nothing.
    void Clear(int left, int top, int width, int height) {
        for (int y = std::max(top, 0); y < std::min(top + height, m_pixels.height); ++y) {
            const int from = std::clamp(left, 0, m_pixels.width);
            const int to = std::clamp(left + width, 0, m_pixels.width);
            std::fill(m_pixels.Row(y) + from * 4, m_pixels.Row(y) + to * 4, std::uint8_t{0});
        }
    }

    PixelBuffer& Pixels() { return m_pixels; }

private:
    PixelBuffer m_pixels;
};

// Reads one extension record and every one of its sub-blocks, which leaves giflib at the next
// record. A graphics control block with exactly 4 data bytes replaces control for the coming
// frame. In a NETSCAPE2.0 or ANIMEXTS1.0 application block, a sub-block whose first byte is 1 sets
// loopCount from the next two bytes, little-endian: 1, 0x05, 0x00 gives 5.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock& control, int& loopCount, std::string& error) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        error = Reason(gif->Error);
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
        DGifExtensionToGCB(block[0], block + 1, &control);
    }
    const bool netscape =
        code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
        (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
    // giflib sets block to null after the last sub-block, which ends the loop.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            error = Reason(gif->Error);
            return false;
        }
        if (netscape && block && block[0] >= 3 && block[1] == 1) loopCount = block[2] | (block[3] << 8);
    }
    return true;
}

}  // namespace

// The new reader takes effect from the next frame that any Decode starts.
void UseFrameDataReader(FrameDataReader reader) { g_frameData = reader; }

// Reads only the logical screen size, stored little-endian at offsets 6 to 9. The 13 bytes are the
// 6-byte signature plus the 7-byte screen descriptor. For example, bytes 0x40 0x01 0xF0 0x00 give
// 320 x 240.
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error) {
    if (bytes.size() < 13) {
        error = "GIF: file too short";
        return false;
    }
    info.type = PictureType::Gif;
    info.width = bytes[6] | (bytes[7] << 8);
    info.height = bytes[8] | (bytes[9] << 8);
    if (info.width == 0 || info.height == 0) {
        error = "GIF: no screen size";
        return false;
    }
    return true;
}

std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error) {
    PictureInfo info;
    if (!Probe(bytes, info, error)) return std::nullopt;
    if (!FitsPixelBudget(static_cast<std::uint64_t>(info.width), static_cast<std::uint64_t>(info.height), options)) {
        error = "GIF: picture too large";
        return std::nullopt;
    }
    // Walks the whole block structure against the pixel budget before giflib opens the file or any
    // screen is allocated.
    if (!ReadLayout(bytes, options.maxPixels, error)) return std::nullopt;
    // Frames are resampled only when both target sides are positive.
    const bool fitFrames = options.frameWidth > 0 && options.frameHeight > 0;
    // A keptFrames of zero or less keeps every frame.
    const auto keptFrames = static_cast<std::size_t>(std::max(options.keptFrames, 0));
    Reader reader{bytes, 0};
    int code = 0;
    GifCloser file;
    file.gif = DGifOpen(&reader, ReadGif, &code);
    if (!file.gif) {
        error = Reason(code);
        return std::nullopt;
    }
    GifFileType* gif = file.gif;

    DecodedPicture picture;
    picture.type = PictureType::Gif;
    picture.sourceWidth = info.width;
    picture.sourceHeight = info.height;
    Canvas canvas(info.width, info.height);
    PixelBuffer saved;
    // Frames with no control extension are drawn with no transparency, no delay and unspecified
    // disposal.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    bool anyFrame = false;

    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            // Many files end after their last frame without the trailer byte.
            if (anyFrame && reader.position >= bytes.size()) break;
            error = Reason(gif->Error);
            return std::nullopt;
        }
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, control, picture.loopCount, error)) return std::nullopt;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            error = "GIF: unexpected record";
            return std::nullopt;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            error = Reason(gif->Error);
            return std::nullopt;
        }
        // giflib keeps a record of every frame read so far and grows that array by one
        // element a frame, which makes a long animation quadratic; nothing here reads it.
        GifFreeSavedImages(gif);
        // Keeps giflib's count in step with the array just freed.
        gif->ImageCount = 0;
        const GifImageDesc desc = gif->Image;
        // A frame's local colour table takes precedence over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || desc.Width <= 0 || desc.Height <= 0) {
            error = map ? "GIF: empty frame" : "GIF: no colour table";
            return std::nullopt;
        }
        // The screen is saved before drawing so that it can be restored once this frame has been
        // stored.
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas.Pixels();
        const int transparent = control.TransparentColor;
        const auto colours = Canvas::Colours(*map);
        // Rows arrive in file order; an interlaced frame stores every 8th row from 0, then
        // every 8th from 4, every 4th from 2 and every 2nd from 1.
        auto rowAt = [&desc](std::uint64_t n) {
            if (!desc.Interlace) return static_cast<int>(n);
            const std::uint64_t h = static_cast<std::uint64_t>(desc.Height);
            // Rows in each of the four passes. For a height of 10 these are 2 (rows 0 and 8), 1
            // (row 4) and 2 (rows 2 and 6), and the rest are rows 1, 3, 5, 7 and 9. So n = 3 gives
            // 3 - 2 = 1, which is not below 1, and 1 - 1 = 0 then falls into pass 3 as row 2.
            const std::uint64_t pass1 = (h + 7) / 8, pass2 = (h + 3) / 8, pass3 = (h + 1) / 4;
            if (n < pass1) return static_cast<int>(n * 8);
            n -= pass1;
            if (n < pass2) return static_cast<int>(n * 8 + 4);
            n -= pass2;
            if (n < pass3) return static_cast<int>(n * 4 + 2);
            return static_cast<int>((n - pass3) * 2 + 1);
        };
        std::uint64_t rowsDrawn = 0;
        const auto height = static_cast<std::uint64_t>(desc.Height);
        // giflib's own line reader. Each DGifGetLine fills one whole row or fails, so this path
        // never ends short without an error.
        if (g_frameData == FrameDataReader::GiflibLines) {
            std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
            for (; rowsDrawn < height; ++rowsDrawn) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                    error = Reason(gif->Error);
                    return std::nullopt;
                }
                canvas.Draw(desc.Left, desc.Top, rowAt(rowsDrawn), line.data(), desc.Width, colours, transparent);
            }
        } else {
            // Gets the LZW minimum code size and the first data sub-block. Each block's first byte
            // is its length and the data follows it.
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
                error = Reason(gif->Error);
                return std::nullopt;
            }
            LzwRows lzw(codeSize, desc.Width, [&](const std::uint8_t* row) {
                // Decoded rows beyond the frame height are dropped, so extra data never draws
                // outside the frame.
                if (rowsDrawn >= height) return;
                canvas.Draw(desc.Left, desc.Top, rowAt(rowsDrawn++), row, desc.Width, colours, transparent);
            });
            if (!lzw.Valid()) {
                error = "GIF: bad code size";
                return std::nullopt;
            }
            while (block != nullptr) {
                if (!lzw.Feed(std::span<const std::uint8_t>(block + 1, block[0]))) {
                    error = "GIF: broken picture data";
                    return std::nullopt;
                }
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
                    error = Reason(gif->Error);
                    return std::nullopt;
                }
            }
        }
        // Catches data that ended (a null block) before every row of the frame was produced.
        if (rowsDrawn < height) {
            error = "GIF: picture data ends early";
            return std::nullopt;
        }

        anyFrame = true;
        // Frames past the limit are still drawn and disposed, because later frames are drawn onto
        // the screen they leave.
        if (keptFrames == 0 || picture.frames.size() < keptFrames) {
            Frame frame;
            frame.pixels =
                fitFrames ? Resample(canvas.Pixels(), options.frameWidth, options.frameHeight) : canvas.Pixels();
            if (frame.pixels.Empty()) {
                error = "GIF: frame not resampled";
                return std::nullopt;
            }
            // The stored palette holds at most 256 entries.
            for (int i = 0; i < map->ColorCount && i < 256; ++i) {
                frame.palette.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
            }
            // The transparent index is stored only when it names an entry of the stored palette.
            if (transparent >= 0 && transparent < static_cast<int>(frame.palette.size()))
                frame.transparentIndex = transparent;
            frame.delayCentiseconds = control.DelayTime;
            picture.frames.push_back(std::move(frame));
        }

        // Disposal runs after the frame is stored, so each stored frame shows the screen before
        // its own disposal. Clearing to background empties only the frame's own rectangle.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            canvas.Clear(desc.Left, desc.Top, desc.Width, desc.Height);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS && !saved.Empty()) {
            canvas.Pixels() = saved;
        }
        // A graphics control extension applies to the next image only, so it is reset after each
        // frame.
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (picture.frames.empty()) {
        error = "GIF: no frames";
        return std::nullopt;
    }
    return picture;
}

namespace {

// A frame reduced to one palette index per pixel, row after row, ready for EGifPutLine.
struct PreparedFrame {
    std::vector<Rgb> palette;
    int transparentIndex = -1;
    std::vector<std::uint8_t> indices;
    int delay = 0;
};

// Frames of an animation mostly share one palette: the mapper (and the colour cells it
// has filled in) is kept from one frame to the next while the palette stays the same.
struct MapperCache {
    std::vector<Rgb> palette;
    int transparentIndex = -1;
    std::optional<PaletteMapper> mapper;

    // Builds a new mapper only when the palette or the transparent index differs from the last
    // call. Otherwise it hands back the same mapper along with the cells it has already filled.
    PaletteMapper& For(const std::vector<Rgb>& wanted, int transparent) {
        if (!mapper || palette != wanted || transparentIndex != transparent) {
            palette = wanted;
            transparentIndex = transparent;
            mapper.emplace(palette, transparentIndex);
        }
        return *mapper;
    }
};

// An empty palette is replaced by UniformPalette, and one longer than 256 is cut to 256. A
// transparent index outside the palette is dropped. For RGBA pixels with no transparent index and
// room in the palette, any alpha below 128 adds a black entry as the transparent index. For
// example, 16 colours plus one pixel of alpha 40 gives 17 entries, with 16 as the transparent
// index.
PreparedFrame Prepare(const Frame& frame, MapperCache& mappers) {
    PreparedFrame out;
    out.palette = frame.palette.empty() ? UniformPalette() : frame.palette;
    if (out.palette.size() > 256) out.palette.resize(256);
    out.transparentIndex = frame.transparentIndex < static_cast<int>(out.palette.size()) ? frame.transparentIndex : -1;
    const PixelBuffer& px = frame.pixels;
    if (out.transparentIndex < 0 && px.channels == 4 && out.palette.size() < 256) {
        bool anyTransparent = false;
        // Checks each pixel's alpha byte (every fourth byte, starting at 3) and stops at the first
        // one below 128.
        for (std::size_t i = 3; i < px.data.size() && !anyTransparent; i += 4) anyTransparent = px.data[i] < 128;
        if (anyTransparent) {
            out.transparentIndex = static_cast<int>(out.palette.size());
            out.palette.push_back({0, 0, 0});
        }
    }
    out.indices = mappers.For(out.palette, out.transparentIndex).MapPixels(px);
    out.delay = frame.delayCentiseconds;
    return out;
}

// A GIF colour table holds a power of two entries, at least 2, and unused entries are padded with
// black. A palette of 17 gives 32 entries, and an empty palette gives 2. The result is null when
// giflib cannot build the map.
MapPtr MakeMap(const std::vector<Rgb>& palette) {
    int size = 2;
    while (size < static_cast<int>(palette.size())) size *= 2;
    std::vector<GifColorType> colors(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    return MapPtr(GifMakeMapObject(size, colors.data()));
}

// Closes the encoder on every early return from Encode.
struct EncoderCloser {
    GifFileType* gif = nullptr;
    ~EncoderCloser() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
};

}  // namespace

// Every frame must match the first frame's size, and each one is written as a whole screen at (0,
// 0). The first prepared palette becomes the global table, and only frames whose palette differs
// get a local one. Sides are limited to 65535 because GIF stores them in 16 bits.
std::optional<Bytes> Encode(std::span<const Frame> frames, int loopCount, std::string& error) {
    if (frames.empty() || frames[0].pixels.Empty()) {
        error = "GIF: nothing to encode";
        return std::nullopt;
    }
    const int width = frames[0].pixels.width;
    const int height = frames[0].pixels.height;
    if (width > 0xFFFF || height > 0xFFFF) {
        error = "GIF: picture too large";
        return std::nullopt;
    }
    std::vector<PreparedFrame> prepared;
    MapperCache mappers;
    for (const Frame& frame : frames) {
        if (frame.pixels.width != width || frame.pixels.height != height) {
            error = "GIF: frames differ in size";
            return std::nullopt;
        }
        prepared.push_back(Prepare(frame, mappers));
    }
    const MapPtr globalMap = MakeMap(prepared[0].palette);
    if (!globalMap) {
        error = "GIF: bad palette";
        return std::nullopt;
    }

    Bytes out;
    int code = 0;
    EncoderCloser file;
    file.gif = EGifOpen(&out, WriteGif, &code);
    if (!file.gif) {
        error = Reason(code);
        return std::nullopt;
    }
    GifFileType* gif = file.gif;
    // Writes a GIF89 header, which the extensions below require.
    EGifSetGifVersion(gif, true);
    auto fail = [&]() {
        error = Reason(gif->Error);
        return std::nullopt;
    };
    // The screen descriptor is written with an 8-bit colour resolution and background index 0.
    if (EGifPutScreenDesc(gif, width, height, 8, 0, globalMap.get()) == GIF_ERROR) return fail();
    const bool animated = frames.size() > 1;
    if (animated) {
        // The NETSCAPE2.0 sub-block is a 1 followed by the loop count in little-endian order: 300
        // is written as 1, 0x2C, 0x01.
        const GifByteType loop[3] = {1, static_cast<GifByteType>(loopCount & 0xFF),
                                     static_cast<GifByteType>((loopCount >> 8) & 0xFF)};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR) {
            return fail();
        }
    }
    for (PreparedFrame& frame : prepared) {
        // A single opaque frame is written with no control extension at all.
        if (animated || frame.transparentIndex >= 0) {
            GraphicsControlBlock control{};
            // Every frame is a whole screen; with transparency the previous one must be
            // cleared first or it would show through.
            control.DisposalMode =
                !animated ? DISPOSAL_UNSPECIFIED : (frame.transparentIndex >= 0 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT);
            control.UserInputFlag = false;
            control.DelayTime = frame.delay;
            control.TransparentColor = frame.transparentIndex >= 0 ? frame.transparentIndex : NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            const std::size_t length = EGifGCBToExtension(&control, extension);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
                return fail();
            }
        }
        MapPtr localMap;
        // A frame gets a local table only when its palette differs from the first frame's.
        if (frame.palette != prepared[0].palette) {
            localMap = MakeMap(frame.palette);
            if (!localMap) {
                error = "GIF: bad palette";
                return std::nullopt;
            }
        }
        // giflib drops (without freeing) the previous frame's local map when a frame has
        // none of its own; free it here first.
        if (!localMap && gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        // Frames are never written interlaced.
        if (EGifPutImageDesc(gif, 0, 0, width, height, false, localMap.get()) == GIF_ERROR) return fail();
        for (int y = 0; y < height; ++y) {
            if (EGifPutLine(gif, frame.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                            width) == GIF_ERROR) {
                return fail();
            }
        }
    }
    // Detaching the handle stops EncoderCloser from closing it a second time, and lets the close
    // result from this call be reported. Only after this close succeeds does out hold the finished
    // file.
    file.gif = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR) {
        error = Reason(code);
        return std::nullopt;
    }
    return out;
}

}  // namespace imaging::gif
