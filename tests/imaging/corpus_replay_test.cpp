/*
 * Runs the picture fuzz corpus folder through PictureFuzzEntry via ReplayCorpus and expects a
 * count of at least ten.
 */
#include "tests/support/corpus_replay.h"

#include <gtest/gtest.h>

#include "fuzz/picture/picture_fuzz_entry.h"
#include "tests/support/temp_dir.h"

TEST(PictureFuzzCorpus, EveryFileReplaysWithoutFault) {
    const auto folder = relaystrip::test::SourceDir() / "tests" / "data" / "corpus" / "picture";
    EXPECT_GE(relaystrip::test::ReplayCorpus(folder, PictureFuzzEntry), 10u);
}
