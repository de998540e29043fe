/*
 * Runs one W3Client exchange for tests: it connects, sets the body, content type and extra
 * headers, sends, reads the answer in readSize pieces until Response returns zero, then takes the
 * status and headers and closes. ExchangeResult records each step, so a test can tell a failed
 * connect from a failed send or an empty answer.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/w3client.h"

namespace relaystrip::test {

// One exchange as every caller of the service performs it, with what each step gave.
struct ExchangeResult {
    bool connected = false;
    bool sent = false;
    int status = 0;
    std::string body;
    std::string headers;
};

struct ExchangeRequest {
    std::string base;
    std::string path = "mcg/mcg";
    std::string formArgument;                  // used unless rawBody is set
    // Owned by the caller and must outlive Exchange; when set, it replaces formArgument and may
    // hold zero bytes.
    const std::string* rawBody = nullptr;
    std::string contentTypeLine;               // empty: the default form line
    std::vector<std::string> extraHeaders;
    long timeoutMs = 5000;
    std::size_t readSize = 1024;
};

inline ExchangeResult Exchange(const ExchangeRequest& request) {
    ExchangeResult result;
    W3Client client(request.timeoutMs);
    result.connected = client.Connect(request.base, {}, {}, "Mozilla/4.0 (compatible; ) / Toolbar");
    // A failed connect returns at once, with status 0 and no body or headers.
    if (!result.connected) return result;
    if (request.rawBody != nullptr) {
        client.SetPostBody(request.rawBody->data(), request.rawBody->size());
    } else {
        client.AddPostArgument(request.formArgument);
    }
    if (!request.contentTypeLine.empty()) client.SetContentTypeHeader(std::string_view(request.contentTypeLine));
    for (const std::string& line : request.extraHeaders) client.AddHeader(line);
    // The answer, status and headers are still read after a failed send; the tests then expect an
    // empty body and status 404.
    result.sent = client.Request(request.path, W3Client::kMethodFormPost, nullptr);
    std::vector<char> buffer(request.readSize);
    while (const std::size_t n = client.Response(buffer.data(), buffer.size())) result.body.append(buffer.data(), n);
    result.status = client.QueryStatus();
    result.headers = client.QueryHeaders();
    client.Close();
    return result;
}

}  // namespace relaystrip::test
