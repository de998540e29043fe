#pragma once

#include <cstdint>

#include "platform/com/unknown.h"

// How a control tells its host which interfaces a page's script may call and which data
// it may load.
namespace platform::shell {

using platform::com::HRESULT;

// {CB5BDC81-93C1-11CF-8F20-00805F2CD064}
inline constexpr platform::com::IID IID_IObjectSafety = {
    0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};

inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

class IObjectSafety : public platform::com::IUnknown {
public:
    static constexpr const platform::com::IID& kIid = IID_IObjectSafety;
    // E_NOINTERFACE for an interface the object does not implement.
    virtual HRESULT GetInterfaceSafetyOptions(const platform::com::IID& iid, std::uint32_t* supported,
                                              std::uint32_t* enabled) = 0;
    // E_FAIL when the mask names an option that is not supported.
    virtual HRESULT SetInterfaceSafetyOptions(const platform::com::IID& iid, std::uint32_t mask,
                                              std::uint32_t enabled) = 0;

protected:
    ~IObjectSafety() = default;
};

}  // namespace platform::shell
