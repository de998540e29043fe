#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "tests/toolbar/strip_test_support.h"
#include "toolbar/strip_splitter.h"

namespace {

using namespace relaystrip::test;

TEST(StripLock, LockedStripIsDisabledAndEveryLogoLeadsToTheUpdatePage) {
    ResetStripSettings();
    WriteStripSetting(u"AppCompact", u"true");
    StripAccount account;
    StripModule module{account};
    auto ui = std::make_shared<platform::ui::RecordingUi>();
    HostedStrip compact(module.context, ui);
    WriteStripSetting(u"AppCompact", u"false");
    account.Load();
    HostedStrip normal(module.context, ui);
    ASSERT_TRUE(compact.built && normal.built);
    ASSERT_FALSE(module.context.UpdateLocked());

    normal.strip->Lock();
    EXPECT_TRUE(module.context.UpdateLocked());
    for (int i = 2; i < toolbar::kButtonCount; ++i) {
        EXPECT_FALSE(normal.strip->Button(i)->isEnabled()) << i;
    }
    for (const char* name : {"textLabel", "messageBox", "counter", "messageSplitter", "recipientLabel", "recipientBox",
                             "recipientSplitter"}) {
        EXPECT_FALSE(normal.strip->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // Commands do nothing on a locked strip.
    normal.strip->RunCommand(toolbar::kCmdHistory);
    EXPECT_TRUE(normal.dialogs->calls.empty());

    // The compact strip was not locked itself, but its logo now leads to the update page too.
    QTest::mouseClick(compact.strip->findChild<QWidget*>(QStringLiteral("logo")), Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_EQ(compact.band.navigated.size(), 1u);
    EXPECT_EQ(compact.band.navigated[0], TextTable::Instance().Get(u"Toolbar.msdn.url"));

    // A window opened after the lock gets a strip that is disabled from the start.
    HostedStrip later(module.context, ui);
    ASSERT_TRUE(later.built);
    EXPECT_FALSE(later.strip->findChild<QWidget*>(QStringLiteral("messageBox"))->isEnabled());
    EXPECT_FALSE(later.strip->Button(2)->isEnabled());
    module.Drain();
}

}  // namespace
