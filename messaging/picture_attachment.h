#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "imaging/picture_types.h"
#include "messaging/picture_rules.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/message_box.h"

class MmsSendRequest;
class TextTable;

// The one picture a composer may hold: its source, preview and send-copy paths, the
// preview made for the picture box, and the preparation that shrinks the picture and
// adds it to an MMS. The composer renders what the events report; a worker thread (the
// download, an MMS send) and the user-interface thread may both use one attachment, so
// it is shared (std::shared_ptr) between the composer and the workers it starts.
class PictureAttachment {
public:
    // What the composer shows; every event is optional. Events are called on the thread
    // that runs the operation: from the download's or a send's worker, a handler must
    // post to the UI thread (through a proxy or the dispatcher) and never touch a
    // widget itself. Everything an event carries is a value the handler may keep.
    struct Events {
        std::function<void(int position)> progress;  // the progress bar shown at 0..100
        std::function<void()> hideProgress;
        // A preview to put in the picture box; the Add button then goes off, Remove on.
        std::function<void(imaging::PixelBuffer bitmap)> showPreview;
        // A picture handed over by address could not be had; the box has said why, and
        // the composer keeps everything else it holds.
        std::function<void()> failed;
        std::function<void()> focusSubject;
    };

    // Downloads a web address to a file; true when the file was written.
    using Downloader = std::function<bool(std::string_view url, const std::filesystem::path& file)>;

    // boxes is a MessageBoxesProxy when the attachment is used from a worker.
    PictureAttachment(std::shared_ptr<platform::ui::MessageBoxes> boxes, Events events, TextTable& texts);

    // The user's application-data folder followed by Toolbar.appdata.dir (the folder of
    // the sent-message log), made to exist.
    static std::filesystem::path WorkingFolder(TextTable& texts);

    // Shrinks source to fit the box of the mode (send 320 x 240 when request is given,
    // preview 149 x 125 otherwise) and writes it to destination (a new file, readable
    // by the user alone, renamed into place); in send mode adds the
    // picture part to request. 1 when a picture was written, 0 otherwise. A picture
    // that cannot be read hides the progress bar, shows the error box when a preview
    // path is held, and with tellFailure raises the failed event.
    int ResizeImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                    MmsSendRequest* request, bool tellFailure);

    // The Add button after the file dialog: chosen is the picked file, empty when the
    // dialog was cancelled. True when a preview was made and shown.
    bool AddFromFile(const std::filesystem::path& chosen);

    // The download worker's body for a picture address handed over by a page. A
    // picture that cannot be had (address refused, download failed, not a picture)
    // shows the error box (the download's own text when nothing arrived), raises the
    // failed event and leaves no picture held; a file of
    // the same name from an earlier download is removed first, so it is never used.
    bool AddFromAddress(std::u16string_view address, const Downloader& download);
    bool AddFromAddress(std::u16string_view address);  // with the service's download

    // Asynchronous form for a picture address handed over by a page: AddFromAddress runs
    // on a worker of runner, which shares the attachment, so closing the composer
    // meanwhile is safe (its events must go through proxies, see Events). done, when
    // given, gets AddFromAddress's result on the worker (wrap it with OnUiThread,
    // service/flow_outcome.h). False when the runner refused the task: nothing ran.
    static bool StartDownload(std::shared_ptr<PictureAttachment> attachment, std::u16string address,
                              Downloader download, std::function<void(bool added)> done = {},
                              platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());

    // A composer opened from the history: the logged picture is the preview, and the
    // copy the earlier send wrote beside it is the source and send copy.
    void OpenFromHistory(const std::filesystem::path& loggedPreview);

    // The Remove button and the switch to SMS: forgets all three paths.
    void Remove();

    // The preparation for the send: when a source is held, the picture is made to fit
    // the send box, written to the send copy and added to request. 1 when added.
    int AddToRequest(MmsSendRequest& request);

    std::filesystem::path Source() const;
    std::filesystem::path Preview() const;
    std::filesystem::path SendCopy() const;
    bool HasPicture() const { return !Source().empty(); }

private:
    int Unreadable(bool tellFailure);
    // Hides the progress, shows the error box with textKey when asked, raises the
    // failed event with tellFailure; always 0.
    int Failed(bool showBox, bool tellFailure, std::u16string_view textKey);
    void SetPaths(const std::filesystem::path& source);
    bool ShowPreviewFile(bool fromAddress);
    void Progress(int position) const;

    const std::shared_ptr<platform::ui::MessageBoxes> m_boxes;
    const Events m_events;
    TextTable& m_texts;
    mutable std::mutex m_mutex;  // the paths are set by the download worker and read by the send
    std::filesystem::path m_source;
    std::filesystem::path m_preview;
    std::filesystem::path m_sendCopy;
};
