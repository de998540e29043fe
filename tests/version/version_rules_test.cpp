/*
 * Tests pin down the update rules: numeric version comparison, the verdict drawn from our own
 * version against the service's current and minimum versions, when an optional offer is shown
 * again, reading the service's version answer into an UpdateOffer, deriving the package file name
 * and signature address from the download URL, and the dialog texts with their fallbacks. Each
 * test calls these functions directly, mostly through tables of cases, so a failing row is named
 * by its inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/protocol.h"
#include "service/update_offer.h"
#include "service/update_package.h"
#include "service/version_compare.h"

namespace {

// One comparison row: expected is the sign CompareVersions must return for a against b, so -1
// means a is older.
struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

// The overlong first component must still compare greater than the large one beside it; a value
// that wrapped on overflow would turn small and make that row read -1.
TEST(CompareVersions, ComponentsCompareAsNumbersFirstComponentFirst) {
    const CompareCase cases[] = {
        {"2.0.46", "2.0.46", 0},
        {"2.0.9", "2.0.47", -1},   // 9 is older than 47, though "9" > "4" as text
        {"2.0.47", "2.0.9", 1},
        {"2.1.0", "2.0.99", 1},
        {"1.99.99", "2.0.0", -1},
        {"3.0.0", "2.0.46", 1},
        {"2.0", "2.0.0", 0},        // a missing component reads as 0
        {"2.0.46.9", "2.0.46", 0},  // a fourth component is not read
        {"2.0.46beta", "2.0.46", 0},  // leading digits of each component
        {"x.y.z", "0.0.0", 0},
        {"", "0.0.0", 0},
        {"99999999999999999999999.0.0", "18446744073709551614.0.0", 1},  // saturates, never wraps
        {"2..46", "2.0.46", 0},
    };
    for (const auto& c : cases) {
        // Streaming both operands makes a failing row name itself.
        EXPECT_EQ(CompareVersions(std::string_view(c.a), std::string_view(c.b)), c.expected) << c.a << " vs " << c.b;
    }
    // The UTF-16 overload follows the same numeric rule as the narrow one.
    EXPECT_EQ(CompareVersions(std::u16string_view(u"2.0.9"), std::u16string_view(u"2.0.47")), -1);
}

// One verdict row: current and minimum are what the service answers; verdict is expected for
// kToolbarVersion.
struct VerdictCase {
    const char* current;
    const char* minimum;
    int verdict;
};

// The rows hold together only if kToolbarVersion compares equal to 2.0.46: current 2.0.46 gives
// none, 2.0.47 gives optional, a minimum of 2.0.46 is not mandatory, and a minimum of 2.1.0 is.
TEST(UpdateVerdict, OwnVersionAgainstCurrentAndMinimum) {
    const VerdictCase cases[] = {
        {"2.0.46", "2.0.0", kVerdictNone},
        {"2.0.47", "1.9.9", kVerdictOptional},
        {"2.1.0", "2.1.0", kVerdictMandatory},
        {"3.0.0", "2.0.46", kVerdictOptional},  // equal to the minimum is not older
        {"2.0.45", "2.0.0", kVerdictNone},      // a service behind us offers nothing
        {"", "", kVerdictNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateVerdict(kToolbarVersion, c.current, c.minimum), c.verdict) << c.current << " / " << c.minimum;
    }
}

// An empty last-offered record compares as 0.0.0, so any newer version is due; an equal or newer
// record suppresses the offer.
TEST(OptionalOfferDue, OnlyForAVersionNewerThanTheOneLastOffered) {
    EXPECT_TRUE(OptionalOfferDue(u"", "2.0.47"));  // never offered
    EXPECT_FALSE(OptionalOfferDue(u"2.0.47", "2.0.47"));
    EXPECT_TRUE(OptionalOfferDue(u"2.0.9", "2.0.47"));
    EXPECT_FALSE(OptionalOfferDue(u"2.1.0", "2.0.47"));
}

// Builds a successful answer; the URL goes inside <url> Base64-encoded, so DownloadUrl returning
// plain text shows Decide decodes it.
std::string VersionAnswer(const std::string& current, const std::string& minimum, const std::string& url) {
    return "<answer failed=\"false\"><version><curversion>" + current + "</curversion><minversion>" + minimum +
           "</minversion><url>" + Base64Encode(url) + "</url><timestamp>1700000000</timestamp></version></answer>";
}

TEST(UpdateOffer, DecideReadsTheVersionElementAndSetsTheVerdict) {
    UpdateOffer offer;
    // The same offer is decided twice; the second answer has no url, so the empty DownloadUrl
    // shows fields are reset rather than kept from the first answer.
    ASSERT_TRUE(offer.Decide(VersionAnswer("2.1.0", "2.1.0", "http://host.example/dl/Setup_2_1.exe")));
    EXPECT_EQ(offer.Verdict(), kVerdictMandatory);
    EXPECT_EQ(offer.CurrentVersion(), "2.1.0");
    EXPECT_EQ(offer.MinimumVersion(), "2.1.0");
    EXPECT_EQ(offer.DownloadUrl(), "http://host.example/dl/Setup_2_1.exe");
    EXPECT_EQ(offer.Timestamp(), "1700000000");
    EXPECT_EQ(PackageFileName(offer.DownloadUrl()), "Setup_2_1.exe");

    // Names ignore case, a declaration may come first, missing elements read as empty.
    ASSERT_TRUE(offer.Decide("<?xml version=\"1.0\"?><A><VERSION><CurVersion>2.0.47</CurVersion></VERSION></A>"));
    // Only current 2.0.47 is newer than our own version, and the missing minversion reads as
    // empty, which compares as 0.0.0, so the verdict is optional and not mandatory.
    EXPECT_EQ(offer.Verdict(), kVerdictOptional);
    EXPECT_EQ(offer.DownloadUrl(), "");
}

// A failed="true" answer, a truncated one, non-XML and empty text each make Decide return false
// and leave the verdict at none, even though the first names versions that would otherwise be
// mandatory.
TEST(UpdateOffer, RefusedOrUnreadableAnswersOfferNothing) {
    for (const char* answer : {"<a failed=\"true\"><version><curversion>9.0.0</curversion>"
                               "<minversion>9.0.0</minversion></version></a>",
                               "<a><version><curversion>9.0.0</curversion>", "not xml at all", ""}) {
        UpdateOffer offer;
        EXPECT_FALSE(offer.Decide(answer)) << answer;
        EXPECT_EQ(offer.Verdict(), kVerdictNone) << answer;
    }
}

// PackageFileName keeps the text after the last slash and returns empty when that text is empty, a
// dot name, or holds backslash-separated dot steps; SignatureAddress inserts .sig before any query
// or fragment, so a slash inside the query is not taken as part of the path.
TEST(UpdatePackage, FileNameAndSignatureAddress) {
    EXPECT_EQ(PackageFileName("http://host.example/dl/Setup_2_1.exe"), "Setup_2_1.exe");
    EXPECT_EQ(PackageFileName("Setup.exe"), "Setup.exe");
    for (const char* unusable : {"http://host.example/dl/", "http://host.example/dl/..", "http://h/.", "",
                                 "http://h/a\\..\\b"}) {
        EXPECT_EQ(PackageFileName(unusable), "") << unusable;
    }
    EXPECT_EQ(SignatureAddress("http://h/dl/p.deb"), "http://h/dl/p.deb.sig");
    EXPECT_EQ(SignatureAddress("http://h/dl/p.deb?token=1/2"), "http://h/dl/p.deb.sig?token=1/2");
    EXPECT_EQ(SignatureAddress("http://h/dl/p.deb#x"), "http://h/dl/p.deb.sig#x");
}

// A key set to empty text falls back to the built-in English text, while a non-empty one is used
// as given; the mandatory flag and version pass straight through, the version widened to UTF-16.
TEST(UpdateText, TheTablesTextWinsAndAnEmptyOneFallsBack) {
    TextTable texts;
    texts.Set(u"updateForm.install.button", u"Instalar");
    texts.Set(u"updateForm.cancel.button", u"");
    const UpdateDialogContent content = UpdateDialogContentFor(texts, true, "2.1.0");
    EXPECT_EQ(content.installText, u"Instalar");
    EXPECT_EQ(content.cancelText, u"Cancel");
    EXPECT_TRUE(content.mandatory);
    EXPECT_EQ(content.version, u"2.1.0");
}

}  // namespace
