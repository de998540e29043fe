/*
 * Fetches, verifies and opens an update package. FetchAndOpenPackage takes the file name from the
 * address and creates the owner-only folder. It then downloads the package and its detached
 * signature, whose address has ".sig" inserted before any query, and checks the signature with the
 * key from UpdatePublicKey before handing the file to the opener. Verification maps both files
 * read-only and runs OpenSSL's one-shot EVP_DigestVerify, either Ed25519 or RSA-PSS over SHA-256.
 * The signature file is deleted after every check, and the package is deleted when its signature
 * is missing or fails.
 */
#include "service/update_package.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <system_error>

#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "platform/trace/trace.h"
#include "service/w3client.h"

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Signatures are 64 bytes (Ed25519) or the RSA modulus (at most 2 KiB for 16384 bits);
// anything larger is not a signature, and is not read into memory.
constexpr std::uint64_t kMaxSignatureBytes = 16 * 1024;
// RSA keys shorter than this are refused by ReadPublicKey even when they parse.
constexpr int kMinRsaBits = 2048;
// Keys are a few hundred bytes of PEM; the registry value is bounded before parsing.
constexpr std::size_t kMaxKeyPemBytes = 16 * 1024;

void Trace(std::string_view what) { platform::trace::Line(std::string("Update: ") + std::string(what)); }

// Returns the parsed key only when it is Ed25519 or RSA of at least kMinRsaBits. Empty, oversized,
// unparsable or other-type keys give a null pointer. The size bound also keeps the cast to int for
// BIO_new_mem_buf in range.
KeyPtr ReadPublicKey(std::string_view pem) {
    KeyPtr none(nullptr, &EVP_PKEY_free);
    if (pem.empty() || pem.size() > kMaxKeyPemBytes) {
        return none;
    }
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) {
        return none;
    }
    KeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key) {
        return none;
    }
    const int id = EVP_PKEY_get_base_id(key.get());
    if (id == EVP_PKEY_ED25519) {
        return key;
    }
    if (id == EVP_PKEY_RSA && EVP_PKEY_get_bits(key.get()) >= kMinRsaBits) {
        return key;
    }
    return none;
}

// A file's bytes mapped read-only for the length of one check, so a large package is
// never copied into memory.
class MappedFile {
public:
    // Opens with O_NOFOLLOW, so a symbolic link as the final component is refused, and with
    // close-on-exec, so the descriptor is not inherited by child processes. A failed fstat, a
    // non-regular or empty file, or a failed mmap leaves Ok() false.
    explicit MappedFile(const std::filesystem::path& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) {
            return;
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
            return;
        }
        // The size is set before mmap because it is the mapping length, and reset to zero on
        // failure so that Size() agrees with Ok().
        m_size = static_cast<std::size_t>(info.st_size);
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (data == MAP_FAILED) {
            m_size = 0;
            return;
        }
        m_data = static_cast<const unsigned char*>(data);
    }
    // Unmaps only a successful mapping, but closes the descriptor whenever open succeeded,
    // including when fstat or mmap failed.
    ~MappedFile() {
        if (m_data != nullptr) {
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Ok() const { return m_data != nullptr; }
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    int m_fd = -1;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// Verifies in one call over the whole mapped package, which Ed25519 needs because OpenSSL offers
// no incremental Ed25519 verification. keyContext is owned by the digest context and freed with
// it.
bool VerifyBytes(EVP_PKEY* key, const MappedFile& package, const MappedFile& signature) {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context) {
        return false;
    }
    EVP_PKEY_CTX* keyContext = nullptr;
    const bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
    // Ed25519 signs the message itself (no digest); RSA-PSS signs its SHA-256.
    if (EVP_DigestVerifyInit(context.get(), &keyContext, rsa ? EVP_sha256() : nullptr, nullptr, key) != 1) {
        return false;
    }
    // Padding, MGF1 digest and salt rule must match the signer's. With RSA_PSS_SALTLEN_AUTO the
    // salt length is taken from the signature itself.
    if (rsa && (EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) != 1 ||
                EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) != 1 ||
                EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_AUTO) != 1)) {
        return false;
    }
    // Only 1 counts as a match; 0 and negative error results both give false.
    return EVP_DigestVerify(context.get(), signature.Data(), signature.Size(), package.Data(), package.Size()) == 1;
}

// Errors are ignored: a leftover file does not change the outcome.
void RemoveQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

// The key UpdatePublicKey falls back to when the machine-wide value is absent, not a string, or
// not usable.
std::string BuiltInUpdatePublicKey() {
    // The operator's package-signing key (Ed25519). Deployments that sign with another
    // key set it in the machine-wide value instead of rebuilding.
    return "-----BEGIN PUBLIC KEY-----\n"
           "MCowBQYDK2VwAyEAU6k8vdHRX+G3NB6MbQ79R2jYAIjt2rlB1Syulv7LRWE=\n"
           "-----END PUBLIC KEY-----\n";
}

// True exactly when ReadPublicKey accepts the PEM.
bool IsUsableUpdateKey(std::string_view publicKeyPem) { return static_cast<bool>(ReadPublicKey(publicKeyPem)); }

// Prefers the LocalMachine value at kUpdateKeyPath and kUpdateKeyValueName when it is a string
// holding a usable key. An unusable string is traced, while a missing or non-string value falls
// back silently to the built-in key.
std::string UpdatePublicKey() {
    namespace registry = platform::registry;
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kUpdateKeyPath, kUpdateKeyValueName, value) ==
        registry::kSuccess) {
        if (std::optional<std::u16string> text = value.AsString()) {
            std::string pem = platform::codepage::Utf16ToUtf8(*text);
            if (IsUsableUpdateKey(pem)) {
                return pem;
            }
            Trace("the machine-wide update key is not a usable public key; using the built-in key");
        }
    }
    return BuiltInUpdatePublicKey();
}

SignatureCheck VerifyPackageSignature(const std::filesystem::path& package, const std::filesystem::path& signature,
                                      std::string_view publicKeyPem) {
    // The key is checked first, so BadKey is reported even when the files are also missing.
    KeyPtr key = ReadPublicKey(publicKeyPem);
    if (!key) {
        return SignatureCheck::BadKey;
    }
    std::error_code error;
    const auto signatureSize = std::filesystem::file_size(signature, error);
    // The size is checked before the signature is mapped, so an oversized file is never mapped. A
    // missing file gives NoSignature here, and an empty one gives it below through Ok().
    if (error || signatureSize > kMaxSignatureBytes) {
        return SignatureCheck::NoSignature;
    }
    MappedFile signatureBytes(signature);
    if (!signatureBytes.Ok()) {
        return SignatureCheck::NoSignature;
    }
    // A package that cannot be mapped, including an empty one, gives NoPackage.
    MappedFile packageBytes(package);
    if (!packageBytes.Ok()) {
        return SignatureCheck::NoPackage;
    }
    return VerifyBytes(key.get(), packageBytes, signatureBytes) ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

// Takes the text after the last "/": "dl/tb.pkg" gives "tb.pkg", while "dl/" or "dl/.." gives an
// empty name, which the caller reports as BadAddress. A query stays in the name: "dl/tb.pkg?v=2"
// gives "tb.pkg?v=2".
std::string PackageFileName(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos) {
        return {};
    }
    return std::string(name);
}

// Example: "dl/tb.pkg?v=2" becomes "dl/tb.pkg.sig?v=2", and "dl/tb.pkg" becomes "dl/tb.pkg.sig".
std::string SignatureAddress(std::string_view url) {
    // The scheme and host cannot hold "?" or "#", so the first of them ends the path.
    std::size_t end = url.find_first_of("?#");
    if (end == std::string_view::npos) {
        end = url.size();
    }
    std::string address(url.substr(0, end));
    address += ".sig";
    address += url.substr(end);
    return address;
}

std::filesystem::path UpdateFolder(TextTable& texts) {
    // The folder name is the table's Toolbar.appdata.dir text under the application-data folder.
    return platform::paths::JoinWindowsStyle(platform::paths::AppDataFolder(), texts.Get(u"Toolbar.appdata.dir"));
}

PackageResult FetchAndOpenPackage(const PackageRequest& request, const PackageOpener& open) {
    PackageResult result;
    const std::string name = PackageFileName(request.url);
    if (name.empty()) {
        result.outcome = PackageOutcome::BadAddress;
        return result;
    }
    std::error_code error;
    // Missing folders are created with owner-only permissions.
    if (!platform::paths::CreateFolders(request.folder, std::filesystem::perms::owner_all, error)) {
        Trace("cannot make the package folder: " + error.message());
        result.outcome = PackageOutcome::FolderFailed;
        return result;
    }
    // result.file is set before the download so the OpenFailed box can name the package.
    result.file = request.folder / name;
    const long timeout = request.timeoutMs;
    if (!DownloadToFile(request.url, result.file, timeout)) {
        result.outcome = PackageOutcome::DownloadFailed;
        return result;
    }
    std::filesystem::path signature = result.file;
    signature += ".sig";
    // The signature is saved next to the package as its name plus ".sig". The download gets
    // kMaxSignatureBytes, the same bound VerifyPackageSignature applies.
    if (!DownloadToFile(SignatureAddress(request.url), signature, timeout, kMaxSignatureBytes)) {
        // Without its signature the package cannot be trusted, so it is not kept.
        RemoveQuietly(result.file);
        result.outcome = PackageOutcome::SignatureMissing;
        return result;
    }
    const SignatureCheck check = VerifyPackageSignature(result.file, signature, request.publicKeyPem);
    // The signature file is removed whatever the check found.
    RemoveQuietly(signature);
    // BadKey, NoSignature, NoPackage and Invalid all end as SignatureInvalid; only the trace tells
    // a bad key apart.
    if (check != SignatureCheck::Valid) {
        Trace(check == SignatureCheck::BadKey ? "the update key is unusable" : "the package's signature does not match");
        RemoveQuietly(result.file);
        result.outcome = PackageOutcome::SignatureInvalid;
        return result;
    }
    // An empty opener counts as EINVAL, and any nonzero return is read as an errno value for the
    // trace. On failure the verified package is kept so the box can point to it.
    const int started = open ? open(result.file.string()) : EINVAL;
    if (started != 0) {
        Trace("the package installer could not be started: " + std::generic_category().message(started));
        result.outcome = PackageOutcome::OpenFailed;
        return result;
    }
    result.outcome = PackageOutcome::Opened;
    return result;
}
