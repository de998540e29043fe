#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "platform/ui/qt_view_ref.h"
#include "tests/toolbar/strip_test_support.h"
#include "tests/version/update_ui_support.h"

namespace {

using namespace relaystrip::test;

// The toolbar's lock of its strips as the update presenter gets it: every open strip.
void LockEveryStrip(const ModuleContext& module) {
    for (CKBToolBarCtrl* strip : module.LiveStrips()) {
        strip->Lock();
    }
}

void ExpectLocked(CKBToolBarCtrl& strip, const char* which) {
    for (int i = 2; i < toolbar::kButtonCount; ++i) {
        EXPECT_FALSE(strip.Button(i)->isEnabled()) << which << " button " << i;
    }
    EXPECT_FALSE(strip.MessageBox()->isEnabled()) << which;
    EXPECT_FALSE(strip.RecipientBox()->isEnabled()) << which;
}

// The check started by the first strip of the module, through the strip's own hook: a
// mandatory verdict locks that strip and the one of a second window, and keeps the
// process locked whatever the user answers.
TEST(UpdateLock, AMandatoryVerdictLocksTheStripsOfEveryWindow) {
    StandInOpener opener;
    TempDir files;
    devservice::DevServiceFixture service{FilesOptions(files.Path())};
    ASSERT_TRUE(service.Started()) << service.Error();
    ResetStripSettings();
    WriteStripSetting(u"LoginOption", u"2");
    WriteStripSetting(u"Server", service.BaseUrl16());
    service.SetVersionInfo({"2.1.0", "2.1.0", service.FilesUrl(kPackageName), ""});

    StripAccount account;
    StripModule module{account};
    auto ui = std::make_shared<platform::ui::RecordingUi>();
    DialogAnswerer answerer(ui->Log());
    auto presenter = std::make_shared<QtUpdatePresenter>([log = ui->Log(), &module = module.context] {
        log->Add("lock strips");
        LockEveryStrip(module);
    });
    module.context.SetVersionCheck([presenter = std::weak_ptr<UpdatePresenter>(presenter),
                                    boxes = std::weak_ptr<platform::ui::MessageBoxes>(ui), &module = module.context](auto) {
        RunVersionCheck(module.Account(), module.Ui(),
                        platform::ui::ViewRef<UpdatePresenter>(presenter),
                        platform::ui::ViewRef<platform::ui::MessageBoxes>(boxes));
    });

    // Two browser windows open before the UI thread handles the check's answer.
    HostedStrip first(module.context, ui);
    HostedStrip second(module.context, ui);
    ASSERT_TRUE(first.built && second.built);
    module.Drain();

    EXPECT_EQ(ui->Log()->Lines(),
              (std::vector<std::string>{"lock strips", "dialog mandatory: " + platform::codepage::Utf16ToUtf8(UpdateText(
                                                                                  TextTable::Instance(),
                                                                                  u"updateForm.mandatory.label"))}));
    EXPECT_TRUE(module.context.UpdateLocked());
    ExpectLocked(*first.strip, "first window");
    ExpectLocked(*second.strip, "second window");
    // Closed by the user: still locked, and the strips' commands do nothing.
    second.strip->RunCommand(toolbar::kCmdHistory);
    EXPECT_TRUE(second.dialogs->calls.empty());
}

}  // namespace
