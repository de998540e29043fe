/*
 * Tests the package side of an update. VerifyPackageSignature is checked against each served
 * variant and key, UpdatePublicKey against the machine-wide value, and FetchAndOpenPackage end to
 * end: it downloads a package and its signature, verifies them, and passes the path to an opener
 * callback. ServePackage rewrites the package and its signature for every case, so each case
 * depends only on its own Served value. The FetchPackage fixture records the paths given to the
 * opener instead of installing anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/version/update_test_support.h"

namespace {

using namespace relaystrip::test;

// The key must be of the signature's algorithm and hold its public half: the built-in key rejects
// the test signature, and private key text or an empty key give BadKey.
TEST(VerifyPackageSignature, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    TempDir dir;
    const auto package = dir / kPackageName;
    const auto signature = dir / "package.sig";
    const std::string ed25519 = VersionDataBytes("test_ed25519_public.pem");
    const std::string rsa = VersionDataBytes("test_rsa_public.pem");

    struct Case {
        const char* name;
        Served served;
        std::string key;
        SignatureCheck expected;
    };
    const std::vector<Case> cases = {
        {"Ed25519", Served::Signed, ed25519, SignatureCheck::Valid},
        {"RSA-PSS", Served::SignedWithRsaPss, rsa, SignatureCheck::Valid},
        {"tampered package", Served::Tampered, ed25519, SignatureCheck::Invalid},
        {"signature of other bytes", Served::SignedForOtherBytes, ed25519, SignatureCheck::Invalid},
        {"Ed25519 signature, RSA key", Served::Signed, rsa, SignatureCheck::Invalid},
        {"RSA signature, Ed25519 key", Served::SignedWithRsaPss, ed25519, SignatureCheck::Invalid},
        {"built-in key", Served::Signed, BuiltInUpdatePublicKey(), SignatureCheck::Invalid},
        {"no signature", Served::WithoutSignature, ed25519, SignatureCheck::NoSignature},
        {"private key text", Served::Signed, VersionDataBytes("test_ed25519_private.pem"), SignatureCheck::BadKey},
        {"no key", Served::Signed, "", SignatureCheck::BadKey},
    };
    for (const Case& c : cases) {
        ServePackage(dir.Path(), c.served);
        std::error_code ignored;
        // The signature is moved under another name to show that the verifier reads the path it is
        // given. For WithoutSignature there is nothing to move, the error is ignored, and
        // NoSignature follows.
        std::filesystem::rename(dir / (std::string(kPackageName) + ".sig"), signature, ignored);
        EXPECT_EQ(VerifyPackageSignature(package, signature, c.key), c.expected) << c.name;
        // Removed so that the next case starts without a leftover signature.
        std::filesystem::remove(signature, ignored);
    }

    // An empty or missing package, and a signature too large to be one.
    ServePackage(dir.Path(), Served::Signed);
    // No error code here, so a missing signature file would throw rather than pass quietly.
    std::filesystem::rename(dir / (std::string(kPackageName) + ".sig"), signature);
    EXPECT_EQ(VerifyPackageSignature(dir / "missing.pkg", signature, ed25519), SignatureCheck::NoPackage);
    WriteFileBytes(dir / "empty.pkg", "");
    EXPECT_EQ(VerifyPackageSignature(dir / "empty.pkg", signature, ed25519), SignatureCheck::NoPackage);
    // 1 << 20 gives 1048576 bytes of 'x', far too many for a signature, so the result is
    // NoSignature even though the package is intact.
    WriteFileBytes(signature, std::string(1 << 20, 'x'));
    EXPECT_EQ(VerifyPackageSignature(package, signature, ed25519), SignatureCheck::NoSignature);
}

TEST(UpdatePublicKey, TheMachineWideValueElseTheBuiltInKey) {
    // The built-in key must itself pass the usability check that the fallback relies on.
    EXPECT_TRUE(IsUsableUpdateKey(BuiltInUpdatePublicKey()));
    SetMachineUpdateKey("");
    EXPECT_EQ(UpdatePublicKey(), BuiltInUpdatePublicKey());

    const std::string testKey = VersionDataBytes("test_rsa_public.pem");
    SetMachineUpdateKey(testKey);
    EXPECT_EQ(UpdatePublicKey(), testKey);

    // A value that holds no public key does not leave the toolbar without one.
    for (const std::string& unusable : {std::string("not a key"), VersionDataBytes("test_rsa_private.pem")}) {
        SetMachineUpdateKey(unusable);
        EXPECT_EQ(UpdatePublicKey(), BuiltInUpdatePublicKey());
    }
    // The value is deleted so that later tests see the built-in key.
    SetMachineUpdateKey("");
}

// The package and its signature come from the dev service's files folder; what is
// handed to the opener is recorded instead of being installed.
class FetchPackage : public ::testing::Test {
protected:
    // The target folder is nested two levels under m_target, so the fetch has to create those
    // folders itself.
    PackageResult Fetch(const std::string& url) {
        PackageRequest request{url, m_target.Path() / "Corvane" / "Corvane Toolbar",
                               VersionDataBytes("test_ed25519_public.pem"), 5000};
        // The opener returns 0, which FetchAndOpenPackage counts as opened; any other value gives
        // OpenFailed.
        return FetchAndOpenPackage(request, [this](std::string_view path) {
            m_opened.emplace_back(path);
            return 0;
        });
    }

    TempDir m_files;
    TempDir m_target;
    devservice::DevServiceFixture m_service{FilesOptions(m_files.Path())};
    std::vector<std::string> m_opened;
};

TEST_F(FetchPackage, ASignedPackageIsOpenedFromTheFolderWithoutItsSignature) {
    ASSERT_TRUE(m_service.Started()) << m_service.Error();
    ServePackage(m_files.Path(), Served::Signed);
    const PackageResult result = Fetch(m_service.FilesUrl(kPackageName));
    EXPECT_EQ(result.outcome, PackageOutcome::Opened);
    const auto expected = m_target.Path() / "Corvane" / "Corvane Toolbar" / kPackageName;
    EXPECT_EQ(result.file, expected);
    EXPECT_EQ(m_opened, std::vector<std::string>{expected.string()});
    EXPECT_EQ(ReadFileBytes(expected), VersionDataBytes(kPackageName));
    // Only the package remains in the folder; the downloaded signature is not kept.
    EXPECT_EQ(FilesIn(expected.parent_path()), 1u);
    // A folder made here is private.
    EXPECT_EQ(std::filesystem::status(expected.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(FetchPackage, NothingUnverifiedIsOpenedOrKept) {
    ASSERT_TRUE(m_service.Started()) << m_service.Error();
    struct Case {
        const char* name;
        Served served;
        std::string url;
        PackageOutcome expected;
    };
    // A URL with no file name is rejected as BadAddress, while a file: URL fails as a download.
    const std::vector<Case> cases = {
        {"tampered", Served::Tampered, m_service.FilesUrl(kPackageName), PackageOutcome::SignatureInvalid},
        {"signature of other bytes", Served::SignedForOtherBytes, m_service.FilesUrl(kPackageName),
         PackageOutcome::SignatureInvalid},
        {"no signature", Served::WithoutSignature, m_service.FilesUrl(kPackageName), PackageOutcome::SignatureMissing},
        {"no package", Served::Signed, m_service.FilesUrl("Missing_2_1_0.pkg"), PackageOutcome::DownloadFailed},
        {"no file name", Served::Signed, m_service.FilesUrl(""), PackageOutcome::BadAddress},
        {"not http", Served::Signed, "file:///etc/passwd", PackageOutcome::DownloadFailed},
    };
    for (const Case& c : cases) {
        ServePackage(m_files.Path(), c.served);
        const PackageResult result = Fetch(c.url);
        EXPECT_EQ(result.outcome, c.expected) << c.name;
        // No case leaves the package or its signature in the target folder.
        EXPECT_EQ(FilesIn(m_target.Path() / "Corvane" / "Corvane Toolbar"), 0u) << c.name;
    }
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(FetchPackage, AnOpenerThatFailsIsReportedAndTheVerifiedPackageKept) {
    ASSERT_TRUE(m_service.Started()) << m_service.Error();
    ServePackage(m_files.Path(), Served::Signed);
    PackageRequest request{m_service.FilesUrl(kPackageName), m_target.Path(),
                           VersionDataBytes("test_ed25519_public.pem"), 5000};
    // ENOENT from the opener gives OpenFailed, yet result.file still names the package, which has
    // already been verified and kept.
    const PackageResult result = FetchAndOpenPackage(request, [](std::string_view) { return ENOENT; });
    EXPECT_EQ(result.outcome, PackageOutcome::OpenFailed);
    EXPECT_EQ(ReadFileBytes(result.file), VersionDataBytes(kPackageName));
}

TEST_F(FetchPackage, AFolderThatCannotBeMadeIsReported) {
    // A plain file where a folder has to go makes creating the folder fail, and the result is
    // FolderFailed.
    WriteFileBytes(m_target / "blocked", "a file where the folder should be");
    PackageRequest request{m_service.FilesUrl(kPackageName), m_target / "blocked" / "sub",
                           VersionDataBytes("test_ed25519_public.pem"), 5000};
    EXPECT_EQ(FetchAndOpenPackage(request, {}).outcome, PackageOutcome::FolderFailed);
}

}  // namespace
