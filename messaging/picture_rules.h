#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/picture_types.h"

// The decisions of the picture preparation, as plain functions: boxes, the new size,
// the transparent colour, the output table, the composer's file names and the name of
// a downloaded picture.

struct PictureBox {
    int width;
    int height;
    friend bool operator==(const PictureBox&, const PictureBox&) = default;
};

inline constexpr PictureBox kPreviewBox{149, 125};
inline constexpr PictureBox kSendBox{320, 240};

// True when the picture fits the box as it is (and is then used unchanged).
bool FitsPictureBox(int width, int height, PictureBox box);

// The size a picture that does not fit is resampled to. The box's integer aspect
// (width / height, 1 for both boxes) is compared with the picture's: a wider picture
// takes the box width, a taller one the box height, a square one the smaller side.
// A picture only a little wider than tall is therefore limited by the width even when
// its height then exceeds the box (400 x 350 gives 320 x 280). Fractions are cut off;
// computed in integers so that exact quotients stay exact. Each side is at least 1.
PictureBox ShrunkPictureSize(int width, int height, PictureBox box);

// The colour of the transparent palette entry, changed until no other entry has the
// same red, green and blue: 1 is added to each (255 wraps to 0). Nothing when the index
// is not in the palette.
std::optional<imaging::Rgb> UniqueTransparentColor(std::span<const imaging::Rgb> palette, int transparentIndex);

struct PictureOutputKind {
    const char* mimeType;
    const char* partName;
};
// GIF "image/gif" "img.gif"; JPEG "image/jpeg" "img.jpg"; PNG "image/png" "img.png";
// any other type (BMP included) "image/*" "img.jpg".
PictureOutputKind PictureOutputFor(imaging::PictureType type);

// The preview file: the working folder, the source's file name less its last 4
// characters (whatever the extension), then "_tmp.bak".
std::filesystem::path PreviewPathFor(const std::filesystem::path& source, const std::filesystem::path& workingFolder);
// The preview path followed by "_prev".
std::filesystem::path SendCopyPathFor(const std::filesystem::path& preview);

// A picture address handed over by a page with every "amp;" deleted ("&amp;" becomes "&").
std::u16string CleanPictureAddress(std::u16string_view address);
// The local file name for a picture address: the text after its last "/", cut before a
// "?" (at a position above 0), then without any "?", ";", "&" and "=".
std::u16string DownloadFileName(std::u16string_view address);
// Only http and https addresses are downloaded.
bool IsWebAddress(std::u16string_view address);
// A file name that stays inside the working folder and does not replace the sent-message
// log: not empty, not "." or "..", no separator, no control character.
bool IsSafeDownloadName(std::u16string_view name, std::u16string_view reservedName);
