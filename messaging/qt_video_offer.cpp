/*
 * Keeps at most one live send-video prompt: each completed video page replaces an idle prompt and
 * carries over its typed recipient, while a sending prompt is left to finish on its own.
 */
#include "messaging/qt_video_offer.h"

#include "messaging/video_page.h"

CVideoOffer::CVideoOffer(std::function<QWidget*()> pageView, VideoPromptServices services)
    : m_pageView(std::move(pageView)), m_services(std::move(services)) {}

CVideoOffer::~CVideoOffer() {
    // A prompt that is sending stays alive here and deletes itself when RelayDone closes it.
    if (m_prompt && !m_prompt->Sending()) {
        delete m_prompt.data();
    }
}

void CVideoOffer::PageCompleted(const std::u16string& address) {
    const VideoPageMatch match = VideoPageTest(address, VideoSitesFrom(m_services.account.texts));
    if (!match.isVideoPage) {
        return;
    }
    QString typed;
    if (m_prompt && !m_prompt->Sending()) {
        typed = m_prompt->RecipientText();
        m_prompt->close();
    }
    // The page view is asked anew for each page, so the prompt follows the current view.
    QWidget* pageView = m_pageView ? m_pageView() : nullptr;
    m_prompt = new CSendVideoDialog(pageView, address, match.siteCode, m_services);
    if (!typed.isEmpty()) {
        m_prompt->SetRecipientText(typed);
    }
    m_prompt->Offer();
}
