/*
 * Drives real strips on Qt widgets and checks what a user, a screen reader and the rest of the
 * program see. The tests cover which children show in the normal and compact looks, which buttons
 * and menu items are enabled, where logo clicks and commands go, how splitter drags spread to
 * every open strip and are saved, and which keys the boxes keep. Each test writes settings to the
 * registry, reloads them through the fixture's account, and builds one or more HostedStrip objects
 * on the shared module. It then inspects widgets, the recording band and the recording dialogs.
 * Work the strip hands to the module's runner only lands after module.Drain, so tests drain before
 * checking stored settings and before their strips are destroyed.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>

#include "tests/clicktocall/softphone_stand_in.h"
#include "tests/toolbar/strip_test_support.h"
#include "toolbar/kb_edit.h"
#include "toolbar/strip_splitter.h"

namespace {

using namespace relaystrip::test;
using namespace toolbar;

// Fixture shared by every strip test: one recording UI, the account whose settings each test
// writes, and the module its strips are built with.
class Strip : public ::testing::Test {
protected:
    // Each test starts from an emptied settings key, with language profile 1 applied and no
    // softphone registered, so results depend neither on an earlier test nor on the machine.
    void SetUp() override {
        ResetStripSettings();
        UnregisterSoftphone();
    }
    void TearDown() override { UnregisterSoftphone(); }

    // Writes the settings the strip starts from, then loads them as a fresh process would.
    void Settings(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> values) {
        for (const auto& [name, value] : values) {
            WriteStripSetting(name, value);
        }
        // Load swaps in new settings and session objects. The module reads the account through a
        // captured reference on every call, so strips built after this see the new values.
        account.Load();
    }

    // Reads a menu back as the strip builds it, as (command, enabled) pairs in the same form as
    // the rule tests: separators become 0 and other items carry their command in the action's
    // data. The menu is owned here and deleted on return.
    std::vector<std::pair<int, bool>> MenuOf(CKBToolBarCtrl& strip, int menuId) {
        std::unique_ptr<QMenu> menu(strip.MakeMenu(menuId));
        std::vector<std::pair<int, bool>> items;
        for (QAction* action : menu->actions()) {
            items.emplace_back(action->isSeparator() ? 0 : action->data().toInt(), action->isEnabled());
        }
        return items;
    }

    // RELAYSTRIP_STRIP_SCREENSHOTS=folder keeps a picture of the strip for the README.
    static void Screenshot(QWidget& strip, const char* name) {
        // Does nothing unless the variable is set. A failed save fails the test, although the
        // ASSERT only returns from this helper.
        if (const char* folder = std::getenv("RELAYSTRIP_STRIP_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            ASSERT_TRUE(strip.grab().save(QString::fromUtf8((std::filesystem::path(folder) / name).c_str())));
        }
    }

    std::shared_ptr<platform::ui::RecordingUi> ui = std::make_shared<platform::ui::RecordingUi>();
    // Declared before module, so the module is built after the account it reads and destroyed
    // first, draining its workers while the settings and session still exist.
    StripAccount account;
    StripModule module{account};
};

TEST_F(Strip, NormalLookShowsBoxesLabelsCounterAndButtons) {
    Settings({{u"AppCompact", u"false"}, {u"LoginOption", u"0"}});
    HostedStrip hosted(module.context, ui);
    ASSERT_TRUE(hosted.built);
    CKBToolBarCtrl& strip = *hosted.strip;
    // Lets whatever the build queued on the runner finish before the checks.
    module.Drain();

    EXPECT_EQ(strip.windowTitle(), QStringLiteral("Fennick2_Caption"));
    EXPECT_FALSE(strip.Compact());
    // An untouched box counts as empty for the counter even though it shows the placeholder, while
    // MessageText returns the placeholder itself.
    EXPECT_EQ(Utf8(strip.Counter()->text()), "0/160(1)");
    EXPECT_EQ(strip.MessageText(), TextTable::Instance().Get(u"CorvaneToolbar.text.inputbox"));
    // Every named child must exist, be visible, and carry both an accessible name and a tooltip.
    for (const char* name : {"logo", "textLabel", "messageBox", "counter", "messageSplitter", "recipientLabel",
                             "recipientBox", "recipientSplitter", "sendSmsButton", "callButton", "contactsButton",
                             "optionsButton"}) {
        auto* child = strip.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(child, nullptr) << name;
        EXPECT_TRUE(child->isVisible()) << name;
        EXPECT_FALSE(child->accessibleName().isEmpty()) << name;
        EXPECT_FALSE(child->toolTip().isEmpty()) << name;
    }
    EXPECT_EQ(strip.Button(2)->text(), QString::fromStdU16String(TextTable::Instance().Get(u"CorvaneToolbar.sendSMS.menuItem")));
    EXPECT_EQ(strip.Button(6)->text(), QString::fromStdU16String(TextTable::Instance().Get(u"CorvaneToolbar.settings.button")));
    EXPECT_TRUE(strip.Button(4)->text().isEmpty());  // "SS" is never shown
    EXPECT_TRUE(strip.Button(2)->isEnabled());
    EXPECT_FALSE(strip.Button(3)->isEnabled());  // no softphone
    EXPECT_TRUE(strip.Button(5)->isEnabled());
    EXPECT_TRUE(strip.Button(6)->isEnabled());
    // Button 2 splits into a click part and an arrow part, while button 6 opens its menu from
    // anywhere on the button, the WholeDropDown look from the rule tests.
    EXPECT_EQ(strip.Button(2)->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(strip.Button(6)->popupMode(), QToolButton::InstantPopup);
    // Without a saved position the message box is 130 pixels wider than built (345).
    EXPECT_EQ(strip.MessageBox()->width(), 475);
    // The recipient splitter lies over button 4.
    EXPECT_EQ(strip.RecipientSplitter()->geometry().left(), strip.Button(4)->geometry().left());
    Screenshot(strip, "strip_normal.png");
}

TEST_F(Strip, CallButtonNeedsTheSoftphoneAndClick2Call) {
    StandInSoftphone softphone;
    struct Case {
        bool installed;
        const char16_t* click2Call;
        bool enabled;
    };
    for (const Case c : {Case{true, u"true", true}, Case{true, u"false", false}, Case{false, u"true", false}}) {
        if (c.installed) {
            RegisterSoftphone(softphone.RegisteredFolder());
        } else {
            UnregisterSoftphone();
        }
        Settings({{u"Click2Call", c.click2Call}, {u"AppCompact", u"false"}});
        HostedStrip hosted(module.context, ui);
        ASSERT_TRUE(hosted.built);
        // The call button needs both a registered softphone and Click2Call "true", as ButtonStates
        // requires.
        EXPECT_EQ(hosted.strip->Button(3)->isEnabled(), c.enabled) << c.installed;
        const auto options = MenuOf(*hosted.strip, kMenuOptions);
        ASSERT_EQ(options.size(), 5u);
        // In these cases the web-phone item follows only whether the softphone is installed, so in
        // the second case the menu item is enabled while the call button is not.
        EXPECT_EQ(options[1], std::make_pair(kCmdWebPhone, c.installed));
        // Drains while this case's strip still exists, before it is destroyed at the end of the
        // iteration.
        module.Drain();
    }
}

TEST_F(Strip, CompactLookShowsOnlyTheLogoWhoseClickOpensTheLogoMenu) {
    // A value of "1" turns on the compact look.
    Settings({{u"AppCompact", u"1"}});
    HostedStrip hosted(module.context, ui);
    ASSERT_TRUE(hosted.built);
    CKBToolBarCtrl& strip = *hosted.strip;
    EXPECT_TRUE(strip.Compact());
    EXPECT_TRUE(strip.findChild<QWidget*>(QStringLiteral("logo"))->isVisible());
    // Every other child, the splitter button included, is hidden, matching ButtonStates with the
    // compact flag set.
    for (const char* name : {"textLabel", "messageBox", "counter", "messageSplitter", "recipientLabel", "recipientBox",
                             "recipientSplitter", "sendSmsButton", "callButton", "splitterButton", "contactsButton",
                             "optionsButton"}) {
        EXPECT_FALSE(strip.findChild<QWidget*>(QString::fromLatin1(name))->isVisible()) << name;
    }
    Screenshot(strip, "strip_compact.png");

    // In the compact look the logo opens its menu as a popup instead of navigating, and the band
    // must record no navigation.
    QTest::mouseClick(strip.findChild<QWidget*>(QStringLiteral("logo")), Qt::LeftButton);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("menu266"));
    popup->close();
    EXPECT_TRUE(hosted.band.navigated.empty());
    module.Drain();
}

TEST_F(Strip, LogoOfANormalStripLeadsToTheUpdatePage) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip hosted(module.context, ui);
    // In the normal look a logo click navigates exactly once, to the URL held in the language
    // table.
    QTest::mouseClick(hosted.strip->findChild<QWidget*>(QStringLiteral("logo")), Qt::LeftButton);
    ASSERT_EQ(hosted.band.navigated.size(), 1u);
    EXPECT_EQ(hosted.band.navigated[0], TextTable::Instance().Get(u"Toolbar.msdn.url"));
    module.Drain();
}

TEST_F(Strip, MenusFollowTheMmsCapabilityAndTheAddress) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    TextTable& table = TextTable::Instance();
    // The table is one instance for the whole process, so the original MMS capability is kept here
    // and restored at the end for the tests that follow.
    const std::u16string saved = table.Get(u"Toolbar.capability.mms");

    // MakeMenu builds a new menu on each call, so changes to the table and to the band's address
    // take effect without rebuilding the strip. Capitalised "False" still keeps the MMS item.
    table.Set(u"Toolbar.capability.mms", u"False");
    EXPECT_EQ(MenuOf(strip, kMenuSend), (std::vector<std::pair<int, bool>>{{kCmdSendMms, true}, {kCmdSendUrl, true}}));
    // An empty address disables Send URL but leaves it in the menu.
    hosted.band.address.clear();
    EXPECT_EQ(MenuOf(strip, kMenuSend), (std::vector<std::pair<int, bool>>{{kCmdSendMms, true}, {kCmdSendUrl, false}}));
    // Exact lowercase "false" removes the MMS item and empties the call menu.
    table.Set(u"Toolbar.capability.mms", u"false");
    EXPECT_EQ(MenuOf(strip, kMenuSend), (std::vector<std::pair<int, bool>>{{kCmdSendUrl, false}}));
    EXPECT_TRUE(MenuOf(strip, kMenuCall).empty());
    // In the logo menu the MMS item stays, but disabled.
    EXPECT_EQ(MenuOf(strip, kMenuLogo)[1], std::make_pair(kCmdLogoSendMms, false));
    // Item texts come from the language table.
    std::unique_ptr<QMenu> menu(strip.MakeMenu(kMenuOptions));
    EXPECT_EQ(menu->actions()[0]->text(),
              QString::fromStdU16String(table.Get(u"CorvaneToolbar.options.settings.menuItem")));
    // Restored before draining; a failing EXPECT above does not skip this line.
    table.Set(u"Toolbar.capability.mms", saved);
    module.Drain();
}

TEST_F(Strip, DropDownOpensWithAltDown) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip hosted(module.context, ui);
    QToolButton* send = hosted.strip->Button(2);
    send->setFocus();
    // The drop-down runs its own loop until it closes: look at it from inside that loop.
    QString shown;
    // A zero-delay timer fires inside the popup's own loop, because keyClick does not return until
    // the menu closes. The popup must be closed here or the test would hang.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = popup->objectName();
            popup->close();
        }
    });
    QTest::keyClick(send, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(shown, QStringLiteral("menu2100"));
    module.Drain();
}

TEST_F(Strip, DialogCommandsReachTheirDialogs) {
    Settings({{u"AppCompact", u"false"}, {u"LoginOption", u"0"}});
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    // Two commands reach each dialog; every one of the four must be recorded, in order.
    for (int command : {kCmdHelp, kCmdLogoHelp, kCmdSettings, kCmdSettingsButton}) {
        strip.RunCommand(command);
    }
    EXPECT_EQ(hosted.dialogs->calls, (std::vector<std::string>{"help", "help", "settings", "settings"}));
    // Opening these dialogs by command never reloads the page; only the first-run path below does.
    EXPECT_EQ(hosted.band.refreshes, 0);
    strip.OpenComposerWithPicture(u"http://example.test/a.png");
    EXPECT_EQ(hosted.dialogs->calls.back(), "composer picture http://example.test/a.png");
    module.Drain();
}

TEST_F(Strip, FirstRunReloadsThePageThenShowsSettingsWithoutChoosingForTheUser) {
    // A LoginOption of -1 is what starts the first-run path.
    Settings({{u"AppCompact", u"false"}, {u"LoginOption", u"-1"}});
    HostedStrip hosted(module.context, ui);
    module.Drain();  // the first-run task ran on a worker and queued the command
    EXPECT_EQ(hosted.dialogs->calls, (std::vector<std::string>{"settings"}));
    // The recording band runs the ready callback at once, so both the refresh and the settings
    // dialog happen within the drain.
    EXPECT_EQ(hosted.band.refreshes, 1);
    // Until the user picks one in the dialog, no log-in option is chosen.
    EXPECT_EQ(account.settings->LoginOption(), -1);
    // The stored registry value must still read "-1": the first run writes no log-in choice of its
    // own.
    platform::registry::Value stored;
    ASSERT_EQ(platform::registry::GetValue(platform::registry::Root::CurrentUser, kSettingsKeyPath, u"LoginOption",
                                           stored),
              platform::registry::kSuccess);
    EXPECT_EQ(stored.AsString(), std::optional<std::u16string>(u"-1"));
}

TEST_F(Strip, SplitterDragMovesEveryStripWithinLimitsAndIsSaved) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip first(module.context, ui);
    HostedStrip second(module.context, ui);
    ASSERT_TRUE(first.built && second.built);
    const int width = first.strip->MessageBox()->width();
    ASSERT_EQ(second.strip->MessageBox()->width(), width);

    CStripSplitter* splitter = first.strip->MessageSplitter();
    const int leftBefore = splitter->geometry().left();
    // Screen x just right of the message splitter before the drag; the saved location is expected
    // to equal this value.
    const int rightBeforeOnScreen = first.strip->mapToGlobal(QPoint(splitter->geometry().right() + 1, 0)).x();
    // Pressing at 10 and releasing at 30 drags the splitter 20 pixels right, widening the message
    // box in both strips.
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(splitter, QPoint(30, 10));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(first.strip->MessageBox()->width(), width + 20);
    EXPECT_EQ(second.strip->MessageBox()->width(), width + 20);
    EXPECT_EQ(splitter->geometry().left(), leftBefore + 20);
    module.Drain();  // the position is stored on a worker
    EXPECT_EQ(account.settings->SplitterLocation(), QString::number(rightBeforeOnScreen).toStdU16String());

    // Past 666 the splitter does not move.
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(10, 10));
    // The mouse offset is chosen so the splitter's left edge would land at 667, one past the
    // highest allowed position, so nothing moves.
    QTest::mouseMove(splitter, QPoint(10 + 667 - splitter->geometry().left(), 10));
    QTest::mouseRelease(splitter, Qt::LeftButton);
    EXPECT_EQ(first.strip->MessageBox()->width(), width + 20);

    // The recipient splitter moves the recipient box in both strips and saves the distance.
    CStripSplitter* recipient = first.strip->RecipientSplitter();
    const int boxWidth = first.strip->RecipientBox()->width();
    // Distance between the two splitters' right edges before the drag; SplitterLocation2 is
    // expected to hold this value.
    const int distanceBefore = recipient->geometry().right() - splitter->geometry().right();
    // d moves the recipient splitter so that its left edge ends 400 pixels past the message
    // splitter's left edge, inside the allowed range.
    const int d = 400 - (recipient->geometry().left() - splitter->geometry().left());  // to a distance of 400
    QTest::mousePress(recipient, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(recipient, QPoint(10 + d, 10));
    QTest::mouseRelease(recipient, Qt::LeftButton, {}, QPoint(10 + d, 10));
    // The recipient box widens by exactly d in both strips.
    EXPECT_EQ(first.strip->RecipientBox()->width(), boxWidth + d);
    EXPECT_EQ(second.strip->RecipientBox()->width(), boxWidth + d);
    module.Drain();
    EXPECT_EQ(account.settings->SplitterLocation2(), QString::number(distanceBefore).toStdU16String());

    // A strip built while others are open takes their widths.
    HostedStrip third(module.context, ui);
    EXPECT_EQ(third.strip->MessageBox()->width(), width + 20);
    EXPECT_EQ(third.strip->RecipientBox()->width(), boxWidth + d);
    module.Drain();
}

TEST_F(Strip, SavedSplitterPositionsAreRestored) {
    // Both positions are written before the strip is built, so the strip starts from them.
    Settings({{u"AppCompact", u"false"}, {u"SplitterLocation", u"700"}, {u"SplitterLocation2", u"400"}});
    HostedStrip hosted(module.context, ui);
    const QRect message = hosted.strip->MessageSplitter()->geometry();
    const QRect recipient = hosted.strip->RecipientSplitter()->geometry();
    EXPECT_EQ(message.right() + 1, 700);  // read back as a strip position, unconverted
    // The recipient splitter is placed 400 past the end of the message splitter, less 17 pixels.
    EXPECT_EQ(recipient.left(), message.right() + 1 + 400 - 17);
    module.Drain();
}

TEST_F(Strip, SecondStripCopiesWidthsAndTexts) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip first(module.context, ui);
    // Narrows the first strip's message box by 40 and fills both boxes before the second strip
    // exists.
    first.strip->WidenMessageBox(-40);
    first.strip->SetMessageTyped(QStringLiteral("Bom dia"));
    first.strip->RecipientBox()->setEditText(QStringLiteral("913000001;"));

    HostedStrip second(module.context, ui);
    EXPECT_EQ(second.strip->MessageBox()->width(), first.strip->MessageBox()->width());
    EXPECT_EQ(second.strip->RecipientBox()->width(), first.strip->RecipientBox()->width());
    // The copied text counts as typed rather than as the placeholder, so its 7 characters give
    // 7/160(1).
    EXPECT_EQ(second.strip->MessageText(), u"Bom dia");
    EXPECT_FALSE(second.strip->MessageIsPlaceholderText());
    EXPECT_EQ(Utf8(second.strip->Counter()->text()), "7/160(1)");
    EXPECT_EQ(second.strip->RecipientText(), u"913000001;");
    module.Drain();
}

TEST_F(Strip, KeysTheBoxesKeepAndTabOrder) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.MessageBox()->setFocus();
    QApplication::processEvents();
    // Focus in the message box counts as focus in the boxes and is reported to the band.
    EXPECT_TRUE(strip.HasFocusInBoxes());
    EXPECT_GE(hosted.band.focusNotices, 1);

    using platform::shell::KeyMessage;
    // Builds a key message aimed at whichever widget has focus and returns KeyFilter's answer: 0
    // keeps the key in the box, 1 passes it on.
    const auto answer = [&](std::uint32_t key, KeyMessage::Kind kind = KeyMessage::Kind::Pressed) {
        KeyMessage message;
        message.kind = kind;
        message.virtualKey = key;
        message.window = QApplication::focusWidget();
        return strip.KeyFilter(message);
    };
    namespace vk = platform::shell;
    // Editing keys and the release of Return stay in the box, while a letter press and F1 return
    // 1.
    EXPECT_EQ(answer(vk::VK_BACK), 0);
    EXPECT_EQ(answer(vk::VK_HOME), 0);
    EXPECT_EQ(answer(vk::VK_DELETE), 0);
    EXPECT_EQ(answer(vk::VK_RETURN, KeyMessage::Kind::Released), 0);
    EXPECT_EQ(answer('A'), 1);
    EXPECT_EQ(answer(vk::VK_F1), 1);
    // Tab from the message box is kept and moves focus inside the strip, while Tab from the
    // recipient box returns 1.
    EXPECT_EQ(answer(vk::VK_TAB), 0);  // moves to the recipient box
    QApplication::processEvents();
    EXPECT_TRUE(strip.RecipientBox()->hasFocus());
    EXPECT_EQ(answer(vk::VK_TAB), 1);  // left to the browser
    // Left in the recipient box is kept.
    EXPECT_EQ(answer(vk::VK_LEFT), 0);

    // Tab order: message box, recipient box, then the buttons that are enabled.
    strip.MessageBox()->setFocus();
    std::vector<QString> order;
    // Five Tab presses from the message box; a widget with a focus proxy is recorded by the
    // proxy's name.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        order.push_back(focus->focusProxy() != nullptr ? focus->focusProxy()->objectName() : focus->objectName());
    }
    // The order skips the call button, which is disabled without a softphone, and wraps round to
    // the logo after the options button.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("recipientBox"), QStringLiteral("sendSmsButton"),
                                           QStringLiteral("contactsButton"), QStringLiteral("optionsButton"),
                                           QStringLiteral("logo")}));
    module.Drain();
}

// Dictation and on-screen keyboards put text in through the accessibility interface;
// what they put there is the user's message, counted and shown as typed.
TEST_F(Strip, TextSetByAssistiveToolsCountsAsTyped) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    CKBEdit* box = strip.MessageBox();
    // The placeholder text and its colour are captured before any case changes the box.
    const QString placeholder = QString::fromStdU16String(TextTable::Instance().Get(u"CorvaneToolbar.text.inputbox"));
    const QColor placeholderColour = box->palette().color(QPalette::Text);
    ASSERT_TRUE(strip.MessageIsPlaceholderText());

    struct Case {
        const char* name;
        std::function<void(QAccessibleInterface&)> put;
        QString expected;
    };
    const Case cases[] = {
        {"value set", [](QAccessibleInterface& a) { a.setText(QAccessible::Value, QStringLiteral("Bom dia")); },
         QStringLiteral("Bom dia")},
        {"text replaced",
         [](QAccessibleInterface& a) {
             a.editableTextInterface()->replaceText(0, a.textInterface()->characterCount(), QStringLiteral("Ola"));
         },
         QStringLiteral("Ola")},
        {"text inserted after the placeholder",
         [](QAccessibleInterface& a) {
             // Inserting at the end of the placeholder must leave only the inserted text: the
             // placeholder is never part of the message.
             a.editableTextInterface()->insertText(a.textInterface()->characterCount(), QStringLiteral("Ate logo"));
         },
         QStringLiteral("Ate logo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying and then resetting returns the box to its untouched placeholder state before
        // each case.
        strip.EmptyMessageBox();
        strip.ResetMessageBox();  // the placeholder, as an untouched box shows it
        ASSERT_TRUE(strip.MessageIsPlaceholderText());
        ASSERT_EQ(box->text(), placeholder);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->editableTextInterface(), nullptr);
        c.put(*accessible);
        // The box, MessageText and the counter all treat the assistive text as typed, and the
        // counter shows its length.
        EXPECT_EQ(box->text(), c.expected);
        EXPECT_FALSE(strip.MessageIsPlaceholderText());
        EXPECT_EQ(strip.MessageText(), c.expected.toStdU16String());
        EXPECT_EQ(Utf8(strip.Counter()->text()), std::to_string(c.expected.size()) + "/160(1)");
        // The text colour switches to black, away from the placeholder colour.
        EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_NE(box->palette().color(QPalette::Text), placeholderColour);
        // Leaving the box keeps it: the message is not taken for an empty box.
        box->RefreshOwn();
        EXPECT_EQ(box->text(), c.expected);
    }
    module.Drain();
}

// What a screen reader finds on the strip: no button that does nothing, and splitters
// announced as splitters, each with its own name.
TEST_F(Strip, ScreenReadersFindNamedSplittersAndNoInertButton) {
    Settings({{u"AppCompact", u"false"}});
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    // Walks the strip's accessible children, checking that each index round-trips through
    // indexOfChild and that each child has a name.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->childCount(), 0);
    std::vector<QObject*> children;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* child = tree->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(tree->indexOfChild(child), i);
        children.push_back(child->object());
        EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << child->object()->objectName().toStdString();
    }
    // Button 4 is left out of the tree, while buttons 2, 3, 5 and 6 each appear exactly once, the
    // call button even though it is disabled here.
    EXPECT_EQ(std::count(children.begin(), children.end(), strip.Button(4)), 0);
    for (int i : {2, 3, 5, 6}) {
        EXPECT_EQ(std::count(children.begin(), children.end(), strip.Button(i)), 1) << i;
    }

    struct Splitter {
        QWidget* widget;
        std::u16string_view nameKey;
    };
    // Each splitter appears once, with the Splitter role and the name held under its table key.
    for (const Splitter& s : {Splitter{strip.MessageSplitter(), u"CorvaneToolbar.messageSplitter.name"},
                              Splitter{strip.RecipientSplitter(), u"CorvaneToolbar.recipientSplitter.name"}}) {
        SCOPED_TRACE(s.widget->objectName().toStdString());
        EXPECT_EQ(std::count(children.begin(), children.end(), s.widget), 1);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(s.widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Splitter);
        const QString name = QString::fromStdU16String(TextTable::Instance().Get(s.nameKey));
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
    module.Drain();
}

}  // namespace
