/*
 * Runs the version check end to end through UpdateCheckFixture. Each test stores an
 * UpdateNotification value, has the dev service serve a version answer, runs RunCheck, and
 * compares the transcript of lock lines, dialogs and boxes with what that answer calls for.
 * DialogAnswerer answers each dialog from its queue and closes it once the queue is empty, so the
 * queued Install and Close choices decide which path the check takes. RunCheck loads settings only
 * when none are loaded, so a test that rewrites a setting calls Load again for the check to see
 * it. The UpdateDialogWidget tests build the dialog directly to check its texts, keys, accessible
 * names and modality.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "tests/version/update_ui_support.h"

namespace {

using namespace relaystrip::test;
using Lines = std::vector<std::string>;

// Adds nothing to UpdateCheckFixture; it only gives these tests their own suite name.
class VersionCheckFlow : public UpdateCheckFixture {};

// Whenever a dialog is shown and closed, that answer's current version ends up stored. A stored
// value equal to the current version suppresses the optional dialog (third row) but not the
// mandatory one (last row), which always follows a "lock strips" line.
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
        // Each case compares only its own lines, not those left by the previous case.
        ui->Log()->Clear();
        UpdateOffer offer;
        // RunCheck returns what RunVersionCheck returned; every verdict here gives 1, including
        // the row that shows nothing.
        EXPECT_EQ(RunCheck(offer), 1);
        EXPECT_EQ(ui->Log()->Lines(), c.seen);
        EXPECT_EQ(StoredNotification(), c.storedAfter);
    }
    // No row raised a message box, only dialogs.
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
    // The opener is a shell script run as its own process, so its record file is polled for up to
    // 10000 ms instead of being read once.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(opener.Opened()), QString::fromStdString(package.string() + "\n"),
                              10000);
    // The kept package is byte for byte the package in the test data.
    EXPECT_EQ(ReadFileBytes(package), VersionDataBytes(kPackageName));
    EXPECT_EQ(StoredNotification(), u"2.1.0");
}

// Install then Close is queued: the refused install shows the signature error box, then the same
// optional dialog again, which the second queued answer closes.
TEST_F(VersionCheckFlow, AnUnverifiedPackageIsRefusedToldAndOfferedAgain) {
    for (Served served : {Served::Tampered, Served::WithoutSignature}) {
        SCOPED_TRACE(served == Served::Tampered ? "tampered" : "without signature");
        // Each round starts with nothing stored, so the optional offer is due again.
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
        // A tampered package and a missing signature give the same signature error text.
        const std::string box = "box error: " + Label(u"application.name") + " | " + Label(u"updateForm.error.signature.text");
        EXPECT_EQ(ui->Log()->Lines(), (Lines{dialog, box, dialog}));
        // The refused package is not left in the update folder.
        EXPECT_FALSE(std::filesystem::exists(PackageFolder() / kPackageName));
        // Closed by the user after the refusal: that version is not offered again.
        EXPECT_EQ(StoredNotification(), u"2.0.47");
    }
    // Across both rounds nothing reached the opener.
    EXPECT_EQ(opener.Opened(), "");
}

// The served address names a file the service does not have, so Install ends in a single download
// error box.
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
    // RunCheck hands the check only a weak reference to the presenter. With the presenter gone no
    // dialog can be shown, yet the check still returns 1 and stores no notification.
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
    // A version answer is served so that only the injected fault decides the outcome.
    ServeVersion("9.0.0", "9.0.0");
    // Refused and empty answers make the check return 1; status 500 and a closed connection make
    // it return 0.
    for (const Case& c : {Case{"refused", devservice::Fault::Refuse, 1}, Case{"status 500", devservice::Fault::Status500, 0},
                          Case{"empty answer", devservice::Fault::EmptyOk, 1},
                          Case{"connection closed", devservice::Fault::CloseConnection, 0}}) {
        service.SetGlobalFault(c.fault);
        UpdateOffer offer;
        EXPECT_EQ(RunCheck(offer), c.expected) << c.name;
        // No fault leaves a verdict behind.
        EXPECT_EQ(offer.Verdict(), kVerdictNone) << c.name;
    }
    // The fault is cleared so the following parts fail only for their own reason.
    service.SetGlobalFault(devservice::Fault::None);

    // No usable service base: connecting fails.
    ASSERT_EQ(WriteSetting(u"Server", u"https://host"), WriteResult::Written);
    // Reloaded so the check sees the base without a usable service, which makes it return -1.
    Load();
    UpdateOffer offer;
    EXPECT_EQ(RunCheck(offer), -1);

    // The service stopped.
    ASSERT_EQ(WriteSetting(u"Server", service.BaseUrl16()), WriteResult::Written);
    Load();
    // Stopping the service makes the check return 0 with the configured base.
    service.Stop();
    EXPECT_EQ(RunCheck(offer), 0);

    // None of the failures showed a dialog, a box or a lock line.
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
    // The dialog carries a window icon.
    EXPECT_FALSE(dialog.windowIcon().isNull());
    for (QWidget* control : {static_cast<QWidget*>(dialog.InstallButton()), static_cast<QWidget*>(dialog.CancelButton()),
                             static_cast<QWidget*>(dialog.Label())}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    // A screenshot is saved only when the variable names a file; the test does not depend on it.
    if (const char* shot = std::getenv("RELAYSTRIP_UPDATE_SCREENSHOT")) {
        dialog.show();
        dialog.grab().save(QString::fromLocal8Bit(shot));
        dialog.hide();
    }

    // Enter installs (the default button), Escape closes.
    for (auto [key, expected] : {std::pair{Qt::Key_Return, UpdateChoice::Install}, std::pair{Qt::Key_Escape, UpdateChoice::Close}}) {
        UpdateDialog asked(content);
        // The zero-delay timer fires once Ask has entered its modal loop, so the key reaches a
        // dialog that is waiting for an answer.
        QTimer::singleShot(0, &asked, [&asked, key = key] { QTest::keyClick(&asked, key); });
        EXPECT_EQ(asked.Ask(), expected);
    }
}

// For four language files and both kinds of dialog, the sign label's accessible name must be that
// language's sign text.
TEST(UpdateDialogWidget, TheSignIsNamedInTheUsersLanguage) {
    for (const char* language : {"de_DE", "es_ES", "pt_PT", "en_UK"}) {
        TextTable texts;
        texts.ReadFile(SourceDir() / "resources" / "languages" / (std::string(language) + ".lang"));
        for (const bool mandatory : {true, false}) {
            SCOPED_TRACE(std::string(language) + (mandatory ? " mandatory" : " optional"));
            const std::u16string expected =
                texts.Get(mandatory ? u"updateForm.mandatory.sign" : u"updateForm.optional.sign");
            // Guards against the comparison passing only because both texts are empty.
            EXPECT_FALSE(expected.empty());
            UpdateDialog dialog(UpdateDialogContentFor(texts, mandatory, "2.1.0"));
            auto* sign = dialog.findChild<QLabel*>(QStringLiteral("updateSign"));
            ASSERT_NE(sign, nullptr);
            EXPECT_EQ(sign->accessibleName().toStdU16String(), expected);
        }
    }
}

// Two browser windows, each with a box to type in; the update question is asked in the
// first. Keys go through the window system, where a window a modal dialog blocks drops them.
TEST(UpdateDialogWidget, AnOptionalQuestionHoldsUpItsOwnWindowOnly) {
    struct Window {
        QWidget widget;
        // The box and the layout are children of the widget, which deletes them.
        QLineEdit* box = new QLineEdit(&widget);
        Window() {
            (new QVBoxLayout(&widget))->addWidget(box);
            widget.show();
            box->setFocus();
        }
    };
    Window asking;
    Window other;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&asking.widget));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other.widget));
    // The lock is a no-op, and the dialog's parent is looked up as the asking window.
    QtUpdatePresenter presenter([] {}, [&asking]() -> QWidget* { return &asking.widget; });

    for (const bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        asking.box->clear();
        other.box->clear();
        QWidget* parent = &other.widget;  // anything but what the dialog has
        bool shown = false;
        // The timer fires inside the dialog's modal loop. If no UpdateDialog is modal it returns
        // early, leaving shown false so the assertion below fails.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<UpdateDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            shown = true;
            parent = dialog->parentWidget();
            // Keys go to the window handles so that the window system's modal blocking decides
            // which box receives them.
            QTest::keyClick(asking.widget.windowHandle(), 'a');
            QTest::keyClick(other.widget.windowHandle(), 'b');
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(presenter.AskUpdate(UpdateDialogContentFor(TextTable::Instance(), mandatory, "2.1.0")),
                  UpdateChoice::Close);
        ASSERT_TRUE(shown);
        // An optional dialog is parented to the asking window; a mandatory one has no parent.
        EXPECT_EQ(parent, mandatory ? nullptr : &asking.widget);
        // The asking window's box stays empty in both cases.
        EXPECT_EQ(asking.box->text(), QString());
        // Only a mandatory update keeps the user from the other windows.
        EXPECT_EQ(other.box->text(), mandatory ? QString() : QStringLiteral("b"));
    }
}

}  // namespace
