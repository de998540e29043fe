#pragma once

#include "platform/com/guid.h"

// The identities other files of the system depend on: the band class that the host, the
// launcher and the page applet ask for, its type library and its interface.
namespace band {

// {669695BC-A811-4A9D-8CDF-BA8C795F261C}
inline constexpr platform::com::CLSID CLSID_REVozBand = {
    0x669695BC, 0xA811, 0x4A9D, {0x8C, 0xDF, 0xBA, 0x8C, 0x79, 0x5F, 0x26, 0x1C}};
// {3277CD27-4001-4EF8-9D96-C6CA745AC2F9}
inline constexpr platform::com::GUID LIBID_REVozLib = {
    0x3277CD27, 0x4001, 0x4EF8, {0x9D, 0x96, 0xC6, 0xCA, 0x74, 0x5A, 0xC2, 0xF9}};
// {38493F7F-2922-4C6C-9A9A-8DA2C940D0EE}
inline constexpr platform::com::IID IID_IKBBarBand = {
    0x38493F7F, 0x2922, 0x4C6C, {0x9A, 0x9A, 0x8D, 0xA2, 0xC9, 0x40, 0xD0, 0xEE}};
inline constexpr char16_t kTypeLibraryHelp[] = u"revoz 1.0 Type Library";
inline constexpr char16_t kInterfaceHelp[] = u"IkbbarBand Interface";
inline constexpr char16_t kTypeLibraryVersion[] = u"1.0";

}  // namespace band
