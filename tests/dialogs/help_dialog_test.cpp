#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <fstream>
#include <optional>

#include "config/text_table.h"
#include "devservice/testing/dev_service_fixture.h"
#include "dialogs/help_dialog.h"
#include "tests/support/temp_dir.h"

namespace {

using relaystrip::test::TempDir;

constexpr const char* kHelpPage =
    "<!DOCTYPE html><html><head><title>Toolbar help</title></head>"
    "<body><h1>Help</h1><p>How to send a message.</p></body></html>";

class HelpDialog : public ::testing::Test {
protected:
    HelpDialog() { std::ofstream(m_files.Path() / "help.html") << kHelpPage; }

    // Opens the dialog on the address and waits for the page to finish; false when it failed.
    bool OpenAndLoad(const std::u16string& address) {
        texts.Set(u"Toolbar.help.url", address);
        dialog = std::make_unique<CHelpDiag>(texts);
        QSignalSpy finished(&dialog->View(), &QWebEngineView::loadFinished);
        dialog->show();
        if (!finished.wait(60000)) {
            ADD_FAILURE() << "the page never finished loading";
            return false;
        }
        return finished.takeFirst().at(0).toBool();
    }

    TempDir m_files;
    TextTable texts;
    std::unique_ptr<CHelpDiag> dialog;
};

TEST_F(HelpDialog, ShowsTheHelpPageOfTheSetting) {
    devservice::DevServiceFixture service({.filesFolder = m_files.Path()});
    ASSERT_TRUE(service.Started()) << service.Error();
    const std::string address = service.FilesUrl("help.html");

    ASSERT_TRUE(OpenAndLoad(QString::fromStdString(address).toStdU16String()));
    EXPECT_EQ(dialog->View().url().toString().toStdString(), address);
    EXPECT_EQ(dialog->View().title(), QStringLiteral("Toolbar help"));
    EXPECT_EQ(dialog->windowTitle().toStdU16String(), texts.Get(u"helpForm.window.title"));
    EXPECT_EQ(dialog->View().geometry(), dialog->rect()) << "the page is the whole client area";
    EXPECT_TRUE(dialog->parent() == nullptr);
}

TEST_F(HelpDialog, AnEmptyOrUnusableAddressShowsAnEmptyPage) {
    for (const char16_t* setting : {u"", u"   ", u"not an address", u"http://[bad"}) {
        SCOPED_TRACE(QString::fromStdU16String(setting).toStdString());
        OpenAndLoad(setting);
        EXPECT_EQ(dialog->HelpAddress(), QUrl(QStringLiteral("about:blank")));
        std::optional<QString> text;
        dialog->View().page()->toPlainText([&text](const QString& pageText) { text = pageText; });
        ASSERT_TRUE(QTest::qWaitFor([&text] { return text.has_value(); }, 30000));
        EXPECT_TRUE(text->isEmpty());
    }
}

TEST_F(HelpDialog, APageWhoseCertificateFailsIsNotShown) {
    // The dev service's certificate comes from a test authority nobody trusts.
    devservice::DevServiceFixture service({.tls = true, .filesFolder = m_files.Path()});
    ASSERT_TRUE(service.Started()) << service.Error();
    const std::string address = service.FilesUrl("help.html");
    ASSERT_EQ(address.rfind("https://", 0), 0u);

    EXPECT_FALSE(OpenAndLoad(QString::fromStdString(address).toStdU16String()));
    EXPECT_NE(dialog->View().title(), QStringLiteral("Toolbar help"));
}

}  // namespace
