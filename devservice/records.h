#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the dev service keeps: accounts, their address books, the messages they sent
// and the version answer. Text fields are UTF-8 bytes as the toolbar sent them.
namespace devservice {

// Faults an account (or the whole service) can be told to show, for tests and demos.
enum class Fault {
    None,
    Refuse,           // failed="true" (an SMS refusal names the recipients)
    Status500,        // HTTP 500 with a short body
    EmptyOk,          // HTTP 200 with an empty body
    Stall,            // no answer until released or the service stops
    CloseConnection,  // the connection is closed without an answer
    Trickle,          // the answer is sent in small pieces with pauses between them
};
std::string_view FaultName(Fault fault);
std::optional<Fault> ParseFault(std::string_view name);

// How the MMS post of an account is answered.
enum class MmsAnswer {
    Accept,     // 200, no X-Failed
    Refuse200,  // 200 with an X-Failed header
    Refuse500,  // 500 with an X-Failed header
};
std::string_view MmsAnswerName(MmsAnswer answer);
std::optional<MmsAnswer> ParseMmsAnswer(std::string_view name);

struct PhoneRecord {
    long id = -1;
    std::string type;
    std::string number;
};

struct ContactRecord {
    long id = -1;
    long sync = 1;
    std::string nick;
    std::string im;
    std::string given;
    std::string family;
    int presence = 0;
    std::vector<PhoneRecord> phones;
};

struct SmsRecord {
    long id = 0;
    std::string account;
    std::string recipients;
    std::string text;
    std::int64_t time = 0;
};

struct MmsPartRecord {
    std::string name;
    std::string contentType;
    int charset = 0;  // the WSP charset value without its high bit (106 for UTF-8), 0 none
    std::string contentId;
    std::string data;
};

struct MmsRecord {
    long id = 0;
    std::string account;
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    std::string transactionId;
    std::int64_t time = 0;
    std::vector<MmsPartRecord> parts;
};

struct VersionInfoRecord {
    std::string current = "2.0.46";
    std::string minimum = "2.0.0";
    std::string url;
    std::string timestamp;
};

// A request the video relay took: the values of its query as they decode (UTF-8 when
// the toolbar encoded them), and the request target as it arrived.
struct VideoRequestRecord {
    long id = 0;
    std::string videoUrl;
    std::string downloadSite;
    std::string smsRecipient;
    std::string smsText;
    std::string target;
    std::int64_t time = 0;
};

struct AccountSettings {
    std::string login;
    Fault fault = Fault::None;
    MmsAnswer mmsAnswer = MmsAnswer::Accept;
    std::string mmsReason;
};

}  // namespace devservice
