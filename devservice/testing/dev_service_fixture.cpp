/*
 * Runs a dev service for tests. The constructor makes a private temporary folder, opens the
 * store's database in it, writes a self-signed certificate pair there when TLS is asked for, then
 * creates and starts the server on that store. A failure at any step leaves its reason in m_error
 * and no server, so Started() is false, though the store may already exist. Every accessor checks
 * for a missing store or server and answers an empty value, 0, -1 or false instead. Each login is
 * turned into an account key with the fixture's country code before the store sees it.
 */
#include "devservice/testing/dev_service_fixture.h"

#include <cstdlib>

#include "devservice/dev_server.h"
#include "devservice/service_logic.h"
#include "devservice/store.h"
#include "platform/codepage/codepage.h"

namespace devservice {

namespace {

// Tests add many accounts; a low iteration count keeps them quick while the hashing
// path stays the one the service always uses.
constexpr int kFixtureIterations = 1000;

// mkdtemp replaces the trailing XXXXXX of the buffer in place and creates the folder readable only
// by its owner; an empty path signals failure.
std::filesystem::path MakePrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "devservice-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

DevServiceFixture::DevServiceFixture(FixtureOptions options) : m_options(std::move(options)) {
    m_folder = MakePrivateFolder();
    if (m_folder.empty()) {
        m_error = "cannot make a temporary folder";
        return;
    }
    // Store::Open writes its own reason into m_error when it fails.
    m_store = Store::Open(m_folder / "devservice.db", &m_error);
    if (!m_store) return;
    ServerOptions server;
    server.countryCode = m_options.countryCode;
    server.filesFolder = m_options.filesFolder;
    server.tricklePause = m_options.tricklePause;
    if (m_options.tls) {
        server.tlsCertificate = m_folder / "service-cert.pem";
        server.tlsKey = m_folder / "service-key.pem";
        // The certificate and key live in the private folder and are removed with it.
        if (!WriteSelfSignedCertificate(server.tlsCertificate, server.tlsKey, &m_error)) return;
    }
    m_server = DevServer::Create(*m_store, server, &m_error);
    if (m_server) m_server->Start();
}

// The server was created from a reference to the store, so it is stopped and destroyed before the
// store; the error_code overload keeps a failed removal from throwing out of the destructor.
DevServiceFixture::~DevServiceFixture() {
    Stop();
    m_server.reset();
    m_store.reset();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
}

bool DevServiceFixture::Started() const {
    return m_server != nullptr;
}

const std::string& DevServiceFixture::Error() const {
    return m_error;
}

int DevServiceFixture::Port() const {
    return m_server ? m_server->Port() : 0;
}

std::string DevServiceFixture::ServiceBase() const {
    return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + "/";
}

std::string DevServiceFixture::BaseUrl() const {
    return ServiceBase() + "mcg/mcg";
}

std::u16string DevServiceFixture::BaseUrl16() const {
    return platform::codepage::Utf8ToUtf16(BaseUrl());
}

std::string DevServiceFixture::RelayUrl() const {
    return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port());
}

std::u16string DevServiceFixture::RelayUrl16() const {
    return platform::codepage::Utf8ToUtf16(RelayUrl());
}

std::string DevServiceFixture::FilesUrl(std::string_view name) const {
    return ServiceBase() + "files/" + std::string(name);
}

// The certificate is self-signed, so the server's own certificate file is the one a client must
// trust.
std::filesystem::path DevServiceFixture::CaCertificateFile() const {
    return m_options.tls ? m_folder / "service-cert.pem" : std::filesystem::path();
}

std::filesystem::path DevServiceFixture::DatabaseFile() const {
    return m_folder / "devservice.db";
}

std::string DevServiceFixture::AccountKey(std::string_view login) const {
    return LoginKey(login, m_options.countryCode);
}

// The fixture's low iteration count replaces the store's default of 50000.
bool DevServiceFixture::AddAccount(std::string_view login, std::string_view password) {
    return m_store && m_store->AddAccount(AccountKey(login), std::string(password), kFixtureIterations);
}

std::vector<long> DevServiceFixture::ImportContacts(std::string_view login, const std::vector<ContactRecord>& contacts) {
    std::vector<long> ids;
    // One id per contact, in input order, and -1 for each when the store never opened.
    for (const ContactRecord& c : contacts) ids.push_back(m_store ? m_store->AddContact(AccountKey(login), c) : -1);
    return ids;
}

std::vector<ContactRecord> DevServiceFixture::Contacts(std::string_view login) const {
    return m_store ? m_store->Contacts(AccountKey(login)) : std::vector<ContactRecord>{};
}

bool DevServiceFixture::SetFault(std::string_view login, Fault fault) {
    return m_store && m_store->SetFault(AccountKey(login), fault);
}

void DevServiceFixture::SetGlobalFault(Fault fault) {
    if (m_store) m_store->SetGlobalFault(fault);
}

bool DevServiceFixture::SetMmsAnswer(std::string_view login, MmsAnswer answer, std::string_view reason) {
    return m_store && m_store->SetMmsAnswer(AccountKey(login), answer, std::string(reason));
}

void DevServiceFixture::SetVersionInfo(const VersionInfoRecord& info) {
    if (m_store) m_store->SetVersionInfo(info);
}

DevServiceFixture::OutboxContents DevServiceFixture::Outbox() const {
    if (!m_store) return {};
    return {m_store->SmsOutbox(), m_store->MmsOutbox()};
}

std::vector<VideoRequestRecord> DevServiceFixture::VideoRequests() const {
    return m_store ? m_store->VideoRequests() : std::vector<VideoRequestRecord>{};
}

void DevServiceFixture::SetRelayFault(Fault fault) {
    if (m_store) m_store->SetRelayFault(fault);
}

std::string DevServiceFixture::LastRequest() const {
    return m_server ? m_server->LastRequest() : std::string();
}

std::size_t DevServiceFixture::RequestCount() const {
    return m_server ? m_server->RequestCount() : 0;
}

void DevServiceFixture::ReleaseStalls() {
    if (m_server) m_server->ReleaseStalls();
}

void DevServiceFixture::Stop() {
    if (m_server) m_server->Stop();
}

}  // namespace devservice
