#include "imaging/resample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

constexpr int kShift = 14;
constexpr std::int32_t kOne = 1 << kShift;
constexpr std::int32_t kHalf = 1 << (kShift - 1);

// For every output position along one axis: the first source index and the weights of
// the source pixels from there on (a fixed number of slots, unused ones zero).
struct Taps {
    std::vector<int> first;
    std::vector<int> count;  // slots in use (the rest are zero)
    std::vector<std::int32_t> weights;
    int width = 0;  // slots per output position
};

Taps AreaTaps(int src, int dst) {
    // Output i covers [i*src, (i+1)*src) and source j covers [j*dst, (j+1)*dst), both in
    // units of 1/(src*dst) of the axis, so the overlaps are exact integers.
    Taps taps;
    taps.width = (src + dst - 1) / dst + 1;
    taps.first.resize(static_cast<std::size_t>(dst));
    taps.weights.assign(static_cast<std::size_t>(dst) * static_cast<std::size_t>(taps.width), 0);
    for (int i = 0; i < dst; ++i) {
        const std::int64_t lo = static_cast<std::int64_t>(i) * src;
        const std::int64_t hi = lo + src;
        const int j0 = static_cast<int>(lo / dst);
        taps.first[static_cast<std::size_t>(i)] = j0;
        std::int32_t* w = &taps.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(taps.width)];
        std::int32_t sum = 0;
        int largest = 0;
        for (int k = 0; k < taps.width; ++k) {
            const int j = j0 + k;
            if (j >= src) break;
            const std::int64_t overlap = std::min<std::int64_t>(hi, static_cast<std::int64_t>(j + 1) * dst) -
                                         std::max<std::int64_t>(lo, static_cast<std::int64_t>(j) * dst);
            if (overlap <= 0) continue;
            w[k] = static_cast<std::int32_t>(overlap * kOne / src);
            sum += w[k];
            if (w[k] > w[largest]) largest = k;
        }
        w[largest] += kOne - sum;
        int used = taps.width;
        while (used > 1 && w[used - 1] == 0) --used;
        taps.count.push_back(used);
    }
    return taps;
}

Taps LinearTaps(int src, int dst) {
    Taps taps;
    taps.width = 2;
    taps.first.resize(static_cast<std::size_t>(dst));
    taps.weights.assign(static_cast<std::size_t>(dst) * 2, 0);
    for (int i = 0; i < dst; ++i) {
        // Source position of the output pixel's centre, (i + 0.5) * src / dst - 0.5, as
        // a fraction over 2*dst.
        const std::int64_t num = static_cast<std::int64_t>(2 * i + 1) * src - dst;
        const std::int64_t den = 2 * static_cast<std::int64_t>(dst);
        std::int32_t* w = &taps.weights[static_cast<std::size_t>(i) * 2];
        if (num <= 0 || src == 1) {
            taps.first[static_cast<std::size_t>(i)] = 0;
            w[0] = kOne;  // the second slot stays 0
            continue;
        }
        int j0 = static_cast<int>(num / den);
        std::int32_t frac = static_cast<std::int32_t>((num % den) * kOne / den);
        if (j0 >= src - 1) {
            j0 = src - 2;
            frac = kOne;
        }
        taps.first[static_cast<std::size_t>(i)] = j0;
        w[0] = kOne - frac;
        w[1] = frac;
    }
    taps.count.assign(static_cast<std::size_t>(dst), 2);
    return taps;
}

Taps BuildTaps(int src, int dst) { return dst < src ? AreaTaps(src, dst) : LinearTaps(src, dst); }

inline std::uint8_t Clamp(std::int32_t v) {
    v = (v + kHalf) >> kShift;
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <int C>
void Horizontal(const PixelBuffer& src, PixelBuffer& dst, const Taps& taps) {
    const int outWidth = dst.width;
    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* in = src.Row(y);
        std::uint8_t* out = dst.Row(y);
        for (int x = 0; x < outWidth; ++x, out += C) {
            const auto at = static_cast<std::size_t>(x);
            const std::int32_t* w = &taps.weights[at * static_cast<std::size_t>(taps.width)];
            const std::uint8_t* p = in + static_cast<std::size_t>(taps.first[at]) * C;
            const int count = std::min(taps.count[at], src.width - taps.first[at]);
            std::int32_t acc[C] = {};
            for (int k = 0; k < count; ++k, p += C) {
                for (int c = 0; c < C; ++c) acc[c] += p[c] * w[k];
            }
            for (int c = 0; c < C; ++c) out[c] = Clamp(acc[c]);
        }
    }
}

// RGBA: the colour is weighted by alpha as it is read (premultiplied on the fly), so
// a transparent pixel adds nothing but its alpha of 0.
void HorizontalPremultiplied(const PixelBuffer& src, PixelBuffer& dst, const Taps& taps) {
    const int outWidth = dst.width;
    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* in = src.Row(y);
        std::uint8_t* out = dst.Row(y);
        for (int x = 0; x < outWidth; ++x, out += 4) {
            const auto at = static_cast<std::size_t>(x);
            const std::int32_t* w = &taps.weights[at * static_cast<std::size_t>(taps.width)];
            const std::uint8_t* p = in + static_cast<std::size_t>(taps.first[at]) * 4;
            const int count = std::min(taps.count[at], src.width - taps.first[at]);
            std::int32_t r = 0, g = 0, b = 0, a = 0;
            for (int k = 0; k < count; ++k, p += 4) {
                const std::int32_t wa = w[k] * p[3];  // at most 2^14 * 255 per tap, 2^22 summed
                r += p[0] * wa;
                g += p[1] * wa;
                b += p[2] * wa;
                a += wa;
            }
            // r, g, b carry an extra factor of 255 from alpha; a is alpha * 2^14.
            out[0] = Clamp(r / 255);
            out[1] = Clamp(g / 255);
            out[2] = Clamp(b / 255);
            out[3] = Clamp(a);
        }
    }
}

// Only the vertical pass is needed (same width): premultiply first.
void Vertical(const PixelBuffer& src, PixelBuffer& dst, const Taps& taps) {
    const std::size_t rowBytes = dst.Stride();
    std::vector<std::int32_t> acc(rowBytes);
    for (int y = 0; y < dst.height; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const int first = taps.first[static_cast<std::size_t>(y)];
        const std::int32_t* w = &taps.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(taps.width)];
        const int count = std::min(taps.width, src.height - first);
        for (int k = 0; k < count; ++k) {
            if (w[k] == 0) continue;
            const std::uint8_t* in = src.Row(first + k);
            const std::int32_t weight = w[k];
            for (std::size_t i = 0; i < rowBytes; ++i) acc[i] += in[i] * weight;
        }
        std::uint8_t* out = dst.Row(y);
        for (std::size_t i = 0; i < rowBytes; ++i) out[i] = Clamp(acc[i]);
    }
}

void Premultiply(PixelBuffer& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.data.size(); i += 4) {
        const unsigned a = pixels.data[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            pixels.data[i + c] = static_cast<std::uint8_t>((pixels.data[i + c] * a + 127) / 255);
    }
}

void Unpremultiply(PixelBuffer& pixels) {
    // 255 / alpha in 16-bit fixed point, one table for every call.
    static const auto kInverse = [] {
        std::array<std::uint32_t, 256> inverse{};
        for (std::uint32_t a = 1; a < 256; ++a) inverse[a] = ((255u << 16) + a / 2) / a;
        return inverse;
    }();
    for (std::size_t i = 0; i + 3 < pixels.data.size(); i += 4) {
        const std::uint32_t a = pixels.data[i + 3];
        if (a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t v = (pixels.data[i + c] * kInverse[a] + (1u << 15)) >> 16;
            pixels.data[i + c] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, v));
        }
    }
}

// Shrinking by whole factors on both axes (640 x 480 to 320 x 240 and the like): every
// output pixel is the plain average of an fx x fy block, summed straight from the
// source without the tap tables, the intermediate buffer or the premultiply passes.
// RGBA is weighted by alpha, so a transparent pixel adds nothing but its alpha of 0.
bool IsWholeFactor(const PixelBuffer& source, int width, int height) {
    return width < source.width && height <= source.height && source.width % width == 0 &&
           source.height % height == 0 && (source.width / width) * (source.height / height) <= 256;
}

// RGBA halved on both axes. A GIF frame's pixels are either opaque or fully
// transparent, so most 2 x 2 blocks are one or the other: those are averaged as whole
// words, two channels a lane pair at a time; mixed blocks take the alpha-weighted sum.
std::uint8_t* HalveMixed(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* o) {
    const std::uint8_t* in[4] = {top, top + 4, bottom, bottom + 4};
    std::uint32_t sum[3] = {}, alpha = 0;
    for (const std::uint8_t* p : in) {
        for (int c = 0; c < 3; ++c) sum[c] += p[c] * std::uint32_t{p[3]};
        alpha += p[3];
    }
    for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum[c] + alpha / 2) / alpha));
    o[3] = static_cast<std::uint8_t>((alpha + 2) / 4);
    return o;
}

PixelBuffer HalveRgba(const PixelBuffer& source, int width, int height) {
    constexpr int kAlphaShift = std::endian::native == std::endian::little ? 24 : 0;
    PixelBuffer out(width, height, 4);
    const std::size_t stride = source.Stride();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* top = source.Row(2 * y);
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* o = out.Row(y);
        for (int x = 0; x < width; ++x, top += 8, bottom += 8, o += 4) {
            std::uint32_t p[4];
            std::memcpy(&p[0], top, 8);
            std::memcpy(&p[2], bottom, 8);
            const std::uint32_t all = p[0] & p[1] & p[2] & p[3];
            const std::uint32_t any = p[0] | p[1] | p[2] | p[3];
            std::uint32_t result = 0;
            if (((all >> kAlphaShift) & 0xFF) == 255) {  // the lanes are averaged alike in either byte order
                std::uint32_t even = 0, odd = 0;
                for (const std::uint32_t v : p) {
                    even += v & 0x00FF00FFu;
                    odd += (v >> 8) & 0x00FF00FFu;
                }
                result = (((even + 0x00020002u) >> 2) & 0x00FF00FFu) | ((((odd + 0x00020002u) >> 2) & 0x00FF00FFu) << 8);
            } else if (((any >> kAlphaShift) & 0xFF) != 0) {
                HalveMixed(top, bottom, o);
                continue;
            }
            std::memcpy(o, &result, 4);
        }
    }
    return out;
}

// F is the factor on both axes when known at compile time (halving is the usual case),
// 0 for any other.
template <int C, int F>
PixelBuffer BoxShrink(const PixelBuffer& source, int width, int height) {
    const int fx = F > 0 ? F : source.width / width;
    const int fy = F > 0 ? F : source.height / height;
    const std::uint32_t n = static_cast<std::uint32_t>(fx * fy);
    // (sum * inverse) >> 24 is sum / n rounded to nearest for sums up to 255 * 256.
    const std::uint64_t inverse = ((std::uint64_t{1} << 24) + n - 1) / n;
    auto average = [inverse](std::uint32_t sum) {
        return static_cast<std::uint8_t>((sum * inverse + (std::uint64_t{1} << 23)) >> 24);
    };
    const std::size_t stride = source.Stride();
    PixelBuffer out(width, height, C);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* top = source.Row(y * fy);
        std::uint8_t* o = out.Row(y);
        for (int x = 0; x < width; ++x, o += C, top += static_cast<std::size_t>(fx) * C) {
            std::uint32_t a[C] = {};
            const std::uint8_t* row = top;
            for (int k = 0; k < fy; ++k, row += stride) {
                const std::uint8_t* in = row;
                for (int j = 0; j < fx; ++j, in += C) {
                    if constexpr (C == 4) {
                        const std::uint32_t alpha = in[3];
                        a[0] += in[0] * alpha;
                        a[1] += in[1] * alpha;
                        a[2] += in[2] * alpha;
                        a[3] += alpha;
                    } else {
                        for (int c = 0; c < C; ++c) a[c] += in[c];
                    }
                }
            }
            if constexpr (C == 4) {
                const std::uint32_t alpha = a[3];
                if (alpha == 255 * n) {  // opaque block: the sums carry a factor of 255
                    for (int c = 0; c < 3; ++c) o[c] = average(a[c] / 255);
                    o[3] = 255;
                } else if (alpha == 0) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                } else {
                    for (int c = 0; c < 3; ++c)
                        o[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (a[c] + alpha / 2) / alpha));
                    o[3] = static_cast<std::uint8_t>((alpha + n / 2) / n);
                }
            } else {
                for (int c = 0; c < C; ++c) o[c] = average(a[c]);
            }
        }
    }
    return out;
}

}  // namespace

PixelBuffer Resample(const PixelBuffer& source, int width, int height) {
    if (source.Empty() || width < 1 || height < 1) return {};
    const int channels = source.channels;
    if (IsWholeFactor(source, width, height)) {
        const bool halving = source.width == 2 * width && source.height == 2 * height;
        if (channels == 4) return halving ? HalveRgba(source, width, height) : BoxShrink<4, 0>(source, width, height);
        if (channels == 3) return halving ? BoxShrink<3, 2>(source, width, height) : BoxShrink<3, 0>(source, width, height);
        if (channels == 1) return BoxShrink<1, 0>(source, width, height);
    }

    PixelBuffer wide(width, source.height, channels);
    if (width == source.width) {
        wide.data = source.data;
        if (channels == 4) Premultiply(wide);
    } else {
        const Taps taps = BuildTaps(source.width, width);
        if (channels == 4) {
            HorizontalPremultiplied(source, wide, taps);
        } else if (channels == 3) {
            Horizontal<3>(source, wide, taps);
        } else {
            Horizontal<1>(source, wide, taps);
        }
    }

    PixelBuffer out(width, height, channels);
    if (height == wide.height) {
        out.data = std::move(wide.data);
    } else {
        Vertical(wide, out, BuildTaps(wide.height, height));
    }
    if (channels == 4) Unpremultiply(out);
    return out;
}

}  // namespace imaging
