// The host's decisions that need no window: band sizes, key numbering, the band list.
#include <gtest/gtest.h>

#include "host/band_catalog.h"
#include "host/band_layout.h"
#include "host/virtual_key.h"
#include "platform/registry/registry.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

namespace shell = platform::shell;
namespace reg = platform::registry;
namespace com = platform::com;

// Checks how ChooseBandWindowSize turns a band's DESKBANDINFO and the row width into a window
// size. In "a maximum narrower than the row", the 300 maximum caps the 900-pixel row to 300, and
// the actual height 30 lies within 20..40, so it is kept.
TEST(BandLayout, WindowSizeFollowsTheBandInfoWithinTheRow) {
    struct Case {
        const char* name;
        std::uint32_t mask;
        shell::POINTL min, max, actual;
        int rowWidth;
        int width, height;
    };
    // Every case but one sets all three mask bits; the mask-0 case shows the sizes are ignored
    // unless their bits are set.
    const std::uint32_t all = shell::DBIM_MINSIZE | shell::DBIM_MAXSIZE | shell::DBIM_ACTUAL;
    // A maximum of -1 sets no limit, so the row width wins; the first two cases show a minimum
    // larger than the row still raises the width.
    const Case cases[] = {
        {"the row's width, the actual height", all, {25, 29}, {-1, 29}, {200, 29}, 900, 900, 29},
        {"a minimum wider than the row is kept (and clipped)", all, {1600, 29}, {-1, 29}, {200, 29}, 900, 1600, 29},
        {"a maximum narrower than the row", all, {10, 20}, {300, 40}, {250, 30}, 900, 300, 30},
        {"actual height below the minimum", all, {0, 24}, {-1, -1}, {0, 12}, 500, 500, 24},
        {"actual height above the maximum", all, {0, 0}, {-1, 20}, {0, 64}, 500, 500, 20},
        {"no sizes: the fallback height", 0, {1600, 29}, {300, 29}, {200, 40}, 500, 500, 27},
        {"sizes beyond reason are held",
         all,
         {1 << 30, 1 << 30},
         {-1, -1},
         {0, 0},
         500,
         bandhost::kMaxBandWidth,
         bandhost::kMaxBandHeight},
    };
    for (const Case& c : cases) {
        shell::DESKBANDINFO info;
        info.dwMask = c.mask;
        info.ptMinSize = c.min;
        info.ptMaxSize = c.max;
        info.ptActual = c.actual;
        // 27 is the fallback height: the mask-0 case expects exactly 27 and the full row width of
        // 500.
        const auto size = bandhost::ChooseBandWindowSize(info, c.rowWidth, 27);
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
}

// Checks that VirtualKeyFromQt uses the keypad and shift modifiers to pick the platform key code,
// and returns 0 for an unmapped key.
TEST(VirtualKey, QtKeysInThePlatformNumbering) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t virtualKey;
    };
    // Shifted keys map to their unshifted key: Shift+! gives 0x31, the code for the 1 key.
    // KeypadModifier picks numpad codes instead, so keypad 7 gives VK_NUMPAD0 + 7 and keypad +
    // gives VK_ADD.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0x41},
        {Qt::Key_Z, Qt::ShiftModifier, 0x5A},
        {Qt::Key_7, Qt::NoModifier, 0x37},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31},
        {Qt::Key_7, Qt::KeypadModifier, shell::VK_NUMPAD0 + 7},
        {Qt::Key_Plus, Qt::KeypadModifier, shell::VK_ADD},
        {Qt::Key_Plus, Qt::ShiftModifier, shell::VK_OEM_PLUS},
        {Qt::Key_Return, Qt::NoModifier, shell::VK_RETURN},
        {Qt::Key_Enter, Qt::KeypadModifier, shell::VK_RETURN},
        {Qt::Key_Backtab, Qt::ShiftModifier, shell::VK_TAB},
        {Qt::Key_Backspace, Qt::NoModifier, shell::VK_BACK},
        {Qt::Key_Escape, Qt::NoModifier, shell::VK_ESCAPE},
        {Qt::Key_End, Qt::NoModifier, 35},
        {Qt::Key_Home, Qt::NoModifier, 36},
        {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_Up, Qt::NoModifier, 38},
        {Qt::Key_Right, Qt::NoModifier, 39},
        {Qt::Key_Down, Qt::NoModifier, 40},
        {Qt::Key_Delete, Qt::NoModifier, 46},
        {Qt::Key_F1, Qt::NoModifier, shell::VK_F1},
        {Qt::Key_F12, Qt::NoModifier, shell::VK_F1 + 11},
        {Qt::Key_Semicolon, Qt::NoModifier, shell::VK_OEM_1},
        {Qt::Key_QuoteDbl, Qt::ShiftModifier, shell::VK_OEM_7},
        {Qt::Key_Control, Qt::ControlModifier, shell::VK_CONTROL},
        {Qt::Key_Alt, Qt::AltModifier, shell::VK_MENU},
        {Qt::Key_Eacute, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bandhost::VirtualKeyFromQt(c.key, c.modifiers), c.virtualKey) << "Qt key 0x" << std::hex << c.key;
    }
    // Meta maps to MOD_WIN, and KeypadModifier adds no bit to the result.
    EXPECT_EQ(bandhost::ModifierBitsFromQt(Qt::ControlModifier | Qt::ShiftModifier),
              shell::MOD_CONTROL | shell::MOD_SHIFT);
    EXPECT_EQ(bandhost::ModifierBitsFromQt(Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier),
              shell::MOD_ALT | shell::MOD_WIN);
}

// Checks that ReadBandCatalog lists the toolbar values under kToolbarKey and finds each band's
// module, with a problem text when none can be used.
TEST(BandCatalog, ReadsTheToolbarValuesAndTheirModules) {
    relaystrip::test::TempDir hives;
    // Both registry hives are sent to files in the temporary directory, so the catalog starts
    // empty.
    relaystrip::test::ScopedEnv user("ORLIX_USER_HIVE", (hives / "user.db").string());
    relaystrip::test::ScopedEnv machine("ORLIX_MACHINE_HIVE", (hives / "machine.db").string());
    EXPECT_TRUE(bandhost::ReadBandCatalog().empty());

    const com::CLSID good = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    const com::CLSID relative = {0x11111112, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    const com::CLSID unregistered = {0x11111113, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    hosttest::RegisterBandClass(good, "/opt/bands/libgood.so", u"Good band");
    hosttest::RegisterBandClass(relative, "libnear.so", u"");
    // This CLSID has a toolbar value but no class registration, which causes the "no module
    // registered" problem.
    reg::SetValue(reg::Root::LocalMachine, bandhost::kToolbarKey, com::GuidToU16String(unregistered),
                  reg::Value::String(u"Lost band"));
    // A value name that is not a CLSID is skipped, so only three entries come back.
    reg::SetValue(reg::Root::LocalMachine, bandhost::kToolbarKey, u"not a class", reg::Value::String(u"x"));

    const auto entries = bandhost::ReadBandCatalog();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].clsid, good);
    EXPECT_EQ(entries[0].title, u"Good band");
    EXPECT_EQ(entries[0].module, "/opt/bands/libgood.so");
    EXPECT_TRUE(entries[0].problem.empty());
    // With an empty title and no other name, the title falls back to the CLSID string.
    EXPECT_EQ(entries[1].title, com::GuidToU16String(relative));  // no name anywhere: its CLSID
    EXPECT_TRUE(entries[1].module.empty());
    // A module path that is not absolute is not used: the module stays empty and the problem says
    // why.
    EXPECT_NE(entries[1].problem.find("not absolute"), std::string::npos);
    EXPECT_TRUE(entries[2].module.empty());
    EXPECT_NE(entries[2].problem.find("no module registered"), std::string::npos);

    // A band counts as shown until a choice is remembered; the setting is kept per CLSID, so
    // hiding the good band leaves the relative one shown.
    EXPECT_TRUE(bandhost::BandShownForUser(good));
    ASSERT_TRUE(bandhost::RememberBandShown(good, false));
    EXPECT_FALSE(bandhost::BandShownForUser(good));
    EXPECT_TRUE(bandhost::BandShownForUser(relative));
    ASSERT_TRUE(bandhost::RememberBandShown(good, true));
    EXPECT_TRUE(bandhost::BandShownForUser(good));
}
