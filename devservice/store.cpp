/*
 * Keeps the service's accounts, address books, sent SMS and MMS, video relay requests and named
 * settings in one SQLite file. Open first makes the file owner-only, then opens it and runs the
 * schema; only then is a Store built around the handle. Each public method takes m_mutex, prepares
 * a Statement whose values are bound, and wraps writes that span several rows in a Transaction
 * that rolls back unless Commit is reached. Passwords are kept as salted PBKDF2-SHA256 hashes and
 * compared in constant time. Faults and version info are rows in settings, read and written by
 * Setting and SetSetting, which expect the caller to hold m_mutex already.
 */
#include "devservice/store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace devservice {

namespace {

// Run on every Open; IF NOT EXISTS lets it meet an existing file without touching its data.
// Columns filled through Bind hold raw bytes, so they come back unchanged whatever their encoding.
// Phones point at contacts by id with no foreign key, so contact deletes remove their phones by
// hand.
constexpr const char* kSchema = R"(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS accounts(
  login TEXT PRIMARY KEY, salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL,
  fault TEXT NOT NULL DEFAULT '', mms_answer TEXT NOT NULL DEFAULT 'accept',
  mms_reason TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS contacts(
  id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, sync INTEGER NOT NULL,
  nick BLOB, im BLOB, given BLOB, family BLOB, presence INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS phones(
  id INTEGER PRIMARY KEY AUTOINCREMENT, contact INTEGER NOT NULL, type TEXT, number BLOB);
CREATE TABLE IF NOT EXISTS sms(
  id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT, recipients BLOB, text BLOB, time INTEGER);
CREATE TABLE IF NOT EXISTS mms(
  id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT, sender BLOB, recipients BLOB,
  subject BLOB, transaction_id BLOB, time INTEGER);
CREATE TABLE IF NOT EXISTS mms_parts(
  mms INTEGER NOT NULL, position INTEGER NOT NULL, name BLOB, content_type BLOB,
  charset INTEGER, content_id BLOB, data BLOB);
CREATE TABLE IF NOT EXISTS video_requests(
  id INTEGER PRIMARY KEY AUTOINCREMENT, video_url BLOB, download_site BLOB, sms_recipient BLOB,
  sms_text BLOB, target BLOB, time INTEGER);
CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT);
)";

// A fresh random salt of this length is drawn every time AddAccount runs, including when it
// replaces an existing password.
constexpr int kSaltBytes = 16;
// Length of the stored PBKDF2 output; Authenticate refuses a row whose hash has any other length.
constexpr int kHashBytes = 32;

// A prepared statement that finalises itself; values are always bound, never spliced.
class Statement {
public:
    // On a failed prepare m_stmt stays null, and every later Bind does nothing while Step and Run
    // return false, so callers only need to check the last result in a chain.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    Statement& Bind(int index, std::string_view text) {
        // Binds as a blob; SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view may
        // end before the statement runs.
        if (m_stmt) sqlite3_bind_blob(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Used for keys and names compared with = against TEXT columns; in SQLite a blob never equals
    // a text value, so these must be bound as text on both write and lookup.
    Statement& BindText(int index, std::string_view text) {
        if (m_stmt) sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, std::int64_t value) {
        if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // Step serves SELECT loops and is true while a row is ready; Run serves writes and accepts
    // either DONE or ROW.
    bool Step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool Run() {
        if (!m_stmt) return false;
        const int rc = sqlite3_step(m_stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // Reads any column as bytes; NULL and an empty value both give an empty string, so callers
    // cannot tell them apart.
    std::string Blob(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        if (data == nullptr || size <= 0) return {};
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    // A NULL column reads as 0.
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE takes the write lock at the start. The destructor commits only after Commit, so
// every early return rolls back. Declared after the lock_guard, it ends first, so the commit or
// rollback still runs under m_mutex; statements declared after it are finalised before it ends.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) { sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
    ~Transaction() { sqlite3_exec(m_db, m_committed ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr); }
    void Commit() { m_committed = true; }

private:
    sqlite3* m_db;
    bool m_committed = false;
};

// Same password, salt and iteration count always give the same kHashBytes, which is how
// Authenticate checks a login by recomputing and comparing.
std::string Pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    std::string hash(kHashBytes, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(hash.data()));
    return hash;
}

// {"a", "b"} becomes "a\nb"; an empty list becomes an empty string.
std::string JoinLines(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += '\n';
        out += items[i];
    }
    return out;
}

// Reverses JoinLines: "a\nb" gives {"a", "b"} and an empty string gives an empty list, so an empty
// recipient list round-trips; "a\n" gives {"a", ""}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// The file holds password hashes, address books and messages, so only its owner may
// read it: missing folders are made 0700, the file 0600, and a file left readable by
// others is closed to them. SQLite gives the journal files the database's own mode.
bool PreparePrivateFile(const std::filesystem::path& file, std::string* error) {
    // Builds the parent path one piece at a time, creating each folder; EEXIST is accepted, so a
    // folder that already exists keeps whatever mode it has.
    std::filesystem::path folder;
    for (const auto& part : file.parent_path()) {
        folder /= part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = "cannot create the folder " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // A newly created file gets 0600 (the umask can only remove bits); an existing file keeps its
    // mode until the check below.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info{};
    // Only a regular file with a group or other bit set is narrowed: 0644 & 0700 gives 0600. If
    // fstat fails the mode is left alone.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        ::fchmod(fd, info.st_mode & 0700);
    }
    ::close(fd);
    return true;
}

// Columns 0 to 3 must be login, fault, mms_answer and mms_reason, which is why both Authenticate
// and Account select them first. Unknown stored names fall back to None and Accept rather than
// failing the lookup.
AccountSettings SettingsFrom(Statement& st) {
    AccountSettings settings;
    settings.login = st.Blob(0);
    settings.fault = ParseFault(st.Blob(1)).value_or(Fault::None);
    settings.mmsAnswer = ParseMmsAnswer(st.Blob(2)).value_or(MmsAnswer::Accept);
    settings.mmsReason = st.Blob(3);
    return settings;
}

}  // namespace

// These names are the stored form in accounts.fault and settings, and ParseFault maps exactly
// these back; the return after the switch covers values outside the enum.
std::string_view FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::Refuse: return "refuse";
        case Fault::Status500: return "500";
        case Fault::EmptyOk: return "empty";
        case Fault::Stall: return "stall";
        case Fault::CloseConnection: return "close";
        case Fault::Trickle: return "trickle";
    }
    return "none";
}

std::optional<Fault> ParseFault(std::string_view name) {
    // An empty string counts as None, so the column default '' and a missing setting both parse.
    if (name.empty() || name == "none") return Fault::None;
    for (Fault f : {Fault::Refuse, Fault::Status500, Fault::EmptyOk, Fault::Stall, Fault::CloseConnection,
                    Fault::Trickle}) {
        if (FaultName(f) == name) return f;
    }
    return std::nullopt;
}

std::string_view MmsAnswerName(MmsAnswer answer) {
    switch (answer) {
        case MmsAnswer::Accept: return "accept";
        case MmsAnswer::Refuse200: return "refuse-200";
        case MmsAnswer::Refuse500: return "refuse-500";
    }
    return "accept";
}

// Unlike ParseFault, an empty name is refused here; SettingsFrom then maps it to Accept.
std::optional<MmsAnswer> ParseMmsAnswer(std::string_view name) {
    for (MmsAnswer a : {MmsAnswer::Accept, MmsAnswer::Refuse200, MmsAnswer::Refuse500}) {
        if (MmsAnswerName(a) == name) return a;
    }
    return std::nullopt;
}

// On every failure the handle is closed and error, when given, is filled before returning null.
std::unique_ptr<Store> Store::Open(const std::filesystem::path& file, std::string* error) {
    if (!PreparePrivateFile(file, error)) return nullptr;
    sqlite3* db = nullptr;
    // FULLMUTEX serialises use of the connection inside SQLite; m_mutex still matters because
    // sqlite3_changes and sqlite3_last_insert_rowid are per connection and must be read before
    // another caller's statement runs.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even on failure, so its message is used and the
        // handle closed.
        if (error) *error = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return nullptr;
    }
    // A statement waits up to five seconds for a lock held by another connection before failing as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) *error = message ? message : "cannot create the tables";
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() {
    sqlite3_close(m_db);
}

// Hashing runs before the lock, so a slow PBKDF2 does not hold up other callers. An existing key
// gets a new salt, hash and iteration count but keeps its fault and MMS settings. An empty key,
// iterations below 1 or a failed random draw return false.
bool Store::AddAccount(const std::string& key, const std::string& password, int iterations) {
    if (key.empty() || iterations < 1) return false;
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return false;
    const std::string hash = Pbkdf2(password, salt, iterations);
    std::lock_guard lock(m_mutex);
    Statement st(m_db,
                 "INSERT INTO accounts(login, salt, hash, iterations) VALUES(?1, ?2, ?3, ?4) "
                 "ON CONFLICT(login) DO UPDATE SET salt=?2, hash=?3, iterations=?4");
    return st.BindText(1, key).Bind(2, salt).Bind(3, hash).Bind(4, std::int64_t{iterations}).Run();
}

// The row is copied out under the lock and the costly hash is computed after it is released; an
// unknown key returns without hashing.
std::optional<AccountSettings> Store::Authenticate(const std::string& key, const std::string& password) {
    std::string salt, hash;
    std::int64_t iterations = 0;
    std::optional<AccountSettings> settings;
    {
        std::lock_guard lock(m_mutex);
        Statement st(m_db,
                     "SELECT login, fault, mms_answer, mms_reason, salt, hash, iterations FROM accounts "
                     "WHERE login=?1");
        st.BindText(1, key);
        if (!st.Step()) return std::nullopt;
        settings = SettingsFrom(st);
        salt = st.Blob(4);
        hash = st.Blob(5);
        iterations = st.Int(6);
    }
    // The bounds keep the cast to int in range and cap the work a stored row can demand; the
    // length check guarantees the 32-byte compare below stays inside hash.
    if (iterations < 1 || iterations > 10'000'000 || hash.size() != kHashBytes) return std::nullopt;
    const std::string candidate = Pbkdf2(password, salt, static_cast<int>(iterations));
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (CRYPTO_memcmp(candidate.data(), hash.data(), kHashBytes) != 0) return std::nullopt;
    return settings;
}

std::optional<AccountSettings> Store::Account(const std::string& key) {
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT login, fault, mms_answer, mms_reason FROM accounts WHERE login=?1");
    st.BindText(1, key);
    if (!st.Step()) return std::nullopt;
    return SettingsFrom(st);
}

// Keys come back sorted by login.
std::vector<std::string> Store::AccountKeys() {
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT login FROM accounts ORDER BY login");
    std::vector<std::string> keys;
    while (st.Step()) keys.push_back(st.Blob(0));
    return keys;
}

// Returns true only when the UPDATE touched a row, so an unknown key gives false; the count is
// read under the same lock, so it belongs to this statement.
bool Store::SetFault(const std::string& key, Fault fault) {
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "UPDATE accounts SET fault=?2 WHERE login=?1");
    if (!st.BindText(1, key).BindText(2, FaultName(fault)).Run()) return false;
    return sqlite3_changes(m_db) > 0;
}

// The reason is stored as given, whatever the answer.
bool Store::SetMmsAnswer(const std::string& key, MmsAnswer answer, const std::string& reason) {
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "UPDATE accounts SET mms_answer=?2, mms_reason=?3 WHERE login=?1");
    if (!st.BindText(1, key).BindText(2, MmsAnswerName(answer)).BindText(3, reason).Run()) return false;
    return sqlite3_changes(m_db) > 0;
}

// Takes no lock; every caller holds m_mutex around it, and GlobalFault, VersionInfo and the other
// wrappers take it before calling.
std::optional<std::string> Store::Setting(const std::string& name) {
    Statement st(m_db, "SELECT value FROM settings WHERE name=?1");
    st.BindText(1, name);
    if (!st.Step()) return std::nullopt;
    return st.Blob(0);
}

// Inserts or overwrites the value; the result of Run is not reported.
void Store::SetSetting(const std::string& name, const std::string& value) {
    Statement st(m_db, "INSERT INTO settings(name, value) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET value=?2");
    st.BindText(1, name).BindText(2, value).Run();
}

// A missing setting and an unknown stored name both give None.
Fault Store::GlobalFault() {
    std::lock_guard lock(m_mutex);
    return ParseFault(Setting("fault").value_or("")).value_or(Fault::None);
}

void Store::SetGlobalFault(Fault fault) {
    std::lock_guard lock(m_mutex);
    SetSetting("fault", std::string(FaultName(fault)));
}

// Kept under its own key, separate from the global fault, so HandleVideoRelay can consult both.
Fault Store::RelayFault() {
    std::lock_guard lock(m_mutex);
    return ParseFault(Setting("relay.fault").value_or("")).value_or(Fault::None);
}

void Store::SetRelayFault(Fault fault) {
    std::lock_guard lock(m_mutex);
    SetSetting("relay.fault", std::string(FaultName(fault)));
}

// A time of 0 is replaced by the current time; returns the new row id, or -1 if the insert fails.
long Store::StoreVideoRequest(const VideoRequestRecord& request) {
    std::lock_guard lock(m_mutex);
    Statement st(m_db,
                 "INSERT INTO video_requests(video_url, download_site, sms_recipient, sms_text, target, time) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    st.Bind(1, request.videoUrl).Bind(2, request.downloadSite).Bind(3, request.smsRecipient);
    st.Bind(4, request.smsText).Bind(5, request.target);
    st.Bind(6, std::int64_t{request.time != 0 ? request.time : static_cast<std::int64_t>(std::time(nullptr))});
    if (!st.Run()) return -1;
    return static_cast<long>(sqlite3_last_insert_rowid(m_db));
}

// Ordered by id, which is insertion order.
std::vector<VideoRequestRecord> Store::VideoRequests() {
    std::lock_guard lock(m_mutex);
    std::vector<VideoRequestRecord> out;
    Statement st(m_db,
                 "SELECT id, video_url, download_site, sms_recipient, sms_text, target, time FROM video_requests "
                 "ORDER BY id");
    while (st.Step()) {
        out.push_back({static_cast<long>(st.Int(0)), st.Blob(1), st.Blob(2), st.Blob(3), st.Blob(4), st.Blob(5),
                       st.Int(6)});
    }
    return out;
}

// Contacts are read first and their phones in a second pass, each phone list ordered by id; all of
// it runs under one lock, so no write through this Store lands between the two reads.
std::vector<ContactRecord> Store::Contacts(const std::string& key) {
    std::lock_guard lock(m_mutex);
    std::vector<ContactRecord> contacts;
    Statement st(m_db,
                 "SELECT id, sync, nick, im, given, family, presence FROM contacts WHERE account=?1 ORDER BY id");
    st.BindText(1, key);
    while (st.Step()) {
        ContactRecord c;
        c.id = static_cast<long>(st.Int(0));
        c.sync = static_cast<long>(st.Int(1));
        c.nick = st.Blob(2);
        c.im = st.Blob(3);
        c.given = st.Blob(4);
        c.family = st.Blob(5);
        c.presence = static_cast<int>(st.Int(6));
        contacts.push_back(std::move(c));
    }
    for (ContactRecord& c : contacts) {
        Statement ph(m_db, "SELECT id, type, number FROM phones WHERE contact=?1 ORDER BY id");
        ph.Bind(1, std::int64_t{c.id});
        while (ph.Step()) c.phones.push_back({static_cast<long>(ph.Int(0)), ph.Blob(1), ph.Blob(2)});
    }
    return contacts;
}

// Takes neither lock nor transaction; AddContact and UpdateContact hold both, so one failing phone
// rolls back the whole change.
bool Store::InsertPhones(long contactId, const std::vector<PhoneRecord>& phones) {
    for (const PhoneRecord& phone : phones) {
        Statement st(m_db, "INSERT INTO phones(contact, type, number) VALUES(?1, ?2, ?3)");
        if (!st.Bind(1, std::int64_t{contactId}).BindText(2, phone.type).Bind(3, phone.number).Run()) return false;
    }
    return true;
}

// contact.id is ignored and a new id assigned; a failed phone insert returns -1 and the
// transaction also drops the contact row.
long Store::AddContact(const std::string& key, const ContactRecord& contact) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    Statement st(m_db,
                 "INSERT INTO contacts(account, sync, nick, im, given, family, presence) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.BindText(1, key).Bind(2, std::int64_t{contact.sync}).Bind(3, contact.nick).Bind(4, contact.im);
    st.Bind(5, contact.given).Bind(6, contact.family).Bind(7, std::int64_t{contact.presence});
    if (!st.Run()) return -1;
    const long id = static_cast<long>(sqlite3_last_insert_rowid(m_db));
    if (!InsertPhones(id, contact.phones)) return -1;
    tx.Commit();
    return id;
}

// sync is bumped by the database, so contact.sync and contact.presence are not written. Only a
// contact of this account matches; none gives false. Phones are replaced as a whole: all deleted,
// then the given list inserted.
bool Store::UpdateContact(const std::string& key, const ContactRecord& contact) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    Statement st(m_db,
                 "UPDATE contacts SET sync=sync+1, nick=?3, im=?4, given=?5, family=?6 "
                 "WHERE account=?1 AND id=?2");
    st.BindText(1, key).Bind(2, std::int64_t{contact.id}).Bind(3, contact.nick).Bind(4, contact.im);
    st.Bind(5, contact.given).Bind(6, contact.family);
    if (!st.Run() || sqlite3_changes(m_db) == 0) return false;
    Statement del(m_db, "DELETE FROM phones WHERE contact=?1");
    if (!del.Bind(1, std::int64_t{contact.id}).Run()) return false;
    if (!InsertPhones(contact.id, contact.phones)) return false;
    tx.Commit();
    return true;
}

// The account check on the contact row guards both deletes, since phone rows carry no account of
// their own.
bool Store::DeleteContact(const std::string& key, long id) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    Statement st(m_db, "DELETE FROM contacts WHERE account=?1 AND id=?2");
    if (!st.BindText(1, key).Bind(2, std::int64_t{id}).Run() || sqlite3_changes(m_db) == 0) return false;
    Statement del(m_db, "DELETE FROM phones WHERE contact=?1");
    del.Bind(1, std::int64_t{id}).Run();
    tx.Commit();
    return true;
}

// A single row, so no transaction; a time of 0 becomes now and the new id or -1 is returned.
long Store::StoreSms(const SmsRecord& sms) {
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "INSERT INTO sms(account, recipients, text, time) VALUES(?1, ?2, ?3, ?4)");
    st.BindText(1, sms.account).Bind(2, sms.recipients).Bind(3, sms.text);
    st.Bind(4, std::int64_t{sms.time != 0 ? sms.time : static_cast<std::int64_t>(std::time(nullptr))});
    if (!st.Run()) return -1;
    return static_cast<long>(sqlite3_last_insert_rowid(m_db));
}

// Recipients are joined into one column; parts get positions 0, 1, 2 in vector order. Any failing
// part rolls back the message and the parts already written.
long Store::StoreMms(const MmsRecord& mms) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    Statement st(m_db,
                 "INSERT INTO mms(account, sender, recipients, subject, transaction_id, time) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    st.BindText(1, mms.account).Bind(2, mms.from).Bind(3, JoinLines(mms.to)).Bind(4, mms.subject);
    st.Bind(5, mms.transactionId);
    st.Bind(6, std::int64_t{mms.time != 0 ? mms.time : static_cast<std::int64_t>(std::time(nullptr))});
    if (!st.Run()) return -1;
    const long id = static_cast<long>(sqlite3_last_insert_rowid(m_db));
    std::int64_t position = 0;
    for (const MmsPartRecord& part : mms.parts) {
        Statement p(m_db,
                    "INSERT INTO mms_parts(mms, position, name, content_type, charset, content_id, data) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        p.Bind(1, std::int64_t{id}).Bind(2, position++).Bind(3, part.name).Bind(4, part.contentType);
        p.Bind(5, std::int64_t{part.charset}).Bind(6, part.contentId).Bind(7, part.data);
        if (!p.Run()) return -1;
    }
    tx.Commit();
    return id;
}

// Covers all accounts, oldest id first.
std::vector<SmsRecord> Store::SmsOutbox() {
    std::lock_guard lock(m_mutex);
    std::vector<SmsRecord> out;
    Statement st(m_db, "SELECT id, account, recipients, text, time FROM sms ORDER BY id");
    while (st.Step()) {
        out.push_back({static_cast<long>(st.Int(0)), st.Blob(1), st.Blob(2), st.Blob(3), st.Int(4)});
    }
    return out;
}

// Parts are read in a second pass ordered by position, which restores the order StoreMms saved
// them in.
std::vector<MmsRecord> Store::MmsOutbox() {
    std::lock_guard lock(m_mutex);
    std::vector<MmsRecord> out;
    Statement st(m_db,
                 "SELECT id, account, sender, recipients, subject, transaction_id, time FROM mms ORDER BY id");
    while (st.Step()) {
        MmsRecord m;
        m.id = static_cast<long>(st.Int(0));
        m.account = st.Blob(1);
        m.from = st.Blob(2);
        m.to = SplitLines(st.Blob(3));
        m.subject = st.Blob(4);
        m.transactionId = st.Blob(5);
        m.time = st.Int(6);
        out.push_back(std::move(m));
    }
    for (MmsRecord& m : out) {
        Statement p(m_db,
                    "SELECT name, content_type, charset, content_id, data FROM mms_parts WHERE mms=?1 "
                    "ORDER BY position");
        p.Bind(1, std::int64_t{m.id});
        while (p.Step()) {
            m.parts.push_back({p.Blob(0), p.Blob(1), static_cast<int>(p.Int(2)), p.Blob(3), p.Blob(4)});
        }
    }
    return out;
}

// A missing setting leaves that field at its default in the record.
VersionInfoRecord Store::VersionInfo() {
    std::lock_guard lock(m_mutex);
    VersionInfoRecord info;
    if (auto v = Setting("version.current")) info.current = *v;
    if (auto v = Setting("version.minimum")) info.minimum = *v;
    if (auto v = Setting("version.url")) info.url = *v;
    if (auto v = Setting("version.timestamp")) info.timestamp = *v;
    return info;
}

// The four writes share one transaction, so they reach the file as a single commit and a failure
// part-way drops them all.
void Store::SetVersionInfo(const VersionInfoRecord& info) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    SetSetting("version.current", info.current);
    SetSetting("version.minimum", info.minimum);
    SetSetting("version.url", info.url);
    SetSetting("version.timestamp", info.timestamp);
    tx.Commit();
}

}  // namespace devservice
