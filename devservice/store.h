#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devservice/records.h"

struct sqlite3;

// The dev service's SQLite file. Every statement binds its values; every call is one
// transaction and may come from any server thread.
namespace devservice {

class Store {
public:
    static constexpr int kDefaultIterations = 50000;

    // Opens or creates the file and its tables; nullptr (and a reason) on failure.
    static std::unique_ptr<Store> Open(const std::filesystem::path& file, std::string* error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Accounts are keyed by their canonical login (see LoginKey). Passwords are kept as
    // salted PBKDF2-HMAC-SHA256 hashes only.
    bool AddAccount(const std::string& key, const std::string& password,
                    int iterations = kDefaultIterations);
    std::optional<AccountSettings> Authenticate(const std::string& key, const std::string& password);
    std::optional<AccountSettings> Account(const std::string& key);
    std::vector<std::string> AccountKeys();
    bool SetFault(const std::string& key, Fault fault);
    bool SetMmsAnswer(const std::string& key, MmsAnswer answer, const std::string& reason);

    Fault GlobalFault();
    void SetGlobalFault(Fault fault);

    std::vector<ContactRecord> Contacts(const std::string& key);
    long AddContact(const std::string& key, const ContactRecord& contact);  // new id, -1 on failure
    bool UpdateContact(const std::string& key, const ContactRecord& contact);
    bool DeleteContact(const std::string& key, long id);

    long StoreSms(const SmsRecord& sms);
    long StoreMms(const MmsRecord& mms);
    std::vector<SmsRecord> SmsOutbox();
    std::vector<MmsRecord> MmsOutbox();

    // The video relay's requests, and the fault of the relay alone (None: the global one).
    long StoreVideoRequest(const VideoRequestRecord& request);
    std::vector<VideoRequestRecord> VideoRequests();
    Fault RelayFault();
    void SetRelayFault(Fault fault);

    VersionInfoRecord VersionInfo();
    void SetVersionInfo(const VersionInfoRecord& info);

private:
    explicit Store(sqlite3* db) : m_db(db) {}
    bool InsertPhones(long contactId, const std::vector<PhoneRecord>& phones);
    std::optional<std::string> Setting(const std::string& name);
    void SetSetting(const std::string& name, const std::string& value);

    std::mutex m_mutex;
    sqlite3* m_db;
};

}  // namespace devservice
