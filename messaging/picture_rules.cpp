/*
 * Implements the picture preparation's plain rules: whether a picture fits a box and the size it
 * shrinks to, a transparent colour no other palette entry shares, the MIME type and part name per
 * picture type, the preview and send-copy file names, and the cleaning, naming and checks for a
 * downloaded picture address. The functions hold no state, and none calls another except the local
 * lowercase helper, so each can be used and tested on its own.
 */
#include "messaging/picture_rules.h"

#include <algorithm>
#include <cstdint>

#include "platform/codepage/codepage.h"

namespace {

// Lowers ASCII A to Z only and keeps every other code unit, so the comparisons built on it ignore
// case for those 26 letters alone.
std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

}  // namespace

// A picture exactly the box size fits, e.g. 149 x 125 in the preview box.
bool FitsPictureBox(int width, int height, PictureBox box) { return width <= box.width && height <= box.height; }

PictureBox ShrunkPictureSize(int width, int height, PictureBox box) {
    // Sides below 1 are raised to 1, so the divisions below never divide by zero; the 64-bit
    // products keep box.width * h from overflowing for large pictures.
    const std::int64_t w = std::max(width, 1);
    const std::int64_t h = std::max(height, 1);
    // Integer division: 320 / 240 and 149 / 125 both give 1, so for both boxes the tests compare h
    // with w directly.
    const std::int64_t factor = box.width / box.height;
    std::int64_t newWidth;
    std::int64_t newHeight;
    // Example: 640 x 480 in the send box: 480 < 640, so the width is 320 and the height 320 * 480
    // / 640 = 240.
    if (factor * h < w) {  // wider than the box's aspect: F < W / H
        newWidth = box.width;
        newHeight = box.width * h / w;
    } else if (factor * h > w) {
        // Example: 300 x 600 in the preview box gives 300 * 125 / 600 = 62 (62.5 cut off) by 125.
        newWidth = w * box.height / h;
        newHeight = box.height;
    } else {
        // Reached only when factor * h == w, a square picture for both boxes: 500 x 500 in the
        // send box becomes 240 x 240.
        newWidth = newHeight = std::min(box.width, box.height);
    }
    // A very thin picture would come out with a side of 0 and could not be encoded.
    return {static_cast<int>(std::max<std::int64_t>(newWidth, 1)),
            static_cast<int>(std::max<std::int64_t>(newHeight, 1))};
}

std::optional<imaging::Rgb> UniqueTransparentColor(std::span<const imaging::Rgb> palette, int transparentIndex) {
    // A negative index or one past the end gives nothing.
    if (transparentIndex < 0 || static_cast<std::size_t>(transparentIndex) >= palette.size()) return std::nullopt;
    imaging::Rgb color = palette[static_cast<std::size_t>(transparentIndex)];
    // 256 steps visit 256 different colours and at most 255 other entries exist, so a
    // free colour is always found.
    for (int step = 0; step < 256; ++step) {
        bool taken = false;
        for (std::size_t i = 0; i < palette.size() && !taken; ++i) {
            // Only another index with equal red, green and blue counts as a clash; the transparent
            // entry's own slot is skipped.
            taken = static_cast<int>(i) != transparentIndex && palette[i] == color;
        }
        if (!taken) break;
        // Each channel wraps through the uint8_t cast: {255, 0, 10} becomes {0, 1, 11}.
        color = {static_cast<std::uint8_t>(color.r + 1), static_cast<std::uint8_t>(color.g + 1),
                 static_cast<std::uint8_t>(color.b + 1)};
    }
    return color;
}

PictureOutputKind PictureOutputFor(imaging::PictureType type) {
    switch (type) {
        case imaging::PictureType::Gif:
            return {"image/gif", "img.gif"};
        case imaging::PictureType::Jpeg:
            return {"image/jpeg", "img.jpg"};
        case imaging::PictureType::Png:
            return {"image/png", "img.png"};
        // BMP and every other type get the wildcard MIME type with a .jpg part name.
        default:
            return {"image/*", "img.jpg"};
    }
}

std::filesystem::path PreviewPathFor(const std::filesystem::path& source, const std::filesystem::path& workingFolder) {
    // The name is converted to UTF-16 so the 4 removed characters are counted as UTF-16 code
    // units, not UTF-8 bytes: "photo.jpeg" becomes "photo.", then "photo._tmp.bak".
    std::u16string name = platform::codepage::Utf8ToUtf16(source.filename().string());
    // A name of 4 characters or fewer is cut to nothing, leaving just "_tmp.bak".
    name.resize(name.size() > 4 ? name.size() - 4 : 0);
    return workingFolder / (platform::codepage::Utf16ToUtf8(name) + "_tmp.bak");
}

std::filesystem::path SendCopyPathFor(const std::filesystem::path& preview) {
    // Appended to the whole path string, so the send copy lies beside the preview: "img_tmp.bak"
    // gives "img_tmp.bak_prev".
    return std::filesystem::path(preview.string() + "_prev");
}

std::u16string CleanPictureAddress(std::u16string_view address) {
    std::u16string out(address);
    // The search resumes where the text was cut, so "&amp;amp;" loses both "amp;" and ends as "&".
    for (std::size_t at = out.find(u"amp;"); at != std::u16string::npos; at = out.find(u"amp;", at)) out.erase(at, 4);
    return out;
}

std::u16string DownloadFileName(std::u16string_view address) {
    const std::size_t slash = address.rfind(u'/');
    std::u16string name(slash == std::u16string_view::npos ? address : address.substr(slash + 1));
    const std::size_t question = name.find(u'?');
    // A "?" at position 0 is no cut point: "?a=1" is kept whole and becomes "a1" below.
    if (question != std::u16string::npos && question > 0) name.resize(question);
    std::erase_if(name, [](char16_t c) { return c == u'?' || c == u';' || c == u'&' || c == u'='; });
    return name;
}

bool IsWebAddress(std::u16string_view address) {
    const std::u16string lower = Lower(address.substr(0, 8));
    return lower.starts_with(u"http://") || lower.starts_with(u"https://");
}

bool IsSafeDownloadName(std::u16string_view name, std::u16string_view reservedName) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') return false;
    }
    // An empty reservedName reserves nothing; otherwise A to Z case is ignored, so "LOG.TXT" is
    // refused when "log.txt" is reserved.
    return reservedName.empty() || Lower(name) != Lower(reservedName);
}
