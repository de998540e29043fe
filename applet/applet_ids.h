#pragma once

#include "platform/com/guid.h"

// The page applet's identities: pages name the class in their <object> element, and the
// registration and type-library keys carry the rest.
namespace applet {

// {AE6D587F-AA1D-462A-BB67-ADF36B479E84}
inline constexpr platform::com::CLSID CLSID_CorvaneToolbarApplet = {
    0xAE6D587F, 0xAA1D, 0x462A, {0xBB, 0x67, 0xAD, 0xF3, 0x6B, 0x47, 0x9E, 0x84}};
// {1EE221BD-A327-4635-A182-936A1D43A836}, also the AppID.
inline constexpr platform::com::GUID LIBID_FennickActiveX = {
    0x1EE221BD, 0xA327, 0x4635, {0xA1, 0x82, 0x93, 0x6A, 0x1D, 0x43, 0xA8, 0x36}};
// {B18D0F01-F6F6-4988-B554-9594EEEE4615}: dual.
inline constexpr platform::com::IID IID_ICorvaneToolbarApplet = {
    0xB18D0F01, 0xF6F6, 0x4988, {0xB5, 0x54, 0x95, 0x94, 0xEE, 0xEE, 0x46, 0x15}};
// {202D99ED-D171-41B3-82F0-3C7F77FCC926}: dispatch only, no events.
inline constexpr platform::com::IID DIID__ICorvaneToolbarAppletEvents = {
    0x202D99ED, 0xD171, 0x41B3, {0x82, 0xF0, 0x3C, 0x7F, 0x77, 0xFC, 0xC9, 0x26}};
inline constexpr char16_t kTypeLibraryHelp[] = u"FennickActiveX 1.0 Type Library";
inline constexpr char16_t kInterfaceHelp[] = u"ICorvaneToolbarApplet Interface";
inline constexpr char16_t kEventsHelp[] = u"_ICorvaneToolbarAppletEvents Interface";
inline constexpr char16_t kTypeLibraryVersion[] = u"1.0";

}  // namespace applet
