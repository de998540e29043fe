#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devservice/records.h"

// Reads an m-send-req in the binary MMS encapsulation (WSP encodings) as the service
// receives it on "mcg/mcg?action=sendmms". Written from the encoding rules alone and
// tolerant of the clients' known quirks: a From value-length that counts only the
// address text (as earlier clients wrote it; the toolbar now counts token, address and
// terminator as the standard does, and both are read), a quoted disposition filename,
// and zero padding after the last part.
// Any input, however broken, ends in a result or an error text; nothing is read
// outside the given bytes.
namespace devservice {

struct DecodedMms {
    int messageType = 0;
    std::string transactionId;
    int version = 0;
    std::string from;  // the address text as sent, "/TYPE=..." included
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    int messageClass = 0;
    std::string contentType;
    std::vector<MmsPartRecord> parts;
};

inline constexpr std::size_t kMmsMaxParts = 1000;

std::optional<DecodedMms> DecodeMmsSendRequest(std::string_view bytes, std::string* error = nullptr);

}  // namespace devservice
