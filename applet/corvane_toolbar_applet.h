#pragma once

#include <memory>
#include <string>

#include "applet/applet_ids.h"
#include "platform/shell/dispatch.h"
#include "platform/shell/object_safety.h"
#include "platform/tasks/serial_queue.h"
#include "platform/tasks/task_runner.h"

// The page applet: the two methods a page's script calls by name, and the safety
// answer its host asks before letting the page call them.
namespace applet {

using platform::com::HRESULT;
using platform::shell::DISPID;

inline constexpr DISPID DISPID_MessageComposer = 1;
inline constexpr DISPID DISPID_ShowBar = 2;

class ICorvaneToolbarApplet : public platform::shell::IDispatch {
public:
    static constexpr const platform::com::IID& kIid = IID_ICorvaneToolbarApplet;
    virtual HRESULT MessageComposer(const std::u16string& text, const std::u16string& image) = 0;
    virtual HRESULT ShowBar() = 0;

protected:
    ~ICorvaneToolbarApplet() = default;
};

// The page's message and the new window are handed to the runner's workers: the strip and
// bandhost's automation are often served by the very thread that calls the applet, which
// must not wait for them. Page messages go out one at a time, in the order of the calls.
class CCorvaneToolbarApplet final : public platform::com::Implements<ICorvaneToolbarApplet, platform::shell::IObjectSafety> {
public:
    // ShowBar runs on a worker of runner; page messages leave through pageMessages, one at
    // a time in the order the page sent them, shared by every applet of the module.
    CCorvaneToolbarApplet(platform::tasks::TaskRunner& runner, platform::tasks::SerialQueue& pageMessages);

    HRESULT QueryInterface(const platform::com::IID& iid, void** object) override;

    HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<DISPID>& ids) override;
    HRESULT Invoke(DISPID member, const std::vector<platform::shell::Variant>& arguments,
                   platform::shell::Variant* result) override;

    HRESULT MessageComposer(const std::u16string& text, const std::u16string& image) override;
    HRESULT ShowBar() override;

    HRESULT GetInterfaceSafetyOptions(const platform::com::IID& iid, std::uint32_t* supported,
                                      std::uint32_t* enabled) override;
    HRESULT SetInterfaceSafetyOptions(const platform::com::IID& iid, std::uint32_t mask,
                                      std::uint32_t enabled) override;

private:
    ~CCorvaneToolbarApplet() override;
    bool Implemented(const platform::com::IID& iid);

    platform::tasks::TaskRunner& m_runner;
    platform::tasks::SerialQueue& m_pageMessages;
    std::uint32_t m_safety = 0;
};

// The module's count of live applets and class factories, for DllCanUnloadNow.
platform::com::ModuleLockCount& ModuleLocks();

}  // namespace applet
