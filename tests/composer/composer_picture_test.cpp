// The composer's picture: from a file and from a loopback web address, shrunk for the
// preview and for the MMS the dev service decodes, the download's progress and Cancel,
// a composer closed while its picture downloads, and a picture that cannot be read.
#include <gtest/gtest.h>

#include <QMovie>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "imaging/picture.h"
#include "imaging/picture_format.h"
#include "messaging/picture_attachment.h"
#include "tests/composer/composer_test_support.h"
#include "tests/composer/stalling_web_server.h"
#include "tests/imaging/picture_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace relaystrip::test;
using imaging::PictureType;
using Lines = std::vector<std::string>;

class ComposerPictureTest : public ComposerTest {
protected:
    // Writes the bytes into this test's temporary folder and returns the path; a failed write is
    // recorded as a test failure, yet the path is still returned.
    std::filesystem::path Write(const std::string& name, const imaging::Bytes& bytes) {
        const auto path = pictures.Path() / name;
        EXPECT_TRUE(imaging::WriteFileBytes(path, bytes));
        return path;
    }
    static QProgressBar* Progress(QWidget* d) { return Find<QProgressBar>(d, "pictureProgress"); }
    static QLabel* PictureBox(QWidget* d) { return Find<QLabel>(d, "pictureBox"); }

    // Files of the working folder whose name starts with stem (a download's file or its
    // temporary part).
    static std::vector<std::string> WorkingFiles(const std::string& stem) {
        std::vector<std::string> found;
        // std::filesystem throws if the working folder does not exist, so a missing folder ends
        // the test with an error rather than giving an empty list.
        for (const auto& entry : std::filesystem::directory_iterator(PictureAttachment::WorkingFolder(TextTable::Instance()))) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(stem) || name.starts_with("." + stem)) found.push_back(name);
        }
        return found;
    }

    // Builds an opening already in MMS mode with the given recipient text; an empty text opens
    // with no recipients.
    ComposerOpening MmsTo(std::u16string recipients) {
        ComposerOpening opening;
        opening.mms = true;
        opening.recipients = std::move(recipients);
        return opening;
    }

    TempDir pictures;
};

// The 640 × 480 JPEG is bigger than both the preview box and the size the sent MMS is expected to
// have.
TEST_F(ComposerPictureTest, APictureFromAFileIsPreviewedAndSentShrunk) {
    const auto file = Write("photo.jpg", SamplePicture(PictureType::Jpeg, 640, 480));
    CSendMessageDialog* dialog = Open(MmsTo(u"913000001;"));
    QPointer<CSendMessageDialog> alive(dialog);
    dialog->AddPictureFromFile(QString::fromStdString(file.string()));
    // The picture loads off the UI thread, so the test waits until the remove button is enabled,
    // which marks the picture as attached.
    QTRY_VERIFY(Button(dialog, "removePictureButton")->isEnabled());
    // While a picture is attached the add button stays disabled, so a second picture cannot be
    // added.
    EXPECT_FALSE(Button(dialog, "addPictureButton")->isEnabled());
    EXPECT_FALSE(dialog->KeepsQuiet());
    const QPixmap preview = PictureBox(dialog)->pixmap();
    // The width limit binds because 640/480 is wider than 149/125; the height is 480 × 149 / 640 =
    // 111.75, expected as 111.
    EXPECT_EQ(preview.width(), 149);  // 640 x 480 within 149 x 125
    EXPECT_EQ(preview.height(), 111);
    QTRY_VERIFY(!Progress(dialog)->isVisible());
    // Saves a screenshot into the current working folder to look at by eye; nothing checks it.
    dialog->grab().save(QStringLiteral("composer_mms_picture.png"));

    SubjectEdit(dialog)->insert(QStringLiteral("Férias"));  // typed; QTest types ASCII only
    TextEdit(dialog)->insertPlainText(QStringLiteral("Olá, João!"));
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    // Sending closes and destroys the composer, which empties the QPointer; Drain then lets the
    // send finish so the outbox holds the message.
    QTRY_VERIFY(alive.isNull());
    Drain();

    const auto outbox = s.service.Outbox().mms;
    ASSERT_EQ(outbox.size(), 1u);
    // The subject keeps its accent as UTF-8 bytes, while the text part below is expected with its
    // accents dropped.
    EXPECT_EQ(outbox[0].subject, "F\xC3\xA9rias");
    ASSERT_EQ(outbox[0].parts.size(), 2u);
    EXPECT_EQ(outbox[0].parts[0].contentType, "text/plain");
    EXPECT_EQ(outbox[0].parts[0].data, "Ola, Joao!");
    EXPECT_EQ(outbox[0].parts[1].contentType, "image/jpeg");
    const imaging::Bytes sent(outbox[0].parts[1].data.begin(), outbox[0].parts[1].data.end());
    // The sent part is probed again to check it is still a JPEG and was shrunk to 320 × 240, half
    // of each side of the 640 × 480 file.
    const auto info = imaging::ProbePicture(sent);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, PictureType::Jpeg);
    EXPECT_EQ(info->width, 320);
    EXPECT_EQ(info->height, 240);
}

TEST_F(ComposerPictureTest, RemoveForgetsThePictureAndTheSwitchToSmsToo) {
    const auto file = Write("still.png", SamplePicture(PictureType::Png, 300, 200));
    CSendMessageDialog* dialog = Open(MmsTo(u""));
    dialog->AddPictureFromFile(QString::fromStdString(file.string()));
    QTRY_VERIFY(dialog->HasPicture());
    QTest::mouseClick(Button(dialog, "removePictureButton"), Qt::LeftButton);
    // Removing takes effect at once, so no wait is needed; both the dialog and its picture holder
    // must forget the picture.
    EXPECT_FALSE(dialog->HasPicture());
    EXPECT_FALSE(dialog->Picture()->HasPicture());
    EXPECT_TRUE(Button(dialog, "addPictureButton")->isEnabled());

    dialog->AddPictureFromFile(QString::fromStdString(file.string()));
    QTRY_VERIFY(dialog->HasPicture());
    // Switching to SMS drops the picture as Remove does, and the preview box is left with no
    // pixmap.
    QTest::mouseClick(Button(dialog, "switchModeButton"), Qt::LeftButton);
    EXPECT_EQ(dialog->Mode(), ComposerMode::Sms);
    EXPECT_FALSE(dialog->HasPicture());
    EXPECT_FALSE(dialog->Picture()->HasPicture());
    EXPECT_TRUE(PictureBox(dialog)->pixmap().isNull());
}

TEST_F(ComposerPictureTest, APictureFromAWebAddressDownloadsWithProgressAndAnimates) {
    // A three-frame animated GIF, which the dev service serves from the test's temporary folder.
    Write("dance.gif", SampleAnimatedGif(400, 300, 3));
    devservice::FixtureOptions options;
    options.filesFolder = pictures.Path();
    devservice::DevServiceFixture files(options);
    ASSERT_TRUE(files.Started()) << files.Error();

    ComposerOpening opening;
    // Only the address is given, with no MMS flag; the composer still opens in MMS because a
    // picture is coming.
    opening.pictureAddress = platform::codepage::Utf8ToUtf16(files.FilesUrl("dance.gif"));
    launcher->OpenComposer(opening, &host);
    CSendMessageDialog* dialog = launcher->OpenedComposer();
    ASSERT_TRUE(dialog);
    // The spy is attached right after opening, so it records the progress values the download
    // passes through.
    QSignalSpy positions(Progress(dialog), &QProgressBar::valueChanged);
    EXPECT_EQ(dialog->Mode(), ComposerMode::Mms);  // a picture goes in an MMS
    QTRY_VERIFY(dialog->HasPicture());
    QTRY_VERIFY(!dialog->PictureBusy());
    std::vector<int> seen;
    for (const auto& call : positions) seen.push_back(call.at(0).toInt());
    // Each quarter, 25, 50, 75 and 100, must appear among the recorded values; other values may
    // appear too, and their order is not checked.
    for (int step : {25, 50, 75, 100}) EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end()) << step;
    EXPECT_FALSE(Progress(dialog)->isVisible());
    QMovie* movie = PictureBox(dialog)->movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->frameCount(), 3);
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_TRUE(Transcript().empty());
    // After a finished download only the file itself is left in the working folder, with no
    // dot-prefixed temporary part.
    EXPECT_EQ(WorkingFiles("dance.gif"), (std::vector<std::string>{"dance.gif"}));
}

TEST_F(ComposerPictureTest, CancelStopsTheTransferAndLeavesNoFile) {
    TextTable::Instance().Set(u"Toolbar.timeout", u"60000");  // only the Cancel can end it
    // Announces 1,000,000 bytes but sends only 400,000 and then stalls, so progress rises to 40
    // percent and stays there until the Cancel.
    StallingWebServer slow(1000000, 400000);
    ASSERT_TRUE(slow.Started());
    ComposerOpening opening;
    opening.mms = true;
    opening.text = u"Keep me";
    opening.pictureAddress = platform::codepage::Utf8ToUtf16(slow.Url("slow.jpg"));
    CSendMessageDialog* dialog = Open(opening);
    // Waiting for more than 25 percent proves the body is flowing before Cancel is clicked; 40 is
    // the most it can reach.
    QTRY_VERIFY(Progress(dialog)->value() > 25);  // bytes are arriving
    EXPECT_TRUE(Progress(dialog)->isVisible());
    QPushButton* cancel = Button(dialog, "cancelDownloadButton");
    ASSERT_TRUE(cancel->isVisible());

    QTest::mouseClick(cancel, Qt::LeftButton);
    // The progress bar and the Cancel button hide at once, before the server sees the connection
    // close.
    EXPECT_FALSE(Progress(dialog)->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    // The server thread sets this flag only once its read returns zero or an error, so the test
    // waits for it.
    QTRY_VERIFY(slow.ClientClosed());
    Drain();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Keep me");
    EXPECT_FALSE(dialog->HasPicture());
    EXPECT_TRUE(Button(dialog, "addPictureButton")->isEnabled());
    EXPECT_TRUE(Transcript().empty());  // a cancel is no error
    EXPECT_TRUE(WorkingFiles("slow.jpg").empty());
}

TEST_F(ComposerPictureTest, ClosingTheComposerDuringADownloadStopsIt) {
    TextTable::Instance().Set(u"Toolbar.timeout", u"60000");
    // Only 1,000 of the announced bytes are sent, so the download is still running when the
    // composer closes.
    StallingWebServer slow(1000000, 1000);
    ASSERT_TRUE(slow.Started());
    ComposerOpening opening;
    opening.pictureAddress = platform::codepage::Utf8ToUtf16(slow.Url("gone.jpg"));
    QPointer<CSendMessageDialog> dialog(Open(opening));
    // Waiting for the request makes sure the download has really started before Escape closes the
    // composer.
    QTRY_VERIFY(slow.RequestSeen());
    QTest::keyClick(dialog, Qt::Key_Escape);  // nothing typed: closes without a question
    QTRY_VERIFY(dialog.isNull());
    QTRY_VERIFY(slow.ClientClosed());
    Drain();
    // Closing during a download shows no message box and leaves neither the file nor a temporary
    // part.
    EXPECT_TRUE(Transcript().empty());
    EXPECT_TRUE(WorkingFiles("gone.jpg").empty());
}

TEST_F(ComposerPictureTest, APagesPictureThatCannotBeHadKeepsTheComposerAndWhatWasTyped) {
    // Bytes that are not a picture, saved under a JPEG name.
    Write("broken.jpg", imaging::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    devservice::FixtureOptions options;
    options.filesFolder = pictures.Path();
    devservice::DevServiceFixture files(options);
    ASSERT_TRUE(files.Started()) << files.Error();
    // Each case pairs an address with the text key its error box must show: a file that cannot be
    // decoded gets the image processor caption, while a missing file or a refused connection gets
    // the unable-to-get-image text.
    const struct {
        const char* name;
        std::string address;
        const char16_t* why;
    } cases[] = {
        {"not a picture", files.FilesUrl("broken.jpg"), u"CorvaneToolbar.sendSMS.imageProcessor.caption"},
        {"not on the server", files.FilesUrl("missing.jpg"), u"sendMessageForm.imageResizer.unableToGetImage"},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/p/gone.jpg",
         u"sendMessageForm.imageResizer.unableToGetImage"},
    };
    for (const auto& c : cases) {
        // The log is cleared for each case so the transcript holds only this case's message box.
        s.ui.Log()->Clear();
        ComposerOpening opening;
        opening.text = u"Typed ";
        opening.recipients = u"913000001;";
        opening.pictureAddress = platform::codepage::Utf8ToUtf16(c.address);
        QPointer<CSendMessageDialog> dialog(Open(opening));
        // Typing while the picture is still being fetched lets the test check that the failure
        // keeps what was typed.
        QTest::keyClicks(TextEdit(dialog), QStringLiteral("meanwhile"));
        // The wait also ends when the dialog is gone, so a composer closed by the failure does not
        // hold the loop until the timeout; the ASSERT below then reports it.
        QTRY_VERIFY(dialog.isNull() || !dialog->PictureBusy());
        Drain();
        ASSERT_FALSE(dialog.isNull()) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        EXPECT_EQ(Transcript(), (Lines{BoxLine("error", u"application.name", c.why)})) << c.name;
        EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Typed meanwhile") << c.name;
        EXPECT_EQ(Utf8(SendTo(dialog)->text()), "913000001;") << c.name;
        EXPECT_FALSE(dialog->HasPicture()) << c.name;
        EXPECT_FALSE(dialog->Picture()->HasPicture()) << c.name;
        EXPECT_TRUE(PictureBox(dialog)->pixmap().isNull()) << c.name;
        EXPECT_EQ(PictureBox(dialog)->movie(), nullptr) << c.name;
        EXPECT_FALSE(Progress(dialog)->isVisible()) << c.name;
        EXPECT_TRUE(Button(dialog, "addPictureButton")->isEnabled()) << c.name;
        // Deletes this case's composer so the next case starts with none left open.
        delete dialog.data();
    }
}

}  // namespace
