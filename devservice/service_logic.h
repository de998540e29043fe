#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devservice/records.h"
#include "devservice/store.h"

// The service side of the toolbar's protocol, independent of HTTP: one request in,
// one answer out. Faults that need the connection (stall, close, trickle) are handed
// back for the transport to act out.
namespace devservice {

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/xml";
    std::vector<std::pair<std::string, std::string>> headers;
    Fault transportFault = Fault::None;
};

// The account key of a login as the toolbar sends it. The toolbar normalises the user
// part differently per request kind ("+351912", "00351912" and "351912" all reach the
// service in one form or another), so the key strips one country prefix (C, 00+P or P)
// and then a second one in the 00+P or P form, and lower-cases the domain.
std::string LoginKey(std::string_view login, std::string_view countryCode);

class ServiceLogic {
public:
    ServiceLogic(Store& store, std::string countryCode)
        : m_store(store), m_countryCode(std::move(countryCode)) {}

    // A document POSTed to "mcg/mcg" (form argument or raw body).
    Answer HandleDocument(std::string_view body);
    // An m-send-req POSTed to "mcg/mcg?action=sendmms" with its "login" and "password"
    // header values (8-bit code page).
    Answer HandleMms(std::string_view login, std::string_view password, std::string_view body);

    // A video relay request POSTed to "VideoGet/VideoServlet": target is the request
    // target with its query. The four values are percent-decoded ("+" stays a plus);
    // video_url and sms_recipient (digits, "+" and ";") are required, download_site is
    // empty, "0", "1" or "2", and a parameter of another name or given twice is refused
    // with 400. The relay's own fault wins over the global one.
    Answer HandleVideoRelay(std::string_view target);

    const std::string& CountryCode() const { return m_countryCode; }

private:
    Store& m_store;
    std::string m_countryCode;
};

// Bytes that are not valid UTF-8 are taken as the 8-bit code page (Windows-1252).
std::string ToUtf8(std::string_view bytes);

}  // namespace devservice
