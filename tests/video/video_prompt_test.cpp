// The video-link offer on real widgets: the band's page events offer the prompt, the
// prompt's list comes from the address book of the dev service, and Send Video! reaches
// the dev service's relay on a worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "band/band.h"
#include "clicktocall/text_page_document.h"
#include "contacts/address_book.h"
#include "messaging/qt_send_video_dialog.h"
#include "messaging/qt_video_offer.h"
#include "messaging/video_relay.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "tests/band/band_test_module.h"
#include "tests/band/stand_in_site.h"
#include "tests/login/service_account.h"

namespace {

namespace com = platform::com;
namespace shell = platform::shell;
using devservice::Fault;
using relaystrip::test::kAccountLogin;

constexpr char16_t kVideo1[] = u"http://www.clipvault.example/watch?v=a1";
constexpr char16_t kVideo2[] = u"http://www.reelcast.example/watch?v=b2";

std::string Utf8(const QString& text) { return text.toStdString(); }

// The prompts open now (a replaced one may wait for its deletion).
QList<CSendVideoDialog*> VisiblePrompts() {
    QList<CSendVideoDialog*> visible;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* prompt = qobject_cast<CSendVideoDialog*>(widget); prompt != nullptr && prompt->isVisible()) {
            visible.append(prompt);
        }
    }
    return visible;
}

QMessageBox* VisibleNotice() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("videoRelayNotice") && widget->isVisible()) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

// Saves what the user sees when RELAYSTRIP_SHOTS names a folder.
void Shot(QWidget& widget, const char* name) {
    if (const char* folder = std::getenv("RELAYSTRIP_SHOTS")) {
        widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

class VideoOffer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveLoginOption(u"2");
        s.SaveCredentials(relaystrip::test::kUser16, relaystrip::test::kPassword16);
        s.Load();
        devservice::ContactRecord ana;
        ana.nick = "Ana";
        ana.im = "912345678@sms.corvane.example";
        ana.phones = {{-1, "home:fixed", "213000001"}, {-1, "work:fax", "213000009"}};
        ASSERT_EQ(s.service.ImportContacts(kAccountLogin, {ana}).size(), 1u);
        TextTable::Instance().Set(u"Toolbar.video.relay", s.service.RelayUrl16());
        TextTable::Instance().Set(u"Toolbar.video.send", u"true");

        // A browser window: the band's area on top, the page view below it.
        m_window.resize(900, 600);
        m_bandArea = new QWidget(&m_window);
        m_bandArea->setGeometry(0, 0, 900, 30);
        m_pageView = new QWidget(&m_window);
        m_pageView->setObjectName(QStringLiteral("pageView"));
        m_pageView->setGeometry(0, 30, 900, 570);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    void TearDown() override {
        runner.WaitIdle();
        // A prompt takes its notice with it, so each window is looked at only while it lives.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            windows.emplace_back(widget);
        }
        for (const QPointer<QWidget>& widget : windows) {
            if (widget && widget != &m_window &&
                (qobject_cast<CSendVideoDialog*>(widget) || qobject_cast<QMessageBox*>(widget))) {
                delete widget.data();
            }
        }
        TextTable::Instance().Set(u"Toolbar.video.send", u"false");
        platform::tasks::ModuleTaskRunner().WaitIdle();
    }

    VideoPromptServices Services() {
        return VideoPromptServices{s.Account(), ui, s.uiShared, s.uiShared, SharedAddressBook(), runner};
    }

    // A prompt as the band would make it for the first video page.
    CSendVideoDialog* OfferFirstVideo() {
        m_offer = std::make_unique<CVideoOffer>([this] { return m_pageView.data(); }, Services());
        m_offer->PageCompleted(kVideo1);
        return m_offer->Prompt();
    }

    // Presses Send Video! and waits for the relay's outcome.
    int SendAndWait(CSendVideoDialog& prompt) {
        QSignalSpy finished(&prompt, &CSendVideoDialog::RelayFinished);
        QTest::mouseClick(prompt.SendButton(), Qt::LeftButton);
        if (!finished.wait(30000)) {
            ADD_FAILURE() << "the relay never answered";
            return -2;
        }
        return finished.takeFirst().at(0).toInt();
    }

    relaystrip::test::ServiceAccount s;
    platform::tasks::TaskRunner runner;
    std::shared_ptr<platform::ui::UiDispatcher> ui = std::make_shared<platform::ui::QtUiDispatcher>();
    bandtest::BandTestModule module{[this] { return s.Account(); }, runner};
    QWidget m_window;
    QPointer<QWidget> m_bandArea;
    QPointer<QWidget> m_pageView;
    std::unique_ptr<CVideoOffer> m_offer;
};

TEST_F(VideoOffer, EachNewVideoPageOffersOnePromptThroughTheBand) {
    auto browser = shell::ComPtr<bandtest::StandInBrowser>::Attach(new bandtest::StandInBrowser);
    auto site = shell::ComPtr<bandtest::StandInSite>::Attach(new bandtest::StandInSite(m_bandArea, browser));
    auto band = shell::ComPtr<CKBBarBand>::Attach(new CKBBarBand(module.context));
    ASSERT_EQ(band->SetSite(site->Unknown()), com::S_OK);
    ASSERT_EQ(band->PageView(), m_pageView.data());
    // Building the strip applied the start-up profile again, which keeps the offer off.
    EXPECT_EQ(TextTable::Instance().Get(u"Toolbar.video.send"), u"false");
    TextTable::Instance().Set(u"Toolbar.video.send", u"true");
    TextTable::Instance().Set(u"Toolbar.video.relay", s.service.RelayUrl16());
    CVideoOffer offer([&band] { return band->PageView(); }, Services());
    band->SetVideoPageHook([&offer](const std::u16string& address) { offer.PageCompleted(address); });
    auto complete = [&](std::u16string address) {
        browser->address = address;
        browser->document = std::make_shared<clicktocall::TextPageDocument>(u"<BODY></BODY>", address);
        browser->RaiseDocumentComplete(browser->document, address);
    };

    complete(u"http://www.example.test/news");
    EXPECT_TRUE(VisiblePrompts().isEmpty());

    complete(kVideo1);
    ASSERT_EQ(VisiblePrompts().size(), 1);
    QPointer<CSendVideoDialog> first = offer.Prompt();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->VideoAddress(), kVideo1);
    EXPECT_EQ(first->SiteCode(), u"0");
    EXPECT_EQ(first->RecipientCombo()->count(), 0);  // not logged in yet: no list
    // 300 pixels left of the page view's right edge, 100 above its bottom edge.
    const QPoint corner = m_pageView->mapToGlobal(QPoint(m_pageView->width(), m_pageView->height()));
    EXPECT_EQ(first->pos(), corner - QPoint(CSendVideoDialog::kLeftOfPageRight, CSendVideoDialog::kAbovePageBottom));
    QTest::keyClicks(first->RecipientCombo()->lineEdit(), QStringLiteral("Ana"));
    Shot(*first, "video_prompt");

    complete(u"HTTP://WWW.CLIPVAULT.EXAMPLE/WATCH?V=A1");  // a reload in other letters
    complete(u"https://www.clipvault.example/watch?v=s");   // secure pages are not looked at
    EXPECT_EQ(offer.Prompt(), first.data());
    ASSERT_EQ(VisiblePrompts().size(), 1);

    // Another video: its prompt takes the place of the first and what was typed there.
    complete(kVideo2);
    QPointer<CSendVideoDialog> second = offer.Prompt();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(second->SiteCode(), u"1");
    EXPECT_EQ(Utf8(second->RecipientText()), "Ana");
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(VisiblePrompts(), QList<CSendVideoDialog*>{second.data()});

    // Back to the first video: offered again.
    complete(kVideo1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
    ASSERT_EQ(VisiblePrompts().size(), 1);
    EXPECT_EQ(offer.Prompt()->VideoAddress(), kVideo1);

    // Switched off: no offer.
    TextTable::Instance().Set(u"Toolbar.video.send", u"false");
    complete(kVideo2);
    EXPECT_EQ(offer.Prompt()->VideoAddress(), kVideo1);
}

TEST_F(VideoOffer, APickedContactReachesTheRelay) {
    CSendVideoDialog* prompt = OfferFirstVideo();
    ASSERT_NE(prompt, nullptr);
    QPointer<CSendVideoDialog> alive(prompt);
    EXPECT_FALSE(prompt->SendButton()->isEnabled());  // nothing typed yet

    // Opening the list logs in with the saved password and fetches the address book.
    QSignalSpy refreshed(prompt, &CSendVideoDialog::RecipientsRefreshed);
    prompt->RecipientCombo()->showPopup();
    ASSERT_TRUE(refreshed.wait(30000));
    prompt->RecipientCombo()->hidePopup();
    // The label of the mobile number and the fixed number; the fax is no recipient.
    ASSERT_EQ(prompt->RecipientCombo()->count(), 2);
    const int mobile = prompt->RecipientCombo()->findText(QStringLiteral("Ana (912345678)"));
    EXPECT_GE(mobile, 0);
    EXPECT_GE(prompt->RecipientCombo()->findText(QStringLiteral("Ana (213000001)")), 0);
    EXPECT_TRUE(s.ui.Boxes().empty());
    EXPECT_TRUE(s.ui.LoginRequests().empty());

    prompt->RecipientCombo()->setCurrentIndex(mobile);
    EXPECT_TRUE(prompt->SendButton()->isEnabled());
    EXPECT_EQ(SendAndWait(*prompt), kVideoRelayDelivered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));  // delivered: the prompt is gone

    const auto received = s.service.VideoRequests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].videoUrl, "http://www.clipvault.example/watch?v=a1");
    EXPECT_EQ(received[0].downloadSite, "0");
    EXPECT_EQ(received[0].smsRecipient, "912345678;");
    EXPECT_EQ(received[0].smsText, "");
    EXPECT_EQ(VisibleNotice(), nullptr);
}

TEST_F(VideoOffer, ARelayFailureIsToldAndKeepsWhatWasTyped) {
    CSendVideoDialog* prompt = OfferFirstVideo();
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->RecipientCombo()->lineEdit(), QStringLiteral("Rui (913000001)"));

    s.service.SetRelayFault(Fault::Refuse);
    EXPECT_EQ(SendAndWait(*prompt), kVideoRelayFailed);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(Utf8(prompt->RecipientText()), "Rui (913000001)");
    QMessageBox* notice = VisibleNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->text().toStdU16String(),
              TextTable::Instance().Get(u"CorvaneToolbar.sendSMS.connectionError.caption"));
    EXPECT_EQ(notice->icon(), QMessageBox::Critical);
    Shot(*notice, "video_relay_notice");
    EXPECT_TRUE(s.service.VideoRequests().empty());
    notice->close();

    // An address where no relay listens fails the same way.
    TextTable::Instance().Set(u"Toolbar.video.relay", u"http://127.0.0.1:1");
    EXPECT_EQ(SendAndWait(*prompt), kVideoRelayFailed);
    EXPECT_NE(VisibleNotice(), nullptr);
    EXPECT_EQ(Utf8(prompt->RecipientText()), "Rui (913000001)");

    // Once the relay takes requests again, the same prompt sends what was kept (Enter
    // presses Send Video!).
    TextTable::Instance().Set(u"Toolbar.video.relay", s.service.RelayUrl16());
    s.service.SetRelayFault(Fault::None);
    QSignalSpy finished(prompt, &CSendVideoDialog::RelayFinished);
    QTest::keyClick(prompt->RecipientCombo()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), kVideoRelayDelivered);
    const auto received = s.service.VideoRequests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].smsRecipient, "913000001;");
}

}  // namespace

// What assistive tools read follows the language, whatever the prompt shows.
TEST_F(VideoOffer, AccessibleNamesComeFromTheLanguageTexts) {
    CSendVideoDialog* prompt = OfferFirstVideo();
    ASSERT_NE(prompt, nullptr);
    const struct {
        QWidget* control;
        const char16_t* key;
    } cases[] = {
        {prompt, u"CorvaneToolbar.sendVideo.button"},
        {prompt->RecipientCombo(), u"sendMessageForm.recipients.label"},
        {prompt->SendButton(), u"CorvaneToolbar.sendVideo.button"},
        {prompt->findChild<QPushButton*>(QStringLiteral("closeButton")), u"contactsForm.close.button"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.control, nullptr);
        EXPECT_FALSE(TextTable::Instance().Get(c.key).empty()) << Utf8(c.control->objectName());
        EXPECT_EQ(c.control->accessibleName(), QString::fromStdU16String(TextTable::Instance().Get(c.key)))
            << Utf8(c.control->objectName());
    }
}
