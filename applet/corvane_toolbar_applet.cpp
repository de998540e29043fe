/*
 * A page's script reaches the applet through IDispatch. GetIDsOfNames maps method and parameter
 * names, ignoring ASCII case, to DISPIDs, and Invoke checks the argument count and types before
 * calling MessageComposer or ShowBar. MessageComposer traces the call, builds the payload and
 * posts it to the module's shared serial queue, whose worker sends it to the first strip endpoint
 * that answers. ShowBar starts a runner task that opens a browser window with the band through
 * automation. Each applet holds a module lock from construction to destruction, and the safety
 * options cover only the interfaces QueryInterface answers.
 */
#include "applet/corvane_toolbar_applet.h"


#include "applet/applet_payload.h"
#include "band/band_ids.h"
#include "platform/automation/automation_client.h"
#include "platform/ipc/copy_data_sender.h"
#include "platform/ipc/local_endpoint.h"
#include "platform/text/ascii_case.h"
#include "platform/trace/trace.h"

namespace applet {

namespace com = platform::com;
namespace shell = platform::shell;

namespace {

// Pairs a name the script may use with the DISPID that GetIDsOfNames returns for it.
struct Name {
    std::u16string_view text;
    DISPID id;
};

constexpr Name kMethods[] = {{u"MessageComposer", DISPID_MessageComposer}, {u"ShowBar", DISPID_ShowBar}};
// These parameter DISPIDs are the argument positions that Invoke reads: text first, image second.
constexpr Name kMessageComposerParameters[] = {{u"text", 0}, {u"image", 1}};

// Sends one page message to the first strip that listens; on a page-message queue's worker.
void SendPageMessage(const std::u16string& payload) {
    // Any status other than Answered, for example when no strip is listening, is only traced; the
    // page already got S_OK from MessageComposer.
    const auto sent = platform::ipc::SendToFirstEndpoint(platform::ipc::kStripWindowText, payload);
    if (sent.status != platform::ipc::SendStatus::Answered) {
        platform::trace::Line(std::string_view("Corvane Toolbar | MessageComposer: no toolbar took the message"));
    }
}

void OpenWindowWithToolbar() {
    platform::automation::AutomationClient client;
    std::string error;
    // When Connect fails, the second call is skipped and error stays empty, so the client's own
    // ErrorText is traced instead.
    if (!client.Connect() || !platform::automation::OpenWindowWithBand(client, u"", band::CLSID_REVozBand, error)) {
        platform::trace::Line("Corvane Toolbar | ShowBar: " + (error.empty() ? client.ErrorText() : error));
    }
}

}  // namespace

// A function-local static, shared by every applet and class factory of the module and created on
// first use.
com::ModuleLockCount& ModuleLocks() {
    static com::ModuleLockCount count;
    return count;
}

CCorvaneToolbarApplet::CCorvaneToolbarApplet(platform::tasks::TaskRunner& runner,
                                             platform::tasks::SerialQueue& pageMessages)
    : m_runner(runner), m_pageMessages(pageMessages) {
    // Taken here and released in the destructor, so DllCanUnloadNow answers S_FALSE while any
    // applet is alive.
    ModuleLocks().Lock();
}

CCorvaneToolbarApplet::~CCorvaneToolbarApplet() { ModuleLocks().Unlock(); }

com::HRESULT CCorvaneToolbarApplet::QueryInterface(const com::IID& iid, void** object) {
    // The dual interface answers for plain late binding as well.
    if (iid == shell::IDispatch::kIid && object != nullptr) {
        *object = static_cast<shell::IDispatch*>(static_cast<ICorvaneToolbarApplet*>(this));
        // The returned pointer is a new reference, which the caller releases.
        AddRef();
        return com::S_OK;
    }
    return Implements::QueryInterface(iid, object);
}

com::HRESULT CCorvaneToolbarApplet::GetIDsOfNames(const std::vector<std::u16string>& names,
                                                  std::vector<DISPID>& ids) {
    // Every slot starts as DISPID_UNKNOWN, so a name that matches nothing stays unknown; with no
    // names at all, ids is empty and the result is E_INVALIDARG.
    ids.assign(names.size(), shell::DISPID_UNKNOWN);
    if (names.empty()) {
        return com::E_INVALIDARG;
    }
    for (const Name& method : kMethods) {
        if (platform::text::EqualsIgnoringAsciiCase(names[0], method.text)) {
            ids[0] = method.id;
        }
    }
    bool allKnown = ids[0] != shell::DISPID_UNKNOWN;
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Only MessageComposer has named parameters. {"MessageComposer", "TEXT", "size"} gives {1,
        // 0, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME, with the known ids still filled in; any
        // parameter name after ShowBar stays unknown.
        if (ids[0] == DISPID_MessageComposer) {
            for (const Name& parameter : kMessageComposerParameters) {
                if (platform::text::EqualsIgnoringAsciiCase(names[i], parameter.text)) {
                    ids[i] = parameter.id;
                }
            }
        }
        allKnown = allKnown && ids[i] != shell::DISPID_UNKNOWN;
    }
    return allKnown ? com::S_OK : com::DISP_E_UNKNOWNNAME;
}

com::HRESULT CCorvaneToolbarApplet::Invoke(DISPID member, const std::vector<shell::Variant>& arguments,
                                           shell::Variant* result) {
    // Cleared first, so the result is empty on every return, including errors; neither method
    // yields a value.
    if (result != nullptr) {
        *result = std::monostate{};
    }
    switch (member) {
        case DISPID_MessageComposer: {
            if (arguments.size() != 2) {
                return com::DISP_E_BADPARAMCOUNT;
            }
            // Only string variants are accepted, with no conversion: a number in either position
            // gives DISP_E_TYPEMISMATCH.
            const auto* text = std::get_if<std::u16string>(&arguments[0]);
            const auto* image = std::get_if<std::u16string>(&arguments[1]);
            if (text == nullptr || image == nullptr) {
                return shell::DISP_E_TYPEMISMATCH;
            }
            return MessageComposer(*text, *image);
        }
        case DISPID_ShowBar:
            return arguments.empty() ? ShowBar() : com::DISP_E_BADPARAMCOUNT;
        default:
            return com::DISP_E_MEMBERNOTFOUND;
    }
}

com::HRESULT CCorvaneToolbarApplet::MessageComposer(const std::u16string& text, const std::u16string& image) {
    platform::trace::Line(MessageComposerTraceLine(text, image));
    std::optional<std::u16string> payload = MessageComposerPayload(text, image);
    if (!payload) {
        // The call still returns S_OK, so the page's script sees no error when the picture is not
        // sent.
        platform::trace::Line(std::string_view("Corvane Toolbar | MessageComposer: picture address too long, not sent"));
        return com::S_OK;
    }
    // The payload is moved into the task, and the call returns before anything is sent.
    m_pageMessages.Post([payload = std::move(*payload)](std::stop_token) { SendPageMessage(payload); });
    return com::S_OK;
}

com::HRESULT CCorvaneToolbarApplet::ShowBar() {
    // Started and not waited on, so a page calling ShowBar is never blocked while the window
    // opens.
    m_runner.Start("show bar", [](std::stop_token) { OpenWindowWithToolbar(); });
    return com::S_OK;
}

// Asks QueryInterface, so the safety options cover exactly the interfaces the object answers, and
// releases the reference that the query took.
bool CCorvaneToolbarApplet::Implemented(const com::IID& iid) {
    void* found = nullptr;
    if (com::Failed(QueryInterface(iid, &found))) {
        return false;
    }
    static_cast<com::IUnknown*>(found)->Release();
    return true;
}

com::HRESULT CCorvaneToolbarApplet::GetInterfaceSafetyOptions(const com::IID& iid, std::uint32_t* supported,
                                                              std::uint32_t* enabled) {
    if (supported == nullptr || enabled == nullptr) {
        return com::E_POINTER;
    }
    *supported = 0;
    *enabled = 0;
    // The outputs are zeroed before this check, so a caller that gets E_NOINTERFACE reads zero
    // from both.
    if (!Implemented(iid)) {
        return com::E_NOINTERFACE;
    }
    *supported = shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER;
    *enabled = m_safety;
    return com::S_OK;
}

com::HRESULT CCorvaneToolbarApplet::SetInterfaceSafetyOptions(const com::IID& iid, std::uint32_t mask,
                                                              std::uint32_t enabled) {
    // A mask with any bit beyond INTERFACESAFE_FOR_UNTRUSTED_CALLER fails before any state
    // changes.
    if ((mask & ~shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0) {
        return com::E_FAIL;
    }
    if (!Implemented(iid)) {
        return com::E_NOINTERFACE;
    }
    // Only the bits in mask change, and one value serves every interface. With mask set to the
    // flag and enabled 0, the flag is cleared; with mask 0, m_safety stays as it was.
    m_safety = (m_safety & ~mask) | (mask & enabled);
    return com::S_OK;
}

}  // namespace applet
