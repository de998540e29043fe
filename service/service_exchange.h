#pragma once

#include <string>
#include <string_view>

class TextTable;

// One exchange with the service: a document posted to "mcg/mcg" and the whole answer.
// It blocks for up to Toolbar.timeout, so it runs on a worker (or relaystrip-cli's own
// thread), never on the UI thread.

enum class ServiceStage {
    ConnectFailed,  // no usable service address or the client could not connect
    SendFailed,     // the request could not be sent (service down, time-out, connection closed)
    Answered,       // an answer came back; see statusClass
};

enum class DocumentForm {
    FormArgument,  // one unnamed form argument with the default form Content-Type
    RawXmlBody,    // raw body with "Content-Type: text/xml " (AddContact)
};

struct ServiceAnswer {
    ServiceStage stage = ServiceStage::ConnectFailed;
    int statusClass = 0;  // first digit of the HTTP status; 2 lets the caller read the body
    std::string body;
};

// Posts one document to the base of the Server value (ServiceBaseAddress) plus
// "mcg/mcg", with the table's Toolbar.timeout and the toolbar's agent, and reads the
// whole answer.
ServiceAnswer PostServiceDocument(std::u16string_view server, std::string_view document, TextTable& texts,
                                  DocumentForm form = DocumentForm::FormArgument);
