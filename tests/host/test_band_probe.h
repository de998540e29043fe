#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/html_document.h"
#include "platform/shell/qt_input_object.h"
#include "platform/shell/web_browser.h"

class QLineEdit;
class QWidget;

// What the host tests ask of the test band module (tests/host/test_band): the band's
// record of every call the host made, and a few choices of how it answers.
namespace hosttest {

// {6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}
inline constexpr platform::com::CLSID CLSID_TestBand = {
    0x6F1E2D3C, 0x4B5A, 0x4978, {0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF9}};
// {0A9B8C7D-6E5F-4A3B-8C2D-1E0F9A8B7C6D}
inline constexpr platform::com::IID IID_ITestBandProbe = {
    0x0A9B8C7D, 0x6E5F, 0x4A3B, {0x8C, 0x2D, 0x1E, 0x0F, 0x9A, 0x8B, 0x7C, 0x6D}};

// The size the test band asks for: GetBandInfo's minimum, maximum and actual size.
inline constexpr int kTestBandMinWidth = 120;
inline constexpr int kTestBandHeight = 31;
inline constexpr int kTestBandActualWidth = 400;

struct DocumentEvent {
    bool hasWindow = false;
    std::u16string address;
    std::shared_ptr<platform::shell::HtmlDocument> window;
    // What the browser's Document() answered while the event ran.
    std::shared_ptr<platform::shell::HtmlDocument> browserDocument;
};

struct OfferedKey {
    platform::shell::KeyMessage::Kind kind;
    std::uint32_t virtualKey;
    std::uint32_t modifiers;
};

// A key the band takes (answers S_OK); with dispatch it sends it on to its control.
struct KeyRule {
    std::uint32_t virtualKey = 0;
    std::uint32_t modifiers = 0;
    bool dispatch = false;
};

struct TestBandState {
    int setSiteCalls = 0;
    int clearSiteCalls = 0;
    QWidget* siteWindow = nullptr;
    bool browserFound = false;
    bool advised = false;
    std::vector<bool> shows;  // every ShowDW
    int closeCalls = 0;
    std::uint32_t bandId = 0;
    std::vector<DocumentEvent> events;
    std::vector<OfferedKey> keys;
};

class ITestBandProbe : public platform::com::IUnknown {
public:
    static constexpr const platform::com::IID& kIid = IID_ITestBandProbe;
    virtual TestBandState& State() = 0;
    virtual QWidget* Window() = 0;
    virtual QLineEdit* Edit() = 0;
    virtual platform::shell::ComPtr<platform::shell::IWebBrowser> Browser() = 0;
    virtual void TakeKeys(std::vector<KeyRule> rules) = 0;
    // What the band answers when asked whether it needs the page's content (yes at first).
    virtual void WantPageContent(bool want) = 0;

protected:
    ~ITestBandProbe() = default;
};

}  // namespace hosttest
