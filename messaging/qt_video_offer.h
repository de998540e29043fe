#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "messaging/qt_send_video_dialog.h"

class QWidget;

// The band's side of the video-link offer: told of each newly completed page (the band
// has already ruled out the last address, secure pages and a switched-off offer), it
// runs the page test and offers a new prompt for a video page. It keeps the latest
// prompt only: an open one that waits for the user gives way to the new page's prompt
// and hands it what was typed; one whose request is on its way is left to finish.
// UI thread only.
class CVideoOffer {
public:
    // pageView answers the widget the prompt is placed against (may answer null).
    CVideoOffer(std::function<QWidget*()> pageView, VideoPromptServices services);
    ~CVideoOffer();  // the latest prompt goes with the offer unless it is sending

    CVideoOffer(const CVideoOffer&) = delete;
    CVideoOffer& operator=(const CVideoOffer&) = delete;

    // The band's hook: the address of a completed page not examined before.
    void PageCompleted(const std::u16string& address);

    // The latest prompt, or null when none is open.
    CSendVideoDialog* Prompt() const { return m_prompt.data(); }

private:
    std::function<QWidget*()> m_pageView;
    VideoPromptServices m_services;
    QPointer<CSendVideoDialog> m_prompt;
};
