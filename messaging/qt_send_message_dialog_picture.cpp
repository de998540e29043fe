// The composer's picture: Add, Remove, the download of a handed-over address with its
// progress and Cancel, and the preview. The shrinking and the download run on workers
// of the module's runner; what they report comes back here on the UI thread.
#include <QFileDialog>
#include <algorithm>
#include <filesystem>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QLineEdit>

#include "imaging/picture.h"
#include "messaging/composer_download.h"
#include "messaging/picture_attachment.h"
#include "messaging/qt_send_message_dialog.h"
#include "platform/ui/view_proxies.h"
#include "service/w3client.h"

namespace {

// The boxes of one picture operation: silent once the user has cancelled it, so a
// cancelled download ends without an error box.
class OperationBoxes final : public platform::ui::MessageBoxes {
public:
    // The cancelled flag is the same object the operation holds, so a store of true by
    // CancelDownload or StartPictureOperation silences every box this wrapper shows afterwards.
    OperationBoxes(std::shared_ptr<platform::ui::MessageBoxes> boxes, std::shared_ptr<std::atomic<bool>> cancelled)
        : m_boxes(std::move(boxes)), m_cancelled(std::move(cancelled)) {}

    platform::ui::Answer Show(const platform::ui::MessageBox& box) override {
        // When cancelled, no box is shown: the caller gets the cancel answer for the box's
        // buttons, as if the user had pressed Cancel, and takes its cancel path.
        if (m_cancelled->load()) return platform::ui::CancelAnswerOf(box.buttons);
        return m_boxes->Show(box);
    }

private:
    const std::shared_ptr<platform::ui::MessageBoxes> m_boxes;
    const std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// Only 3- or 4-channel buffers convert; any other, or an empty one, gives a null image and so an
// empty pixmap. The QImage only wraps the buffer's bytes at its stride, so the copy makes it
// independent of the buffer.
QImage ToImage(const imaging::PixelBuffer& bitmap) {
    if (bitmap.Empty() || (bitmap.channels != 3 && bitmap.channels != 4)) return {};
    const QImage::Format format = bitmap.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    return QImage(bitmap.data.data(), bitmap.width, bitmap.height, static_cast<qsizetype>(bitmap.Stride()), format)
        .copy();
}

// Download progress fills the stretch between the steps before and after it (25 to 50).
int DownloadPosition(std::uint64_t received, std::uint64_t total) {
    // An unknown size (total 0) holds the bar at 25 for the whole download.
    if (total == 0) return 25;
    // For example, 3000 of 4000 bytes gives 25 + 75000 / 4000 = 25 + 18 = 43. The min keeps a
    // received count past the total at 50.
    return 25 + static_cast<int>(25 * std::min(received, total) / total);
}

}  // namespace

// One picture run: the id that tags its events, the cancel flag shared with its boxes and its
// download control, and the attachment its worker fills.
struct CSendMessageDialog::PictureOperation {
    std::uint64_t id = 0;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<PictureAttachment> attachment;
};

namespace {

// Posts a call to the dialog on the UI thread; nothing happens once it is gone.
using DialogCall = std::function<void(CSendMessageDialog&)>;
using DialogPoster = std::function<void(DialogCall)>;

// The QPointer turns null once the dialog is destroyed, so a call that reaches the UI thread after
// that finds no dialog and is dropped.
DialogPoster PosterFor(CSendMessageDialog* dialog, std::shared_ptr<platform::ui::UiDispatcher> ui) {
    const auto self = platform::ui::ViewRef<CSendMessageDialog>(
        std::function<CSendMessageDialog*()>([guard = QPointer<CSendMessageDialog>(dialog)] { return guard.data(); }));
    return [self, ui = std::move(ui)](DialogCall call) {
        ui->Post([self, call = std::move(call)] {
            if (const auto dialog = self.Lock()) call(*dialog);
        });
    };
}

}  // namespace

std::shared_ptr<PictureAttachment> CSendMessageDialog::NewAttachment(const std::shared_ptr<PictureOperation>& operation) {
    // Without an operation the attachment reports nothing to the dialog and its boxes are the
    // plain proxy, never silenced.
    if (!operation) return std::make_shared<PictureAttachment>(BoxesProxy(), PictureAttachment::Events{},
                                                               m_services.account.texts);
    // Every event carries the operation's id, so handlers can drop events from an operation that
    // is no longer the current one.
    const DialogPoster post = PosterFor(this, m_services.ui);
    const std::uint64_t id = operation->id;
    PictureAttachment::Events events;
    events.progress = [post, id](int position) {
        post([id, position](CSendMessageDialog& dialog) { dialog.OnPictureProgress(id, position); });
    };
    events.hideProgress = [post, id] { post([id](CSendMessageDialog& dialog) { dialog.OnPictureIdle(id); }); };
    events.showPreview = [post, id](imaging::PixelBuffer bitmap) {
        post([id, bitmap = std::move(bitmap)](CSendMessageDialog& dialog) { dialog.OnPicturePreview(id, bitmap); });
    };
    events.failed = [post, id] { post([id](CSendMessageDialog& dialog) { dialog.OnPictureFailed(id); }); };
    // Focus moves to the subject only while this operation is still the current one.
    events.focusSubject = [post, id] {
        post([id](CSendMessageDialog& dialog) {
            if (dialog.m_pictureOperation == id) dialog.m_subject->setFocus(Qt::OtherFocusReason);
        });
    };
    // The boxes are wrapped so that cancelling this operation silences them.
    return std::make_shared<PictureAttachment>(std::make_shared<OperationBoxes>(BoxesProxy(), operation->cancelled),
                                               std::move(events), m_services.account.texts);
}

std::shared_ptr<CSendMessageDialog::PictureOperation> CSendMessageDialog::StartPictureOperation(bool download) {
    // Only a running download has this flag; a running file operation is not stopped, but its
    // events are ignored once the id below changes.
    if (m_downloadCancelled) m_downloadCancelled->store(true);  // one picture at a time
    auto operation = std::make_shared<PictureOperation>();
    // Ids start at 1, because 0 means no operation.
    operation->id = m_nextOperation++;
    operation->attachment = NewAttachment(operation);
    m_pictureOperation = operation->id;
    m_operationPicture = operation->attachment;
    // Only a download gets a flag for Cancel to set; a file operation leaves it null, so
    // CancelDownload does nothing.
    m_downloadCancelled = download ? operation->cancelled : nullptr;
    m_add->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
    m_cancelDownload->setVisible(download);
    return operation;
}

void CSendMessageDialog::ChoosePictureFile() {
    const QString filter = QStringLiteral(
        "All Images (*.jpg *.jpeg *.gif *.png *.bmp);;JPEG File Interchange Format (*.jpg *.jpeg);;"
        "Graphics Interchange Format (*.gif);;Portable Network Graphics (*.png);;Windows Bitmap (*.bmp)");
    // An empty path means the user closed the file dialog without choosing.
    const QString path = QFileDialog::getOpenFileName(this, m_add->text(), QString(), filter);
    if (!path.isEmpty()) AddPictureFromFile(path);
}

void CSendMessageDialog::AddPictureFromFile(const QString& path) {
    // Unlike DownloadPicture, adding a file does not switch an SMS to MMS; it is ignored.
    if (path.isEmpty() || m_mode != ComposerMode::Mms) return;
    m_keepsQuiet = false;
    const auto operation = StartPictureOperation(false);
    const DialogPoster post = PosterFor(this, m_services.ui);
    const std::filesystem::path file = path.toStdString();
    const bool started = m_services.runner->Start("composer picture", [operation, post, file](std::stop_token) {
        operation->attachment->AddFromFile(file);
        // The end is posted whatever AddFromFile achieved; the preview or failure arrives through
        // the attachment's events.
        post([id = operation->id](CSendMessageDialog& dialog) { dialog.EndPictureOperation(id); });
    });
    // When the runner refuses the work, the operation ends at once so the progress bar does not
    // stay up.
    if (!started) EndPictureOperation(operation->id);
}

void CSendMessageDialog::DownloadPicture(const QString& address) {
    if (address.isEmpty()) return;
    if (m_mode != ComposerMode::Mms) {
        m_mode = ComposerMode::Mms;  // a picture only goes in an MMS
        ApplyLayout();
    }
    const auto operation = StartPictureOperation(true);
    const DialogPoster post = PosterFor(this, m_services.ui);
    PictureDownloadControl control;
    control.cancelled = operation->cancelled;
    control.timeoutMs = W3Client::ConfiguredTimeout(m_services.account.texts);
    // Starting at -1 makes the first report post; later ones post only when the position changes.
    // With a total of 100000, both 1000 and 2000 bytes give 25, so the second is not posted.
    auto lastPosition = std::make_shared<std::atomic<int>>(-1);
    control.progress = [post, id = operation->id, lastPosition](std::uint64_t received, std::uint64_t total) {
        const int position = DownloadPosition(received, total);
        if (lastPosition->exchange(position) == position) return;
        post([id, position](CSendMessageDialog& dialog) { dialog.OnPictureProgress(id, position); });
    };
    const bool started = PictureAttachment::StartDownload(
        operation->attachment, address.toStdU16String(), CancellablePictureDownloader(std::move(control)),
        [post, id = operation->id](bool) {
            post([id](CSendMessageDialog& dialog) { dialog.EndPictureOperation(id); });
        },
        *m_services.runner);
    if (!started) EndPictureOperation(operation->id);
}

void CSendMessageDialog::EndPictureOperation(std::uint64_t operation) {
    // A stale or zero id does nothing, so a late end from a replaced operation cannot tear down
    // the current one. OnPictureIdle runs before the id is cleared because it checks the same id.
    if (operation != m_pictureOperation || operation == 0) return;
    OnPictureIdle(operation);
    m_pictureOperation = 0;
    m_operationPicture = nullptr;
    m_downloadCancelled = nullptr;
    ApplyLayout();
}

void CSendMessageDialog::CancelDownload() {
    // Nothing happens unless the running operation is a download.
    if (!m_downloadCancelled) return;
    m_downloadCancelled->store(true);
    // The UI side ends now without waiting for the worker; the worker's later end post is dropped
    // because the current id is 0 by then.
    EndPictureOperation(m_pictureOperation);
}

void CSendMessageDialog::RemovePicture() {
    m_keepsQuiet = false;
    // This removes the picture the composer holds, not one that a running operation is filling.
    m_picture->Remove();
    ClearPreview();
    ApplyLayout();
}

void CSendMessageDialog::OnPictureProgress(std::uint64_t operation, int position) {
    if (operation != m_pictureOperation || operation == 0) return;
    // The bar is shown again in case an idle event hid it earlier.
    m_progress->show();
    m_progress->setValue(position);
}

void CSendMessageDialog::OnPictureIdle(std::uint64_t operation) {
    if (operation != m_pictureOperation || operation == 0) return;
    m_progress->setValue(0);
    m_progress->hide();
    m_cancelDownload->hide();
}

void CSendMessageDialog::OnPicturePreview(std::uint64_t operation, const imaging::PixelBuffer& bitmap) {
    if (operation != m_pictureOperation || operation == 0 || !m_operationPicture) return;
    // The operation's picture becomes the composer's only now that it has a preview, so
    // a failed or cancelled one never replaces what the composer held.
    m_picture = m_operationPicture;
    ShowPreview(bitmap, QString::fromStdString(m_picture->Preview().string()));
    ApplyLayout();
}

void CSendMessageDialog::OnPictureFailed(std::uint64_t operation) {
    // The box has told the user why; whatever was typed meanwhile stays, and the picture
    // area shows what the composer held before (nothing, for a page's picture).
    if (operation != m_pictureOperation || operation == 0) return;
    EndPictureOperation(operation);
}

void CSendMessageDialog::ShowPreview(const imaging::PixelBuffer& bitmap, const QString& previewFile) {
    // Clearing first deletes any movie still playing from the previous preview.
    ClearPreview();
    // An animated preview plays; any other is the still bitmap the preparation made.
    auto* movie = new QMovie(previewFile, QByteArray(), m_pictureBox);
    // A still image, or a file QMovie cannot read, falls back to the bitmap.
    if (movie->isValid() && movie->frameCount() > 1) {
        m_pictureBox->setMovie(movie);
        movie->start();
    } else {
        delete movie;
        QPixmap pixmap = QPixmap::fromImage(ToImage(bitmap));
        // A pixmap is only scaled down to fit the box, never enlarged.
        if (pixmap.width() > m_pictureBox->contentsRect().width() ||
            pixmap.height() > m_pictureBox->contentsRect().height()) {
            pixmap = pixmap.scaled(m_pictureBox->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        m_pictureBox->setPixmap(pixmap);
    }
    // The flag follows the bitmap, even when an animated movie is what is shown.
    m_hasPreview = !bitmap.Empty();
}

void CSendMessageDialog::ClearPreview() {
    // The movie is detached from the label before it is deleted, so the label keeps no pointer to
    // it.
    if (QMovie* movie = m_pictureBox->movie()) {
        m_pictureBox->setMovie(nullptr);
        delete movie;
    }
    m_pictureBox->clear();
    m_hasPreview = false;
}

// The held picture's preview file is decoded again on a worker; with no operation id involved, the
// preview path is what ties the result to the picture.
void CSendMessageDialog::LoadHistoryPreview() {
    const DialogPoster post = PosterFor(this, m_services.ui);
    const std::filesystem::path preview = m_picture->Preview();
    m_services.runner->Start("composer preview", [post, preview](std::stop_token) {
        const imaging::Picture picture = imaging::Picture::FromFile(preview);
        // A preview that cannot be read posts nothing, so the picture box stays as it is.
        if (!picture.IsValid()) return;
        post([bitmap = picture.MakeBitmap(), preview](CSendMessageDialog& dialog) {
            // For example, if the user added another picture while the file was decoding, the
            // paths differ and the old bitmap is not shown.
            if (dialog.m_picture->Preview() != preview) return;  // replaced meanwhile
            dialog.ShowPreview(bitmap, QString::fromStdString(preview.string()));
            dialog.ApplyLayout();
        });
    });
}
