// Windows bitmaps: the file header, the core (12-byte), info (40-byte) and V2-V5
// headers, 1/4/8-bit palettes, 16/24/32-bit pixels with or without bit fields, RLE8 and
// RLE4. Every offset is checked against the file before it is read.
#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/codecs.h"

namespace imaging::bmp {

namespace {

// Compression field values as stored in the info header; ReadHeader accepts only these five.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;
// The file header is 14 bytes, so the DIB header, and its size field, start at offset 14.
constexpr std::size_t kFileHeaderSize = 14;

// Little-endian reads; the caller must have checked that at + 1 (or at + 3) lies inside b.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// DIB header fields made ready for decoding: height is positive with its sign kept in topDown,
// default masks are filled in, and the palette's position and entry size are worked out.
struct Header {
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // positive; see topDown
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::size_t paletteOffset = 0;
    // Info headers use 4 bytes per palette entry (blue, green, red, reserved); the core header
    // uses 3.
    std::size_t paletteEntrySize = 4;
};

bool ReadHeader(std::span<const std::uint8_t> b, Header& h, std::string& error) {
    // 26 bytes is the file header plus the 12-byte core header, the smallest file accepted.
    if (b.size() < kFileHeaderSize + 12 || b[0] != 'B' || b[1] != 'M') {
        error = "BMP: file too short";
        return false;
    }
    h.pixelOffset = U32(b, 10);
    h.headerSize = U32(b, 14);
    const bool core = h.headerSize == 12;
    // Apart from the 12-byte core header, any size from 40 to 124 is taken as an info header or a
    // longer one; fields past the first 40 bytes are read only for masks.
    if (!core && (h.headerSize < 40 || h.headerSize > 124)) {
        error = "BMP: unsupported header";
        return false;
    }
    // Keeps every fixed field read below inside the file: for a 40-byte header, the last read,
    // colorsUsed at 46, ends at 50, within 14 + 40 = 54.
    if (kFileHeaderSize + h.headerSize > b.size()) {
        error = "BMP: truncated header";
        return false;
    }
    std::uint32_t planes;
    if (core) {
        // The core header stores width and height as unsigned 16-bit values, so a core bitmap
        // always stays bottom-up.
        h.width = U16(b, 18);
        h.height = U16(b, 20);
        planes = U16(b, 22);
        h.bitCount = U16(b, 24);
        h.paletteEntrySize = 3;
    } else {
        // Info header sizes are signed 32-bit, and a negative height means top-down rows: -100
        // gives height 100 with topDown set. Widening to 64 bits before negating keeps the most
        // negative value from overflowing.
        h.width = static_cast<std::int32_t>(U32(b, 18));
        const auto rawHeight = static_cast<std::int32_t>(U32(b, 22));
        h.topDown = rawHeight < 0;
        h.height = h.topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
        planes = U16(b, 26);
        h.bitCount = U16(b, 28);
        h.compression = U32(b, 30);
        h.colorsUsed = U32(b, 46);
    }
    if (planes != 1) {
        error = "BMP: bad plane count";
        return false;
    }
    if (h.width <= 0 || h.height <= 0) {
        error = "BMP: bad size";
        return false;
    }
    const std::uint32_t bpp = h.bitCount;
    const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    // Accepted combinations: uncompressed at any of six depths; RLE8 only at 8 bits and RLE4 only
    // at 4 bits, both only bottom-up; bit fields only at 16 or 32 bits.
    const bool ok =
        (h.compression == kRgb && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
        (h.compression == kRle8 && bpp == 8 && !h.topDown) || (h.compression == kRle4 && bpp == 4 && !h.topDown) ||
        (fields && (bpp == 16 || bpp == 32));
    if (!ok) {
        error = "BMP: unsupported bit count or compression";
        return false;
    }
    std::size_t afterHeader = kFileHeaderSize + h.headerSize;
    // After a plain 40-byte header the masks follow as separate fields, so the palette offset
    // moves past them; longer headers hold the masks themselves at the same offset, 54.
    if (fields) {
        const std::size_t maskCount = h.compression == kAlphaBitFields ? 4 : 3;
        std::size_t maskAt = kFileHeaderSize + 40;
        if (h.headerSize == 40) {
            if (afterHeader + 4 * maskCount > b.size()) {
                error = "BMP: truncated bit fields";
                return false;
            }
            afterHeader += 4 * maskCount;
        }
        // How many masks the header itself holds: a 52-byte header gives (52 - 40) / 4 = 3, and a
        // header of 56 bytes or more gives 4, including alpha.
        const std::size_t inHeader = h.headerSize == 40 ? maskCount : std::min<std::size_t>(4, (h.headerSize - 40) / 4);
        for (std::size_t i = 0; i < inHeader && i < 4; ++i) h.masks[i] = U32(b, maskAt + 4 * i);
        if (h.compression == kBitFields && h.headerSize == 40) h.masks[3] = 0;
    } else if (bpp == 16) {
        // Uncompressed 16-bit pixels default to 5-5-5 RGB, and uncompressed 32-bit pixels to 8-8-8
        // with the top byte ignored, since no alpha mask is set.
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (bpp == 32) {
        h.masks[0] = 0x00FF0000;
        h.masks[1] = 0x0000FF00;
        h.masks[2] = 0x000000FF;
    }
    // The palette, at depths that have one, starts right after the header and any separate masks.
    h.paletteOffset = afterHeader;
    return true;
}

// Scales a bit-field value of any width to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    // shift moves the mask's lowest set bit to bit 0, and max is the mask's value there: mask
    // 0x03E0 gives shift 5 and max 31.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = static_cast<std::uint64_t>(mask) >> shift;
        }
    }
    std::uint8_t Read(std::uint32_t pixel) const {
        if (max == 0) return 0;
        const std::uint64_t v = (static_cast<std::uint64_t>(pixel & mask) >> shift);
        // Rounds to the nearest of 0..255: a 5-bit value of 16 gives (16 * 255 + 15) / 31 = 132. A
        // zero mask always reads 0.
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

// Expands RLE8 or RLE4 data into one palette index per pixel in indices, which the caller sizes to
// width * height, top row first; pixels the stream never sets keep their prior value.
bool DecodeRle(std::span<const std::uint8_t> b, const Header& h, std::vector<std::uint8_t>& indices,
               std::string& error) {
    const auto width = static_cast<std::size_t>(h.width);
    const auto height = static_cast<std::size_t>(h.height);
    const bool four = h.compression == kRle4;
    std::size_t pos = h.pixelOffset;
    std::size_t x = 0;
    std::size_t y = 0;  // counted from the bottom row
    auto put = [&](std::uint8_t index) {
        // The stream runs bottom-up, so row y is stored at height - 1 - y; pixels past the right
        // edge or above the top are dropped, but x still advances.
        if (x < width && y < height) indices[(height - 1 - y) * width + x] = index;
        ++x;
    };
    while (y < height) {
        if (pos + 2 > b.size()) {
            error = "BMP: truncated RLE data";
            return false;
        }
        const std::size_t count = b[pos];
        const std::uint8_t value = b[pos + 1];
        pos += 2;
        if (count > 0) {
            // An encoded run writes pixels only up to the right edge, and the rest of count just
            // moves x; in RLE4 the two nibbles of value alternate, high nibble first.
            const std::size_t n = std::min(count, x < width ? width - x : 0);
            for (std::size_t i = 0; i < n; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            x += count - n;
            continue;
        }
        // A zero count starts an escape: 0 ends the line, 1 ends the bitmap, 2 is a two-byte delta
        // right and up, and 3 or more is a literal run of that many pixels.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (pos + 2 > b.size()) {
                error = "BMP: truncated RLE delta";
                return false;
            }
            x += b[pos];
            // The delta moves up because y counts from the bottom; a y past the last row ends the
            // loop.
            y += b[pos + 1];
            pos += 2;
        } else {
            const std::size_t n = value;
            // A literal run of n pixels takes n bytes in RLE8 or (n + 1) / 2 bytes in RLE4, padded
            // to an even count: 5 nibbles take 3 bytes plus 1 pad byte.
            const std::size_t bytes = four ? (n + 1) / 2 : n;
            if (pos + bytes > b.size()) {
                error = "BMP: truncated RLE run";
                return false;
            }
            for (std::size_t i = 0; i < n && x < width; ++i) {
                put(four ? ((i & 1) ? (b[pos + i / 2] & 0x0F) : (b[pos + i / 2] >> 4)) : b[pos + i]);
            }
            pos += bytes + (bytes & 1);
        }
    }
    // Reaching the top row without an end-of-bitmap escape also counts as success.
    return true;
}

}  // namespace

// Reads only the header; the palette and pixel data are not checked.
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error) {
    Header h;
    if (!ReadHeader(bytes, h, error)) return false;
    info = {PictureType::Bmp, static_cast<int>(h.width), static_cast<int>(h.height)};
    return true;
}

std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> b, const LoadOptions& options, std::string& error) {
    Header h;
    if (!ReadHeader(b, h, error)) return std::nullopt;
    // The pixel budget is checked before any buffer is sized from width and height.
    if (!FitsPixelBudget(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(h.height), options)) {
        error = "BMP: picture too large";
        return std::nullopt;
    }
    if (h.pixelOffset >= b.size()) {
        error = "BMP: no pixel data";
        return std::nullopt;
    }
    const auto width = static_cast<std::size_t>(h.width);
    const auto height = static_cast<std::size_t>(h.height);
    Frame frame;

    if (h.bitCount <= 8) {
        // The palette holds 2^bitCount entries, cut to colorsUsed when that is smaller; a larger
        // colorsUsed is ignored. Entries are stored blue first, hence the reversed reads.
        std::size_t count = std::size_t{1} << h.bitCount;
        if (h.colorsUsed != 0 && h.colorsUsed < count) count = h.colorsUsed;
        if (h.paletteOffset + count * h.paletteEntrySize > b.size()) {
            error = "BMP: truncated palette";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = h.paletteOffset + i * h.paletteEntrySize;
            frame.palette.push_back({b[at + 2], b[at + 1], b[at]});
        }
    }

    // Four channels only when an alpha mask is set, which happens only in the bit-fields case.
    frame.pixels = PixelBuffer(static_cast<int>(width), static_cast<int>(height), h.masks[3] != 0 ? 4 : 3);
    PixelBuffer& out = frame.pixels;
    const int channels = out.channels;

    if (h.compression == kRle8 || h.compression == kRle4) {
        std::vector<std::uint8_t> indices(width * height, 0);
        if (!DecodeRle(b, h, indices, error)) return std::nullopt;
        // RLE output always has three channels, since RLE headers never set an alpha mask; an
        // index outside the palette gives a default Rgb.
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const Rgb c = indices[i] < frame.palette.size() ? frame.palette[indices[i]] : Rgb{};
            out.data[i * 3] = c.r;
            out.data[i * 3 + 1] = c.g;
            out.data[i * 3 + 2] = c.b;
        }
    } else {
        // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes, rounded up
        // to 32.
        const std::uint64_t stride = (static_cast<std::uint64_t>(width) * h.bitCount + 31) / 32 * 4;
        // The whole pixel array is checked against the file once, so the row reads below need no
        // further bounds checks.
        if (static_cast<std::uint64_t>(h.pixelOffset) + stride * height > b.size()) {
            error = "BMP: truncated pixel data";
            return std::nullopt;
        }
        const Channel red(h.masks[0]);
        const Channel green(h.masks[1]);
        const Channel blue(h.masks[2]);
        const Channel alpha(h.masks[3]);
        for (std::size_t row = 0; row < height; ++row) {
            // A bottom-up file stores the last row first, so output row 0 comes from file row
            // height - 1 unless the file is top-down.
            const std::size_t fileRow = h.topDown ? row : height - 1 - row;
            const std::uint8_t* src = b.data() + h.pixelOffset + fileRow * stride;
            std::uint8_t* dst = out.Row(static_cast<int>(row));
            for (std::size_t x = 0; x < width; ++x, dst += channels) {
                if (h.bitCount <= 8) {
                    const std::size_t bit = x * h.bitCount;
                    // Packed pixels fill each byte from the most significant bit: at 4 bits, pixel
                    // 0 has shift 4 and pixel 1 has shift 0.
                    const unsigned shift = 8 - h.bitCount - (bit & 7);
                    const std::size_t index = (src[bit / 8] >> shift) & ((1u << h.bitCount) - 1);
                    const Rgb c = index < frame.palette.size() ? frame.palette[index] : Rgb{};
                    dst[0] = c.r;
                    dst[1] = c.g;
                    dst[2] = c.b;
                } else if (h.bitCount == 24) {
                    // 24-bit pixels are stored blue, green, red.
                    dst[0] = src[x * 3 + 2];
                    dst[1] = src[x * 3 + 1];
                    dst[2] = src[x * 3];
                } else {
                    const std::uint32_t pixel =
                        h.bitCount == 16 ? U16({src, stride}, x * 2) : U32({src, stride}, x * 4);
                    dst[0] = red.Read(pixel);
                    dst[1] = green.Read(pixel);
                    dst[2] = blue.Read(pixel);
                    if (channels == 4) dst[3] = alpha.Read(pixel);
                }
            }
        }
    }

    DecodedPicture picture;
    picture.type = PictureType::Bmp;
    picture.sourceWidth = static_cast<int>(width);
    picture.sourceHeight = static_cast<int>(height);
    picture.frames.push_back(std::move(frame));
    return picture;
}

std::optional<Bytes> Encode(const PixelBuffer& pixels) {
    // Only 3- or 4-channel buffers are written: with alpha, a 108-byte header and 32-bit bit
    // fields; without, a 40-byte header and 24-bit pixels.
    if (pixels.Empty() || (pixels.channels != 3 && pixels.channels != 4)) return std::nullopt;
    const bool withAlpha = pixels.channels == 4;
    const std::uint32_t headerSize = withAlpha ? 108 : 40;
    const std::uint32_t bitCount = withAlpha ? 32 : 24;
    const std::uint64_t stride = (static_cast<std::uint64_t>(pixels.width) * bitCount + 31) / 32 * 4;
    const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(pixels.height);
    const std::uint64_t fileSize = kFileHeaderSize + headerSize + imageSize;
    // The file size field is 32 bits, so a larger image is refused rather than written with a
    // wrapped size.
    if (fileSize > 0xFFFFFFFFu) return std::nullopt;

    Bytes out(static_cast<std::size_t>(fileSize), 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(fileSize));
    put32(10, kFileHeaderSize + headerSize);
    put32(14, headerSize);
    put32(18, static_cast<std::uint32_t>(pixels.width));
    // A positive height marks the rows as bottom-up, the order the row loop below writes them in.
    put32(22, static_cast<std::uint32_t>(pixels.height));
    put16(26, 1);
    put16(28, bitCount);
    put32(30, withAlpha ? kBitFields : kRgb);
    put32(34, static_cast<std::uint32_t>(imageSize));
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    if (withAlpha) {
        // With these masks each pixel's bytes are blue, green, red, alpha in file order, matching
        // the writes in the row loop.
        put32(54, 0x00FF0000);
        put32(58, 0x0000FF00);
        put32(62, 0x000000FF);
        put32(66, 0xFF000000);
        put32(70, 0x73524742);  // 'sRGB'
    }
    const std::size_t base = kFileHeaderSize + headerSize;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* src = pixels.Row(y);
        // Output row y goes to file row height - 1 - y; the padding bytes at row ends stay zero
        // from the buffer's initial fill.
        std::uint8_t* dst = out.data() + base + static_cast<std::size_t>(pixels.height - 1 - y) * stride;
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = src + static_cast<std::size_t>(x) * static_cast<std::size_t>(pixels.channels);
            *dst++ = p[2];
            *dst++ = p[1];
            *dst++ = p[0];
            if (withAlpha) *dst++ = p[3];
        }
    }
    return out;
}

}  // namespace imaging::bmp
