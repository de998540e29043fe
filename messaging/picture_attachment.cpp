/*
 * Brings in a picture from a chosen file or a downloaded web address and keeps three paths for it:
 * the source, a preview copy and a send copy. ResizeImage shrinks the picture to the preview box,
 * or to the send box when a request is given, writes the result privately, and then adds it as a
 * request part. Progress, preview and failure go out through the Events callbacks, and message
 * boxes go to m_boxes. The paths are guarded by m_mutex, because StartDownload runs AddFromAddress
 * on a runner worker while other threads read them.
 */
#include "messaging/picture_attachment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <system_error>

#include "config/text_table.h"
#include "history/sent_log.h"
#include "imaging/picture.h"
#include "messaging/mms_send_request.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/trace/trace.h"
#include "service/w3client.h"

namespace {

using imaging::Bytes;
using imaging::Picture;
using imaging::PictureType;

// Every frame shrunk and encoded as one animated GIF. The encoded bytes are used as
// they are: writing them to a scratch file and reading them back would only cost time.
std::optional<Bytes> ShrinkAnimation(Picture& picture, std::optional<imaging::Rgb> transparent, PictureBox size) {
    if (transparent) {
        for (int i = 0; i < picture.FrameCount(); ++i) {
            picture.SelectFrame(i);
            picture.SetTransparentColor(*transparent);
        }
        picture.SelectFrame(0);
    }
    // A failed resample gives nothing, which ResizeImage logs as not encoded before returning 0.
    if (!picture.Resample(size.width, size.height)) return std::nullopt;
    std::string error;
    const auto encoded = imaging::EncodeAnimatedGif(picture.Frames(), picture.LoopCount(), &error);
    if (!encoded) {
        platform::trace::Line("picture: animated GIF not encoded: " + error);
        return std::nullopt;
    }
    return encoded;
}

std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

// The preview and send copies are the user's pictures: written to a private (0600)
// temporary file beside the destination and renamed over it, so a copy is never seen
// half written and an earlier copy's wider mode (or a link put in its place) does not
// carry over.
bool WritePrivateFile(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes) {
    // A bare file name uses the current folder, so the temporary file always sits in the
    // destination's folder and the rename stays within one file system.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    std::string temporary = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    // mkostemp overwrites the XXXXXX in place, which is why the name is a mutable string; the file
    // is created with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        // Interrupted writes are retried. A zero or failed write stops the loop, and the short
        // count then fails the whole write.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    const bool closed = ::close(fd) == 0;
    // On any failure only the temporary file is removed, and an existing destination is left as it
    // was.
    if (done != bytes.size() || !closed || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

PictureAttachment::PictureAttachment(std::shared_ptr<platform::ui::MessageBoxes> boxes, Events events,
                                     TextTable& texts)
    : m_boxes(std::move(boxes)), m_events(std::move(events)), m_texts(texts) {}

std::filesystem::path PictureAttachment::WorkingFolder(TextTable& texts) {
    const std::filesystem::path folder = SentLogPath(texts).parent_path();
    std::error_code ec;
    // The folder is created owner-only, and errors are ignored. An empty path is returned as it
    // is.
    if (!folder.empty()) platform::paths::CreateFolders(folder, std::filesystem::perms::owner_all, ec);
    return folder;
}

void PictureAttachment::Progress(int position) const {
    if (m_events.progress) m_events.progress(position);
}

int PictureAttachment::Unreadable(bool tellFailure) {
    // The box is shown only when a preview path is set.
    return Failed(!Preview().empty(), tellFailure, u"CorvaneToolbar.sendSMS.imageProcessor.caption");
}

// Resets and hides the progress, then optionally shows the box and fires the failed event. It
// always returns 0, so callers can return it directly as ResizeImage's failure.
int PictureAttachment::Failed(bool showBox, bool tellFailure, std::u16string_view textKey) {
    Progress(0);
    if (m_events.hideProgress) m_events.hideProgress();
    if (showBox) {
        m_boxes->Show({m_texts.Get(textKey), m_texts.Get(u"application.name"), platform::ui::Icon::Error,
                       platform::ui::Buttons::Ok});
    }
    if (tellFailure && m_events.failed) m_events.failed();
    return 0;
}

int PictureAttachment::ResizeImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                                   MmsSendRequest* request, bool tellFailure) {
    // A request selects the send box and a part; no request means a preview copy.
    const PictureBox box = request ? kSendBox : kPreviewBox;
    std::string error;
    const auto bytes = imaging::ReadFileBytes(source, &error);
    const auto info = bytes ? imaging::ProbePicture(*bytes, &error) : std::nullopt;
    if (!info) {
        platform::trace::Line("picture: cannot read " + source.string() + ": " + error);
        return Unreadable(tellFailure);
    }

    Bytes output;
    PictureType outputType = info->type;
    // A picture that already fits keeps its bytes and type unchanged.
    if (FitsPictureBox(info->width, info->height, box)) {
        // Used as it is, once it is known to decode; only one frame needs to be kept for that.
        imaging::LoadOptions check;
        check.keptFrames = 1;
        const Picture picture = Picture::FromBytes(*bytes, check);
        if (!picture.IsValid()) {
            platform::trace::Line("picture: " + picture.ErrorText());
            return Unreadable(tellFailure);
        }
        output = *bytes;
    } else {
        const PictureBox size = ShrunkPictureSize(info->width, info->height, box);
        imaging::LoadOptions options;
        options.minWidth = size.width;
        options.minHeight = size.height;
        options.frameWidth = size.width;
        options.frameHeight = size.height;
        Picture picture = Picture::FromBytes(*bytes, options);
        if (!picture.IsValid()) {
            platform::trace::Line("picture: " + picture.ErrorText());
            return Unreadable(tellFailure);
        }
        std::optional<imaging::Rgb> transparent;
        // Transparency is carried over only for GIF and PNG pictures that have a transparent
        // index.
        if ((info->type == PictureType::Gif || info->type == PictureType::Png) && picture.TransparentIndex() >= 0) {
            const auto& palette = picture.SelectedFrameData().palette;
            transparent = UniqueTransparentColor(palette, picture.TransparentIndex());
        }
        std::optional<Bytes> encoded;
        // Several frames always become a GIF. A single frame keeps GIF or PNG, and any other type
        // becomes JPEG.
        if (picture.FrameCount() > 1) {
            encoded = ShrinkAnimation(picture, transparent, size);
            outputType = PictureType::Gif;
        } else {
            if (picture.Resample(size.width, size.height)) {
                if (transparent) picture.SetTransparentColor(*transparent);
                outputType = info->type == PictureType::Gif   ? PictureType::Gif
                             : info->type == PictureType::Png ? PictureType::Png
                                                              : PictureType::Jpeg;
                encoded = picture.Encode(outputType, &error);
            }
        }
        if (!encoded) {
            platform::trace::Line("picture: not encoded: " + error);
            // An encoding failure returns 0 without the box or failed event that read and write
            // failures give.
            return 0;
        }
        output = std::move(*encoded);
    }

    // The copy is written even when the bytes are unchanged, so the destination always holds what
    // was sent or shown.
    if (!WritePrivateFile(destination, output)) {
        platform::trace::Line("picture: cannot write " + destination.string());
        return Unreadable(tellFailure);
    }
    if (request) {
        const PictureOutputKind kind = PictureOutputFor(outputType);
        // The part gets charset 0 and the MIME type and part name of the output type; AddPart
        // copies the bytes.
        request->AddPart(kind.mimeType, 0, output.data(), output.size()).SetName(kind.partName);
    }
    return 1;
}

void PictureAttachment::SetPaths(const std::filesystem::path& source) {
    // The preview path is worked out before locking, since WorkingFolder touches the file system.
    // All three paths then change together under the lock.
    const std::filesystem::path preview = PreviewPathFor(source, WorkingFolder(m_texts));
    std::lock_guard lock(m_mutex);
    m_source = source;
    m_preview = preview;
    m_sendCopy = SendCopyPathFor(preview);
}

// The 75 and 100 progress steps fall at different points for the two callers. Only the address
// path hides the progress and focuses the subject afterwards. An undecodable preview returns false
// without any failure event.
bool PictureAttachment::ShowPreviewFile(bool fromAddress) {
    const Picture preview = Picture::FromFile(Preview());
    if (!preview.IsValid()) return false;
    if (!fromAddress) Progress(75);
    imaging::PixelBuffer bitmap = preview.MakeBitmap();
    if (fromAddress) Progress(75);
    if (!fromAddress) Progress(100);
    if (m_events.showPreview) m_events.showPreview(std::move(bitmap));
    if (fromAddress) {
        Progress(100);
        if (m_events.hideProgress) m_events.hideProgress();
        if (m_events.focusSubject) m_events.focusSubject();
    }
    return true;
}

bool PictureAttachment::AddFromFile(const std::filesystem::path& chosen) {
    Progress(0);
    if (!chosen.empty()) {
        Progress(25);
        SetPaths(chosen);
        Progress(50);
        ResizeImage(Source(), Preview(), nullptr, false);
        // Success is judged by whether the preview file decodes, not by ResizeImage's result.
        if (!ShowPreviewFile(false)) return false;
    }
    // The progress is also hidden when the choice was empty, which returns false.
    if (m_events.hideProgress) m_events.hideProgress();
    return !chosen.empty();
}

bool PictureAttachment::AddFromAddress(std::u16string_view address, const Downloader& download) {
    Progress(0);
    const std::filesystem::path folder = WorkingFolder(m_texts);
    Progress(25);
    const std::u16string name = DownloadFileName(address);
    const std::u16string url = CleanPictureAddress(address);
    const std::u16string reserved = platform::codepage::Utf8ToUtf16(SentLogPath(m_texts).filename().string());
    // A name equal to the sent log's file name, or otherwise refused, is never used for a local
    // file.
    const bool safeName = IsSafeDownloadName(name, reserved);
    const std::filesystem::path local = folder / Utf8(name);
    // A file of the same name left by an earlier download must never stand in for this
    // one: it goes first, and whatever a failed download left goes too.
    std::error_code ec;
    if (safeName) std::filesystem::remove(local, ec);
    bool downloaded = false;
    if (IsWebAddress(url) && safeName) {
        // A missing downloader counts as a failed download.
        downloaded = download && download(Utf8(url), local);
        if (!downloaded) platform::trace::Line("picture: download failed: " + Utf8(url));
    } else {
        platform::trace::Line("picture: address refused: " + Utf8(address));
    }
    Progress(50);
    if (!downloaded) {
        if (safeName) std::filesystem::remove(local, ec);
        // Clears all three paths before showing the unable-to-get-image box and firing the failed
        // event.
        Remove();
        Failed(true, true, u"sendMessageForm.imageResizer.unableToGetImage");
        return false;
    }
    SetPaths(local);
    // Passing true makes a read or write failure fire the failed event; Remove then clears the
    // paths it had just set.
    if (ResizeImage(Source(), Preview(), nullptr, true) == 0) {
        Remove();
        return false;
    }
    return ShowPreviewFile(true);
}

bool PictureAttachment::AddFromAddress(std::u16string_view address) {
    return AddFromAddress(
        address, [timeout = W3Client::ConfiguredTimeout(m_texts)](std::string_view url, const std::filesystem::path& file) {
            return DownloadToFile(url, file, timeout);
        });
}

bool PictureAttachment::StartDownload(std::shared_ptr<PictureAttachment> attachment, std::u16string address,
                                      Downloader download, std::function<void(bool added)> done,
                                      platform::tasks::TaskRunner& runner) {
    if (!attachment) return false;
    // The captured shared_ptr keeps the attachment alive for the task, and done runs on the worker
    // with the result. The stop token is not consulted.
    return runner.Start("picture download", [attachment = std::move(attachment), address = std::move(address),
                                             download = std::move(download), done = std::move(done)](std::stop_token) {
        const bool added = download ? attachment->AddFromAddress(address, download) : attachment->AddFromAddress(address);
        if (done) done(added);
    });
}

void PictureAttachment::OpenFromHistory(const std::filesystem::path& loggedPreview) {
    std::lock_guard lock(m_mutex);
    m_preview = loggedPreview;
    // The source is the logged send copy, so AddToRequest shrinks that file again at send time.
    m_source = m_sendCopy = SendCopyPathFor(loggedPreview);
}

void PictureAttachment::Remove() {
    std::lock_guard lock(m_mutex);
    m_source.clear();
    m_preview.clear();
    m_sendCopy.clear();
}

int PictureAttachment::AddToRequest(MmsSendRequest& request) {
    const std::filesystem::path source = Source();
    if (source.empty()) return 0;
    // No failed event is fired here, though Unreadable still shows its box when a preview is set.
    return ResizeImage(source, SendCopy(), &request, false);
}

std::filesystem::path PictureAttachment::Source() const {
    std::lock_guard lock(m_mutex);
    // The path is returned as a copy taken under the lock, so callers hold no reference into
    // shared state.
    return m_source;
}

std::filesystem::path PictureAttachment::Preview() const {
    std::lock_guard lock(m_mutex);
    return m_preview;
}

std::filesystem::path PictureAttachment::SendCopy() const {
    std::lock_guard lock(m_mutex);
    return m_sendCopy;
}
