#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class TextTable;

// The update package named by the service: downloaded together with its detached
// signature, checked against the operator's public key, and only then handed to the
// desktop's package installer. A package whose signature is missing or wrong is
// deleted and never opened.
//
// The signature sits beside the package: the package's address with ".sig" added to
// its path. It holds the raw signature bytes over the whole package: Ed25519, or
// RSA-PSS with SHA-256 (MGF1 SHA-256, any salt length) for an RSA key of 2048 bits or
// more; the key's type says which.

// The machine-wide value that holds the operator's public key as PEM text, so that a
// deployment can replace the built-in one.
inline constexpr std::u16string_view kUpdateKeyPath = u"SOFTWARE\\Orlix-Software\\Relaystrip";
inline constexpr std::u16string_view kUpdateKeyValueName = u"UpdatePublicKey";

// The key used when the machine-wide value is missing or holds no usable key.
std::string BuiltInUpdatePublicKey();
// HKLM kUpdateKeyPath\kUpdateKeyValueName when it holds a usable public key, else the
// built-in key.
std::string UpdatePublicKey();
// True for PEM text of an Ed25519 public key or an RSA public key of 2048 bits or more.
bool IsUsableUpdateKey(std::string_view publicKeyPem);

enum class SignatureCheck {
    Valid,
    Invalid,     // the signature does not match the package and the key
    NoPackage,   // the package cannot be read, or is empty
    NoSignature, // the signature file cannot be read, is empty or absurdly large
    BadKey,      // the key is not a usable public key
};
SignatureCheck VerifyPackageSignature(const std::filesystem::path& package, const std::filesystem::path& signature,
                                      std::string_view publicKeyPem);

// The file name of a package address: the part after its last "/" (as the toolbar has
// always named the downloaded installer). Empty when that part cannot be a file name of
// its own: empty, "." or "..".
std::string PackageFileName(std::string_view url);
// The signature's address: ".sig" added to the path, before any query or fragment.
std::string SignatureAddress(std::string_view url);
// Where packages go: the application-data folder and Toolbar.appdata.dir.
std::filesystem::path UpdateFolder(TextTable& texts);

enum class PackageOutcome {
    Opened,            // verified and handed to the desktop's opener
    BadAddress,        // no usable file name in the address
    FolderFailed,      // the folder could not be made
    DownloadFailed,    // the package could not be downloaded
    SignatureMissing,  // the signature could not be downloaded
    SignatureInvalid,  // the check failed: the package was deleted
    OpenFailed,        // verified, but the opener could not be started
};

struct PackageRequest {
    std::string url;
    std::filesystem::path folder;
    std::string publicKeyPem;
    long timeoutMs = 5000;  // W3Client::ConfiguredTimeout of the account's table
};

struct PackageResult {
    PackageOutcome outcome = PackageOutcome::DownloadFailed;
    std::filesystem::path file;  // the package's place in the folder
};

// Opens a verified package; answers 0 when the opener was started (an errno value
// otherwise). The toolbar's is platform::process::OpenWithDesktop.
using PackageOpener = std::function<int(std::string_view path)>;

// Downloads, verifies and opens. Blocks for the downloads: on a worker only.
PackageResult FetchAndOpenPackage(const PackageRequest& request, const PackageOpener& open);
