/*
 * Performs one blocking post of a service document and reports how far it got in
 * ServiceAnswer.stage. A W3Client with the table's configured time-out connects to the base of the
 * Server value. The document goes either as a raw text/xml body or as one form argument to
 * kServicePath, and the whole answer body is read.
 */
#include "service/service_exchange.h"

#include "service/protocol.h"
#include "service/w3client.h"

ServiceAnswer PostServiceDocument(std::u16string_view server, std::string_view document, TextTable& texts,
                                  DocumentForm form) {
    ServiceAnswer answer;
    W3Client client(W3Client::ConfiguredTimeout(texts));
    if (!client.Connect(ServiceBaseAddress(server), {}, {}, kServiceAgent)) {
        answer.stage = ServiceStage::ConnectFailed;
        return answer;
    }
    if (form == DocumentForm::RawXmlBody) {
        client.SetContentTypeHeader(kAddContactContentType);
        client.SetPostBody(document.data(), document.size());
    } else {
        client.AddPostArgument(document);
    }
    if (!client.Request(kServicePath)) {
        answer.stage = ServiceStage::SendFailed;
        return answer;
    }
    char buffer[1024];
    // Response returns the number of bytes it wrote; zero ends the loop, so a body of any length
    // is gathered 1024 bytes at a time.
    while (std::size_t length = client.Response(buffer, sizeof buffer)) {
        answer.body.append(buffer, length);
    }
    answer.statusClass = client.QueryStatus();
    answer.stage = ServiceStage::Answered;
    client.Close();
    return answer;
}
