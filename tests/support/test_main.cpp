// Shared main of every test binary without widgets: a private home first (see
// PrepareTestHome), then the tests.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
    relaystrip::test::TempDir home;
    relaystrip::test::PrepareTestHome(home);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
