#include "fuzz/devservice_mms/mms_fuzz_entry.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "devservice/mms_decoder.h"

int FuzzMmsDecodeOnce(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto mms = devservice::DecodeMmsSendRequest(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!mms) return 0;
    std::size_t total = mms->from.size() + mms->subject.size() + mms->transactionId.size();
    for (const auto& to : mms->to) total += to.size();
    for (const auto& part : mms->parts) total += part.name.size() + part.contentId.size() + part.data.size();
    // Everything decoded is a copy of input bytes: more than the input would mean a
    // read past the end or a runaway loop.
    if (mms->parts.size() > size || total > size * 2) std::abort();
    return 0;
}
