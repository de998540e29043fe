// The composer's picture on real files: the send-mode sizes and types, animated GIFs,
// transparency, broken files with the error box, the preview flow, the history's
// resend form, and pictures downloaded from the dev service.
#include "messaging/picture_attachment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/text_table.h"
#include "devservice/testing/dev_service_fixture.h"
#include "history/sent_log.h"
#include "imaging/picture.h"
#include "messaging/mms_send_request.h"
#include "platform/codepage/codepage.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/imaging/picture_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using imaging::Bytes;
using imaging::Picture;
using imaging::PictureType;
using relaystrip::test::SampleAnimatedGif;
using relaystrip::test::SamplePicture;

// Gives each written input file the extension of its type. Png and every other type fall to
// ".png", so the name agrees with the bytes for the four types the tests use.
const char* Extension(PictureType type) {
    switch (type) {
        case PictureType::Bmp:
            return ".bmp";
        case PictureType::Gif:
            return ".gif";
        case PictureType::Jpeg:
            return ".jpg";
        default:
            return ".png";
    }
}

// Reads a whole file and gives empty bytes when the read fails, so a missing output compares
// unequal to any real part data.
Bytes Bytes16(const std::filesystem::path& path) { return imaging::ReadFileBytes(path).value_or(Bytes{}); }

// Fixture that owns a temporary folder, a message-box recorder and one PictureAttachment wired to
// both, so each test sees the boxes and callbacks of that single attachment.
class PictureAttachmentTest : public ::testing::Test {
protected:
    // Turns each callback into a short tag appended to m_events, so a test can check the exact
    // order of progress steps, preview, hide, failure and focus. For example, progress 25 becomes
    // "p25" and a 149 by 111 preview becomes "preview 149x111".
    PictureAttachment::Events Recorder() {
        PictureAttachment::Events events;
        events.progress = [this](int p) { m_events.push_back("p" + std::to_string(p)); };
        events.hideProgress = [this] { m_events.push_back("hide"); };
        events.showPreview = [this](imaging::PixelBuffer b) {
            m_events.push_back("preview " + std::to_string(b.width) + "x" + std::to_string(b.height));
        };
        events.failed = [this] { m_events.push_back("failed"); };
        events.focusSubject = [this] { m_events.push_back("focus"); };
        return events;
    }

    // Writes into the test's temporary folder. A failed write is recorded, but the test goes on
    // with the path.
    std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
        const auto path = m_dir / name;
        EXPECT_TRUE(imaging::WriteFileBytes(path, bytes));
        return path;
    }

    // count boxes so far, all with textKey: the processing error, or the download's own
    // when nothing arrived.
    void ExpectErrorBox(std::size_t count,
                        std::u16string_view textKey = u"CorvaneToolbar.sendSMS.imageProcessor.caption") {
        const auto shown = m_boxes.Shown();
        // The recorder keeps every box since the fixture was made, so count is a running total
        // over the test, not the boxes of the last call.
        ASSERT_EQ(shown.size(), count);
        for (const auto& box : shown) {
            EXPECT_EQ(box.text, TextTable::Instance().Get(textKey));
            // Guards against a missing text key: if the table gave empty text for both sides, the
            // equality above would pass without checking anything.
            EXPECT_FALSE(box.text.empty());
            EXPECT_EQ(box.caption, TextTable::Instance().Get(u"application.name"));
            EXPECT_EQ(box.icon, platform::ui::Icon::Error);
        }
    }

    relaystrip::test::TempDir m_dir;
    std::shared_ptr<platform::ui::RecordingMessageBoxes> m_boxesShared =
        std::make_shared<platform::ui::RecordingMessageBoxes>();
    // Reference for reading the recorded boxes while the attachment holds the shared pointer.
    platform::ui::RecordingMessageBoxes& m_boxes = *m_boxesShared;
    std::vector<std::string> m_events;
    // Declared last, so it is built after m_boxesShared and m_events, which its constructor and
    // the callbacks from Recorder use.
    PictureAttachment m_attachment{m_boxesShared, Recorder(), TextTable::Instance()};
};

// One send-mode case: the source type and size, whether the sent bytes must equal the source
// bytes, and the expected output size, type, content type and part name.
struct SendCase {
    const char* name;
    PictureType type;
    int width, height;
    bool unchanged;
    int outWidth, outHeight;
    PictureType outType;
    const char* mime;
    const char* partName;
};

const SendCase kSendCases[] = {
    {"Jpeg640x480", PictureType::Jpeg, 640, 480, false, 320, 240, PictureType::Jpeg, "image/jpeg", "img.jpg"},
    {"Png300x200Unchanged", PictureType::Png, 300, 200, true, 300, 200, PictureType::Png, "image/png", "img.png"},
    {"Png400x350", PictureType::Png, 400, 350, false, 320, 280, PictureType::Png, "image/png", "img.png"},
    {"Gif500x500", PictureType::Gif, 500, 500, false, 240, 240, PictureType::Gif, "image/gif", "img.gif"},
    {"Jpeg1000x100", PictureType::Jpeg, 1000, 100, false, 320, 32, PictureType::Jpeg, "image/jpeg", "img.jpg"},
    {"Bmp1024x768", PictureType::Bmp, 1024, 768, false, 320, 240, PictureType::Jpeg, "image/jpeg", "img.jpg"},
    {"Bmp200x100Unchanged", PictureType::Bmp, 200, 100, true, 200, 100, PictureType::Bmp, "image/*", "img.jpg"},
    {"Gif320x240Unchanged", PictureType::Gif, 320, 240, true, 320, 240, PictureType::Gif, "image/gif", "img.gif"},
    {"Jpeg300x250Grows", PictureType::Jpeg, 300, 250, false, 320, 266, PictureType::Jpeg, "image/jpeg", "img.jpg"},
    {"Png1024x768", PictureType::Png, 1024, 768, false, 320, 240, PictureType::Png, "image/png", "img.png"},
};

class SendMode : public PictureAttachmentTest, public ::testing::WithParamInterface<SendCase> {};

// ResizeImage returns 1 when it writes the output file and adds one part to the request. The part
// must hold exactly the bytes of that file, and no error box may appear.
TEST_P(SendMode, PictureIsShrunkWrittenAndAdded) {
    const SendCase& c = GetParam();
    const Bytes source = SamplePicture(c.type, c.width, c.height);
    const auto in = Write(std::string("in") + Extension(c.type), source);
    // The output path has no extension, so the written format is checked from the bytes alone.
    const auto out = m_dir / "out";
    MmsSendRequest request;
    ASSERT_EQ(m_attachment.ResizeImage(in, out, &request, false), 1);
    ASSERT_EQ(request.PartCount(), 1u);
    const MmsPart& part = request.Part(0);
    EXPECT_EQ(part.ContentType(), c.mime);
    EXPECT_EQ(part.Name(), c.partName);
    EXPECT_EQ(part.Data(), Bytes16(out)) << "the part is the file written";
    if (c.unchanged) {
        EXPECT_EQ(part.Data(), source);
    }
    const Picture written = Picture::FromBytes(part.Data());
    ASSERT_TRUE(written.IsValid());
    EXPECT_EQ(written.Type(), c.outType);
    EXPECT_EQ(written.Width(), c.outWidth);
    EXPECT_EQ(written.Height(), c.outHeight);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// Names each instance after its case, so a failure reports, for example, Gif500x500 instead of an
// index.
INSTANTIATE_TEST_SUITE_P(PictureAttachment, SendMode, ::testing::ValuesIn(kSendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Collects the names in the system temporary folder that start with "relaystrip-picture-", so a
// test can compare before and after and see a working folder left behind.
std::set<std::string> PictureTempFolders() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("relaystrip-picture-")) names.insert(name);
    }
    return names;
}

// A 640 by 480 GIF of 12 transparent frames must come out as 12 frames of 320 by 240, each keeping
// transparent index 15.
TEST_F(PictureAttachmentTest, AnimatedGifKeepsEveryFrameAndItsTransparency) {
    const auto in = Write("anim.gif", SampleAnimatedGif(640, 480, 12, true));
    const auto before = PictureTempFolders();
    MmsSendRequest request;
    ASSERT_EQ(m_attachment.ResizeImage(in, m_dir / "out.gif", &request, false), 1);
    EXPECT_EQ(PictureTempFolders(), before) << "the temporary folder is gone";
    // Also checks the current directory, where a relative "resizetmp" would land.
    EXPECT_FALSE(std::filesystem::exists("resizetmp"));

    ASSERT_EQ(request.PartCount(), 1u);
    EXPECT_EQ(request.Part(0).ContentType(), "image/gif");
    Picture out = Picture::FromBytes(request.Part(0).Data());
    ASSERT_TRUE(out.IsValid());
    ASSERT_EQ(out.FrameCount(), 12);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(out.SelectFrame(i));
        EXPECT_EQ(out.Width(), 320);
        EXPECT_EQ(out.Height(), 240);
        EXPECT_EQ(out.TransparentIndex(), 15);
        // Entry 15 was black like entry 0; it now has a colour of its own.
        EXPECT_EQ(out.PaletteColor(15), (imaging::Rgb{1, 1, 1}));
        const auto bitmap = out.MakeBitmap();
        // Rows hold four bytes per pixel with alpha last, so offset x*4+3 is the alpha of column
        // x. Column 10 of row 100 must stay transparent and column 200 must stay opaque.
        EXPECT_EQ(bitmap.Row(100)[10 * 4 + 3], 0) << "frame " << i;
        EXPECT_EQ(bitmap.Row(100)[200 * 4 + 3], 255) << "frame " << i;
    }
}

// The same transparency rule for a still GIF and a PNG: the type is kept and the transparent entry
// gets the colour 1,1,1.
TEST_F(PictureAttachmentTest, TransparencyIsKeptWithAUniqueColour) {
    for (PictureType type : {PictureType::Gif, PictureType::Png}) {
        const auto in = Write(std::string("t") + Extension(type), SamplePicture(type, 640, 480, true));
        MmsSendRequest request;
        // Both types write to the same output name, and each pass reads only its own request's
        // part.
        ASSERT_EQ(m_attachment.ResizeImage(in, m_dir / "t.out", &request, false), 1);
        const Picture out = Picture::FromBytes(request.Part(0).Data());
        ASSERT_TRUE(out.IsValid());
        EXPECT_EQ(out.Type(), type);
        EXPECT_EQ(out.TransparentIndex(), 15);
        EXPECT_EQ(out.PaletteColor(15), (imaging::Rgb{1, 1, 1}));
        const auto bitmap = out.MakeBitmap();
        EXPECT_EQ(bitmap.Row(120)[20 * 4 + 3], 0);
        EXPECT_EQ(bitmap.Row(120)[300 * 4 + 3], 255);
    }
}

// Each type is cut to half its bytes so that it fails to load. Every failure adds one error box,
// so count grows by two per type and ends at nine with the text file.
TEST_F(PictureAttachmentTest, BrokenFilesOfEveryTypeShowTheErrorBox) {
    int count = 0;
    for (PictureType type : {PictureType::Bmp, PictureType::Gif, PictureType::Jpeg, PictureType::Png}) {
        Bytes bytes = SamplePicture(type, 400, 300);
        bytes.resize(bytes.size() / 2);
        const auto in = Write(std::string("broken") + Extension(type), bytes);
        m_events.clear();
        EXPECT_FALSE(m_attachment.AddFromFile(in));
        // Progress stops after 50, drops back to 0 and the bar is hidden, with no preview.
        EXPECT_EQ(m_events, (std::vector<std::string>{"p0", "p25", "p50", "p0", "hide"}));
        ExpectErrorBox(static_cast<std::size_t>(++count));

        MmsSendRequest request;
        // After a failed add, a send still tries the picture, fails again with a second box and
        // adds no part.
        EXPECT_EQ(m_attachment.AddToRequest(request), 0) << "the send goes without the picture";
        EXPECT_EQ(request.PartCount(), 0u);
        ExpectErrorBox(static_cast<std::size_t>(++count));
    }
    // Text bytes under a picture extension must also fail with the box.
    const auto text = Write("notes.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    EXPECT_FALSE(m_attachment.AddFromFile(text));
    ExpectErrorBox(static_cast<std::size_t>(++count));
}

// With a null request and true as the last argument, a failed resize shows no box and reports
// through the failed callback after hiding the bar.
TEST_F(PictureAttachmentTest, WithoutAPreviewPathNoBoxButTheFailureIsTold) {
    const auto in = Write("broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0});
    EXPECT_EQ(m_attachment.ResizeImage(in, m_dir / "out", nullptr, true), 0);
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_EQ(m_events, (std::vector<std::string>{"p0", "hide", "failed"}));
}

TEST_F(PictureAttachmentTest, AddingAFileMakesThePreviewAndTheSendUsesTheSendCopy) {
    const auto in = Write("photo.jpg", SamplePicture(PictureType::Jpeg, 640, 480));
    ASSERT_TRUE(m_attachment.AddFromFile(in));
    // A successful add runs progress to 100 and shows a 149 by 111 preview, which is the 640 by
    // 480 picture fitted into the preview box, before hiding the bar.
    EXPECT_EQ(m_events, (std::vector<std::string>{"p0", "p25", "p50", "p75", "p100", "preview 149x111", "hide"}));
    // The copies live in the folder of the sent log. The preview drops the last four characters of
    // "photo.jpg" and adds "_tmp.bak", and the send copy appends "_prev" to that.
    const auto folder = PictureAttachment::WorkingFolder(TextTable::Instance());
    EXPECT_EQ(folder, SentLogPath(TextTable::Instance()).parent_path());
    EXPECT_EQ(m_attachment.Source(), in);
    EXPECT_EQ(m_attachment.Preview(), folder / "photo_tmp.bak");
    EXPECT_EQ(m_attachment.SendCopy(), folder / "photo_tmp.bak_prev");
    const Picture preview = Picture::FromFile(m_attachment.Preview());
    ASSERT_TRUE(preview.IsValid());
    EXPECT_EQ(preview.Width(), 149);

    MmsSendRequest request;
    ASSERT_EQ(m_attachment.AddToRequest(request), 1);
    // The send uses the 320-wide send copy, not the preview or the original.
    EXPECT_EQ(request.Part(0).Data(), Bytes16(m_attachment.SendCopy()));
    EXPECT_EQ(Picture::FromFile(m_attachment.SendCopy()).Width(), 320);

    m_events.clear();
    // An empty path stands for a cancelled dialog: progress starts and hides, and the earlier
    // source stays.
    EXPECT_FALSE(m_attachment.AddFromFile({}));  // dialog cancelled
    EXPECT_EQ(m_events, (std::vector<std::string>{"p0", "hide"}));
    EXPECT_EQ(m_attachment.Source(), in);

    // After removal there is no picture, and a send adds no part without showing a box.
    m_attachment.Remove();
    EXPECT_FALSE(m_attachment.HasPicture());
    EXPECT_TRUE(m_attachment.Preview().empty());
    MmsSendRequest noPicture;
    EXPECT_EQ(m_attachment.AddToRequest(noPicture), 0);
    EXPECT_EQ(noPicture.PartCount(), 0u);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// The copies hold the user's pictures: readable by the user alone, also when an
// earlier copy of the same name was left readable by everyone.
TEST_F(PictureAttachmentTest, PreviewAndSendCopiesAreTheUsersAlone) {
    namespace fs = std::filesystem;
    // Stale copies readable by everyone are planted under the names both pictures will use, so the
    // test sees whether writing over them narrows the permissions.
    const auto folder = PictureAttachment::WorkingFolder(TextTable::Instance());
    for (const char* name : {"photo_tmp.bak", "photo_tmp.bak_prev", "small_tmp.bak", "small_tmp.bak_prev"}) {
        ASSERT_TRUE(imaging::WriteFileBytes(folder / name, Bytes{'o', 'l', 'd'}));
        fs::permissions(folder / name, fs::perms(0644));
    }
    // One picture that is shrunk and one that fits and is copied as it is.
    for (const auto& in : {Write("photo.jpg", SamplePicture(PictureType::Jpeg, 640, 480)),
                           Write("small.png", SamplePicture(PictureType::Png, 100, 80))}) {
        ASSERT_TRUE(m_attachment.AddFromFile(in));
        MmsSendRequest request;
        ASSERT_EQ(m_attachment.AddToRequest(request), 1);
        for (const auto& copy : {m_attachment.Preview(), m_attachment.SendCopy()}) {
            // Only owner read and write may remain, whether the copy was shrunk or copied as it
            // is.
            EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write) << copy;
            EXPECT_TRUE(Picture::FromFile(copy).IsValid()) << copy;
        }
    }
    // Counts names starting with a dot, so a hidden temporary file left by writing a copy fails
    // the test.
    const auto leftovers = std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                                         [](const auto& entry) { return entry.path().filename().string()[0] == '.'; });
    EXPECT_EQ(leftovers, 0) << "no temporary file is left behind";
}

TEST_F(PictureAttachmentTest, HistoryResendReadsTheCopyTheEarlierSendWrote) {
    // The history holds the preview path. OpenFromHistory derives the send copy by appending
    // "_prev" and uses it as the source too.
    const auto logged = m_dir / "photo_tmp.bak";
    m_attachment.OpenFromHistory(logged);
    EXPECT_EQ(m_attachment.Preview(), logged);
    EXPECT_EQ(m_attachment.Source(), m_dir / "photo_tmp.bak_prev");
    EXPECT_EQ(m_attachment.SendCopy(), m_dir / "photo_tmp.bak_prev");
    const Bytes earlier = SamplePicture(PictureType::Jpeg, 320, 240);
    // The file is written only after opening, so the send reads the copy at send time. A 320 by
    // 240 JPEG fits the box and is sent byte for byte.
    Write("photo_tmp.bak_prev", earlier);
    MmsSendRequest request;
    ASSERT_EQ(m_attachment.AddToRequest(request), 1);
    EXPECT_EQ(request.Part(0).Data(), earlier);
    EXPECT_EQ(request.Part(0).Name(), "img.jpg");
}

// Adds a local dev service that serves the files of its own temporary folder.
class PictureDownloadTest : public PictureAttachmentTest {
protected:
    // m_served is declared before m_service, so its folder exists when Options reads its path.
    PictureDownloadTest() : m_service(Options(m_served)) {}

    static devservice::FixtureOptions Options(const relaystrip::test::TempDir& served) {
        devservice::FixtureOptions options;
        options.filesFolder = served.Path();
        return options;
    }

    // The fixture gives UTF-8 addresses, while the attachment takes UTF-16.
    std::u16string Url(const std::string& tail) { return platform::codepage::Utf8ToUtf16(m_service.FilesUrl(tail)); }

    relaystrip::test::TempDir m_served;
    devservice::DevServiceFixture m_service;
};

TEST_F(PictureDownloadTest, PictureFromAWebAddressIsDownloadedAndPreviewed) {
    ASSERT_TRUE(m_service.Started()) << m_service.Error();
    const Bytes picture = SamplePicture(PictureType::Jpeg, 640, 480);
    ASSERT_TRUE(imaging::WriteFileBytes(m_served.Path() / "pic.jpg", picture));
    // The "&amp;" in the address is turned into "&" before download, and the query is left out of
    // the saved name, so the file lands as pic.jpg in the working folder.
    ASSERT_TRUE(m_attachment.AddFromAddress(Url("pic.jpg?a=1&amp;b=2")));
    const auto folder = PictureAttachment::WorkingFolder(TextTable::Instance());
    EXPECT_EQ(m_attachment.Source(), folder / "pic.jpg");
    EXPECT_EQ(Bytes16(folder / "pic.jpg"), picture);
    EXPECT_EQ(m_attachment.Preview(), folder / "pic_tmp.bak");
    // Unlike adding a file, the preview arrives before progress 100, and focus moves to the
    // subject last.
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"p0", "p25", "p50", "p75", "preview 149x111", "p100", "hide", "focus"}));
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// Four addresses must each fail with the download box and end with the failed callback: a missing
// file, a file address, one that climbs out of the folder, and one whose name matches the sent
// log.
TEST_F(PictureDownloadTest, AddressesThatCannotBeUsedAreToldWithTheBox) {
    ASSERT_TRUE(m_service.Started()) << m_service.Error();
    // The served file has the log's name and real picture bytes, so only the name rule can refuse
    // it.
    ASSERT_TRUE(imaging::WriteFileBytes(m_served.Path() / "SentMessages.dat", SamplePicture(PictureType::Png, 8, 8)));
    SentLogAppend(u"SMS", u"", u"kept", u"912345678;", u"", true, TextTable::Instance());
    const auto logBefore = SentLogReadAll(TextTable::Instance());
    const auto folder = PictureAttachment::WorkingFolder(TextTable::Instance());
    const std::u16string cases[] = {
        Url("missing.png"),  // 404: no file
        u"file://" + platform::codepage::Utf8ToUtf16((m_served.Path() / "SentMessages.dat").string()),
        Url(".."),                // would leave the folder
        Url("SentMessages.dat"),  // would replace the log
    };
    std::size_t boxes = 0;
    for (const auto& address : cases) {
        m_events.clear();
        EXPECT_FALSE(m_attachment.AddFromAddress(address));
        ExpectErrorBox(++boxes, u"sendMessageForm.imageResizer.unableToGetImage");
        ASSERT_FALSE(m_events.empty());
        EXPECT_EQ(m_events.back(), "failed");
    }
    // The log must read the same as before, and the 404 must leave no file behind.
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), logBefore);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.png"));
}

// A picture left in the working folder by an earlier download has the name the next
// address may ask for; when that download fails or the address is refused, the old
// file must not be previewed or sent.
TEST_F(PictureDownloadTest, AFailedOrRefusedDownloadNeverUsesAnEarlierFileOfTheSameName) {
    ASSERT_TRUE(m_service.Started()) << m_service.Error();
    const auto folder = PictureAttachment::WorkingFolder(TextTable::Instance());
    const auto earlier = folder / "pic.jpg";
    // Writes a valid small picture and then reports failure, so the test shows that the returned
    // flag, not the file's presence, decides.
    const PictureAttachment::Downloader leavesHalfAFile = [](std::string_view, const std::filesystem::path& file) {
        imaging::WriteFileBytes(file, SamplePicture(PictureType::Jpeg, 64, 48));
        return false;
    };
    // An empty downloader selects the AddFromAddress overload that takes none.
    const struct {
        const char* name;
        std::u16string address;
        PictureAttachment::Downloader download;
    } cases[] = {
        {"not on the service", Url("pic.jpg"), {}},
        {"nobody listening", u"http://127.0.0.1:1/p/pic.jpg", {}},
        {"ftp refused", u"ftp://127.0.0.1/p/pic.jpg", {}},
        {"file refused", u"file://" + platform::codepage::Utf8ToUtf16(earlier.string()), {}},
        {"downloader reports failure", Url("pic.jpg"), leavesHalfAFile},
    };
    std::size_t boxes = 0;
    for (const auto& c : cases) {
        // Each case starts with a fresh 640 by 480 picture at the name the address asks for.
        ASSERT_TRUE(imaging::WriteFileBytes(earlier, SamplePicture(PictureType::Jpeg, 640, 480)));
        m_events.clear();
        const bool added =
            c.download ? m_attachment.AddFromAddress(c.address, c.download) : m_attachment.AddFromAddress(c.address);
        EXPECT_FALSE(added) << c.name;
        ExpectErrorBox(++boxes, u"sendMessageForm.imageResizer.unableToGetImage");
        // The bar rises to 50, falls back to 0 and hides before the failure is told, with no
        // preview.
        EXPECT_EQ(m_events, (std::vector<std::string>{"p0", "p25", "p50", "p0", "hide", "failed"})) << c.name;
        EXPECT_FALSE(m_attachment.HasPicture()) << c.name;
        // The earlier file is deleted, so neither this send nor a later one can pick it up.
        EXPECT_FALSE(std::filesystem::exists(earlier)) << c.name;
        MmsSendRequest request;
        EXPECT_EQ(m_attachment.AddToRequest(request), 0) << c.name;
        EXPECT_EQ(request.PartCount(), 0u) << c.name;
    }
}

}  // namespace
