#pragma once

#include <string>
#include <string_view>
#include <vector>

// Hand-built m-send-req messages, byte by byte as the toolbar writes them: the From
// value-length counting only the address text, the part content type with its Name
// (and Charset for text), the disposition with the quoted filename, and two zero bytes
// per part after the last part's data.
namespace devservice::test {

inline std::string Uintvar(std::size_t value) {
    std::string groups;
    groups += static_cast<char>(value & 0x7F);
    value >>= 7;
    while (value > 0) {
        groups += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    return std::string(groups.rbegin(), groups.rend());
}

inline std::string ValueLength(std::size_t length) {
    if (length <= 30) return std::string(1, static_cast<char>(length));
    return "\x1F" + Uintvar(length);
}

inline std::string Text(std::string_view text) {
    return std::string(text) + '\0';
}

struct SamplePart {
    std::string contentType;  // "text/plain", "image/png", ...
    unsigned code;            // its well-known code
    std::string name;
    std::string data;
};

inline std::string PartBytes(const SamplePart& part) {
    const bool text = part.contentType == "text/plain";
    std::string type;
    type += static_cast<char>(0x80 | part.code);
    type += '\x85';
    type += Text(part.name);
    if (text) type += "\x81\xEA";
    std::string headers = ValueLength(part.name.size() + (text ? 5 : 3)) + type;
    headers += '\xAE';
    headers += ValueLength(part.name.size() + 5);
    headers += "\x81\x86\x22" + part.name + "\x22" + std::string(1, '\0');
    return Uintvar(headers.size()) + Uintvar(part.data.size()) + headers + part.data;
}

inline std::string SendRequest(std::string_view transactionId, std::string_view from,
                               const std::vector<std::string>& to, std::string_view subject,
                               const std::vector<SamplePart>& parts) {
    std::string out = "\x8C\x80";
    out += '\x98';
    out += Text(transactionId);
    out += "\x8D\x90";
    out += '\x89';
    out += ValueLength(from.size());  // counts the address text alone
    out += '\x80';
    out += Text(from);
    for (const std::string& address : to) out += '\x97' + Text(address);
    if (!subject.empty()) out += '\x96' + Text(subject);
    out += "\x8A\x80";
    out += "\x84\xA3";
    out += Uintvar(parts.size());
    for (const SamplePart& part : parts) out += PartBytes(part);
    out += std::string(2 * parts.size(), '\0');
    return out;
}

}  // namespace devservice::test
