#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "devservice/dev_server.h"

namespace devservice {

namespace {

// Closes the files on every return path.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The certificate is both subject and issuer here, as it signs itself; X509_add_ext keeps its own
// copy, so the built extension is freed either way.
bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

}  // namespace

bool WriteSelfSignedCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key,
                                std::string* error) {
    // Stores the reason, when there is somewhere to put it, and yields false for the caller to
    // return.
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!pkey) return fail("cannot make a key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!cert) return fail("cannot make a certificate");
    // Version numbers are zero-based: 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert.get(), 2);
    // The time masked to 31 bits keeps the serial number positive.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::time(nullptr) & 0x7FFFFFFF));
    // Valid from a day back, so small clock differences don't reject it, until a year ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600L);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24L * 3600L);
    X509_set_pubkey(cert.get(), pkey.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("corvane-devservice"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    // CA:TRUE with keyCertSign lets the certificate be its own trust anchor; the subject
    // alternative names are what clients match the host against.
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
        return fail("cannot add the certificate extensions");
    }
    // X509_sign returns the signature size, 0 on failure.
    if (X509_sign(cert.get(), pkey.get(), EVP_sha256()) == 0) return fail("cannot sign the certificate");

    std::unique_ptr<FILE, FileCloser> keyFile(std::fopen(key.c_str(), "wb"));
    if (!keyFile) return fail("cannot write the key file");
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (PEM_write_PrivateKey(keyFile.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return fail("cannot write the key file");
    }
    std::unique_ptr<FILE, FileCloser> certFile(std::fopen(certificate.c_str(), "wb"));
    if (!certFile || PEM_write_X509(certFile.get(), cert.get()) != 1) return fail("cannot write the certificate");
    return true;
}

}  // namespace devservice
