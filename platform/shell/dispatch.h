#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/shell/shell_ids.h"

// Late-bound calls by name, as a page script calls a control's methods.
namespace platform::shell {

using com::HRESULT;
using DISPID = std::int32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr HRESULT DISP_E_TYPEMISMATCH = com::MakeHresult(0x80020005u);

// An argument or result: empty, a boolean, a 32-bit integer or a text (the platform's
// VT_EMPTY, VT_BOOL, VT_INT and VT_BSTR).
using Variant = std::variant<std::monostate, bool, std::int32_t, std::u16string>;

class IDispatch : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IDispatch;
    // names[0] is a method, the rest its parameters; ids gets one id per name, with
    // DISPID_UNKNOWN and the result DISP_E_UNKNOWNNAME for a name that is not known.
    virtual HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<DISPID>& ids) = 0;
    // arguments in the order of the method's parameters (not reversed as the platform
    // passes them). DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH
    // when the call does not fit; result may be none.
    virtual HRESULT Invoke(DISPID member, const std::vector<Variant>& arguments, Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

}  // namespace platform::shell
