#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "messaging/picture_attachment.h"

// The composer's picture download: a picture address fetched to a file on a worker,
// reporting how far it got and stopping as soon as the user cancels it (or the module's
// runner stops the worker). Like every download here: http and https only, certificates
// verified, the configured time-out on connecting and on a stalled transfer, a size
// bound, and a temporary file beside the target that is renamed over it when complete,
// so a failed or cancelled download leaves no file.
struct PictureDownloadControl {
    // Called on the worker with the bytes received and the total when the server told
    // it (0 otherwise); at most once per change.
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    // Toolbar.timeout (W3Client::ConfiguredTimeout): on connecting and on a stall.
    long timeoutMs = 5000;
    // Set by the UI thread to stop the transfer.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

inline constexpr std::uint64_t kMaxPictureDownloadBytes = 64ull * 1024ull * 1024ull;

bool DownloadPicture(std::string_view url, const std::filesystem::path& target, const PictureDownloadControl& control,
                     std::uint64_t maxBytes = kMaxPictureDownloadBytes);

// A PictureAttachment::Downloader over DownloadPicture.
PictureAttachment::Downloader CancellablePictureDownloader(PictureDownloadControl control);
