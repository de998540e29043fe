#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tests/version/update_ui_support.h"

namespace {

using namespace relaystrip::test;
using Lines = std::vector<std::string>;

class VersionCheckFlow : public UpdateCheckFixture {};

TEST_F(VersionCheckFlow, EachVerdictAgainstUpdateNotification) {
    const std::string optional = "dialog optional: " + Label(u"updateForm.optional.label");
    const std::string mandatory = "dialog mandatory: " + Label(u"updateForm.mandatory.label");
    struct Case {
        const char* current;
        const char* minimum;
        std::u16string notification;  // as stored before the check; empty: missing
        Lines seen;
        std::u16string storedAfter;   // the user closes every dialog shown
    };
    const std::vector<Case> cases = {
        {"2.0.46", "2.0.0", u"", {}, u""},
        {"2.0.47", "1.9.9", u"", {optional}, u"2.0.47"},
        {"2.0.47", "1.9.9", u"2.0.47", {}, u"2.0.47"},
        {"2.0.47", "1.9.9", u"2.0.9", {optional}, u"2.0.47"},  // 9 is older than 47
        {"3.0.0", "2.0.46", u"", {optional}, u"3.0.0"},         // equal to the minimum: optional
        {"2.1.0", "2.1.0", u"", {"lock strips", mandatory}, u"2.1.0"},
        {"2.1.0", "2.1.0", u"2.1.0", {"lock strips", mandatory}, u"2.1.0"},  // mandatory every time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.minimum);
        WriteSetting(u"UpdateNotification", c.notification);
        Load();
        ServeVersion(c.current, c.minimum, service.FilesUrl(kPackageName));
        ui->Log()->Clear();
        UpdateOffer offer;
        EXPECT_EQ(RunCheck(offer), 1);
        EXPECT_EQ(ui->Log()->Lines(), c.seen);
        EXPECT_EQ(StoredNotification(), c.storedAfter);
    }
    EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(VersionCheckFlow, InstallHandsTheVerifiedPackageToTheDesktopsInstaller) {
    ServePackage(files.Path(), Served::Signed);
    ServeVersion("2.1.0", "2.1.0", service.FilesUrl(kPackageName));
    answerer.Queue(UpdateChoice::Install);
    UpdateOffer offer;
    EXPECT_EQ(RunCheck(offer), 1);

    const auto package = PackageFolder() / kPackageName;
    EXPECT_EQ(ui->Log()->Lines(), (Lines{"lock strips", "dialog mandatory: " + Label(u"updateForm.mandatory.label")}));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(opener.Opened()), QString::fromStdString(package.string() + "\n"),
                              10000);
    EXPECT_EQ(ReadFileBytes(package), VersionDataBytes(kPackageName));
    EXPECT_EQ(StoredNotification(), u"2.1.0");
}

TEST_F(VersionCheckFlow, AnUnverifiedPackageIsRefusedToldAndOfferedAgain) {
    for (Served served : {Served::Tampered, Served::WithoutSignature}) {
        SCOPED_TRACE(served == Served::Tampered ? "tampered" : "without signature");
        WriteSetting(u"UpdateNotification", u"");
        Load();
        ServePackage(files.Path(), served);
        ServeVersion("2.0.47", "1.0.0", service.FilesUrl(kPackageName));
        ui->Log()->Clear();
        answerer.Queue(UpdateChoice::Install);
        answerer.Queue(UpdateChoice::Close);
        UpdateOffer offer;
        EXPECT_EQ(RunCheck(offer), 1);

        const std::string dialog = "dialog optional: " + Label(u"updateForm.optional.label");
        const std::string box = "box error: " + Label(u"application.name") + " | " + Label(u"updateForm.error.signature.text");
        EXPECT_EQ(ui->Log()->Lines(), (Lines{dialog, box, dialog}));
        EXPECT_FALSE(std::filesystem::exists(PackageFolder() / kPackageName));
        // Closed by the user after the refusal: that version is not offered again.
        EXPECT_EQ(StoredNotification(), u"2.0.47");
    }
    EXPECT_EQ(opener.Opened(), "");
}

TEST_F(VersionCheckFlow, AFailedDownloadIsToldAndTheOfferStaysDueWhenNobodyAnswers) {
    ServeVersion("2.0.47", "1.0.0", service.FilesUrl("Missing_2_1_0.pkg"));
    answerer.Queue(UpdateChoice::Install);
    answerer.Queue(UpdateChoice::Close);
    UpdateOffer offer;
    EXPECT_EQ(RunCheck(offer), 1);
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(platform::codepage::Utf16ToUtf8(ui->Boxes()[0].text), Label(u"updateForm.error.download.text"));

    // The UI went away before the dialog could be answered: nothing is remembered.
    WriteSetting(u"UpdateNotification", u"");
    Load();
    presenter.reset();
    EXPECT_EQ(RunCheck(offer), 1);
    EXPECT_EQ(StoredNotification(), u"");
}

TEST_F(VersionCheckFlow, FailuresEndTheCheckSilently) {
    struct Case {
        const char* name;
        devservice::Fault fault;
        int expected;
    };
    ServeVersion("9.0.0", "9.0.0");
    for (const Case& c : {Case{"refused", devservice::Fault::Refuse, 1}, Case{"status 500", devservice::Fault::Status500, 0},
                          Case{"empty answer", devservice::Fault::EmptyOk, 1},
                          Case{"connection closed", devservice::Fault::CloseConnection, 0}}) {
        service.SetGlobalFault(c.fault);
        UpdateOffer offer;
        EXPECT_EQ(RunCheck(offer), c.expected) << c.name;
        EXPECT_EQ(offer.Verdict(), kVerdictNone) << c.name;
    }
    service.SetGlobalFault(devservice::Fault::None);

    // No usable service base: connecting fails.
    ASSERT_EQ(WriteSetting(u"Server", u"https://host"), WriteResult::Written);
    Load();
    UpdateOffer offer;
    EXPECT_EQ(RunCheck(offer), -1);

    // The service stopped.
    ASSERT_EQ(WriteSetting(u"Server", service.BaseUrl16()), WriteResult::Written);
    Load();
    service.Stop();
    EXPECT_EQ(RunCheck(offer), 0);

    EXPECT_TRUE(ui->Log()->Lines().empty());
    EXPECT_EQ(answerer.Shown(), 0);
}

TEST(UpdateDialogWidget, TextsKeyboardAndAccessibleNames) {
    UpdateDialogContent content = UpdateDialogContentFor(TextTable::Instance(), true, "2.1.0");
    UpdateDialog dialog(content);
    EXPECT_EQ(dialog.windowTitle().toStdU16String(), content.title);
    EXPECT_EQ(dialog.Label()->text().toStdU16String(), content.label);
    EXPECT_EQ(dialog.InstallButton()->text().toStdU16String(), content.installText);
    EXPECT_EQ(dialog.CancelButton()->text().toStdU16String(), content.cancelText);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    for (QWidget* control : {static_cast<QWidget*>(dialog.InstallButton()), static_cast<QWidget*>(dialog.CancelButton()),
                             static_cast<QWidget*>(dialog.Label())}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    if (const char* shot = std::getenv("RELAYSTRIP_UPDATE_SCREENSHOT")) {
        dialog.show();
        dialog.grab().save(QString::fromLocal8Bit(shot));
        dialog.hide();
    }

    // Enter installs (the default button), Escape closes.
    for (auto [key, expected] : {std::pair{Qt::Key_Return, UpdateChoice::Install}, std::pair{Qt::Key_Escape, UpdateChoice::Close}}) {
        UpdateDialog asked(content);
        QTimer::singleShot(0, &asked, [&asked, key = key] { QTest::keyClick(&asked, key); });
        EXPECT_EQ(asked.Ask(), expected);
    }
}

}  // namespace
