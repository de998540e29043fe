#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devservice/records.h"

// A dev service running in-process on 127.0.0.1 (a free port) with a database in a
// private temporary folder, for end-to-end tests. Link `corvane_devservice_testing`.
//
//   devservice::DevServiceFixture service;
//   ASSERT_TRUE(service.Started()) << service.Error();
//   service.AddAccount("912345678@sms.corvane.example", "secret");
//   TextTable::Instance().Set(u"Toolbar.server", service.BaseUrl16());
//
// Logins are given as the user would type them ("912345678@domain"); the service
// accepts every form the toolbar normalises them to ("+351912345678@domain", ...).
namespace devservice {

class Store;
class DevServer;

struct FixtureOptions {
    bool tls = false;                      // HTTPS with a throwaway certificate (CaCertificateFile)
    std::filesystem::path filesFolder;     // served under FilesUrl() when set
    std::string countryCode = "+351";
    std::chrono::milliseconds tricklePause{150};  // pause between pieces of a Fault::Trickle answer
};

class DevServiceFixture {
public:
    explicit DevServiceFixture(FixtureOptions options = {});  // starts at once
    ~DevServiceFixture();                                     // stops and removes its folder
    DevServiceFixture(const DevServiceFixture&) = delete;
    DevServiceFixture& operator=(const DevServiceFixture&) = delete;

    bool Started() const;
    const std::string& Error() const;

    int Port() const;
    // The Server value the toolbar is configured with ("http://127.0.0.1:PORT/mcg/mcg";
    // https with FixtureOptions::tls), in UTF-8 and UTF-16.
    std::string BaseUrl() const;
    std::u16string BaseUrl16() const;
    // The service base as the toolbar cuts it from BaseUrl ("http://127.0.0.1:PORT/").
    std::string ServiceBase() const;
    // The video relay's server address as the toolbar's "Toolbar.video.relay" holds it
    // ("http://127.0.0.1:PORT"; https with FixtureOptions::tls).
    std::string RelayUrl() const;
    std::u16string RelayUrl16() const;
    // Address of a file in FixtureOptions::filesFolder.
    std::string FilesUrl(std::string_view name) const;
    // The certificate a client must trust (TLS only; empty otherwise).
    std::filesystem::path CaCertificateFile() const;
    std::filesystem::path DatabaseFile() const;

    // Adds (or resets the password of) an account.
    bool AddAccount(std::string_view login, std::string_view password);
    // Adds contacts to an account's address book; returns their new ids (-1 on failure).
    std::vector<long> ImportContacts(std::string_view login, const std::vector<ContactRecord>& contacts);
    std::vector<ContactRecord> Contacts(std::string_view login) const;

    // Faults for one account, or for every request.
    bool SetFault(std::string_view login, Fault fault);
    void SetGlobalFault(Fault fault);
    // How this account's MMS posts are answered; reason is the X-Failed value.
    bool SetMmsAnswer(std::string_view login, MmsAnswer answer, std::string_view reason = "1");
    void SetVersionInfo(const VersionInfoRecord& info);

    struct OutboxContents {
        std::vector<SmsRecord> sms;
        std::vector<MmsRecord> mms;
    };
    OutboxContents Outbox() const;
    // The video relay requests the service took, oldest first.
    std::vector<VideoRequestRecord> VideoRequests() const;
    // A fault of the relay alone (Fault::None lets the global fault act on it too).
    void SetRelayFault(Fault fault);

    // The last request as its bytes arrived (request line, headers, body).
    std::string LastRequest() const;
    std::size_t RequestCount() const;

    // Lets stalled answers go (they end without an answer); Stop does it too.
    void ReleaseStalls();
    void Stop();

    // The key the service files an account under (what SmsRecord::account holds).
    std::string AccountKey(std::string_view login) const;

private:
    FixtureOptions m_options;
    std::filesystem::path m_folder;
    std::string m_error;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<DevServer> m_server;
};

}  // namespace devservice
