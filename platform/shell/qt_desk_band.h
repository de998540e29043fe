#pragma once

#include <cstdint>
#include <string>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/shell/shell_ids.h"

class QWidget;

// The band's window side: its window, showing and closing it, and the size it asks for.
// A window handle is a QWidget*: this is a header of the Qt side (hence qt_), though it
// needs no more of Qt than the name.
namespace platform::shell {

using com::HRESULT;
using HWND = QWidget*;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

struct POINTL {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What GetBandInfo fills; only the parts whose bit the caller set in dwMask. The band
// clears bits for parts it leaves to the host's defaults.
struct DESKBANDINFO {
    std::uint32_t dwMask = 0;
    POINTL ptMinSize;  // -1 in a coordinate: no limit
    POINTL ptMaxSize;
    POINTL ptIntegral;  // sizing step
    POINTL ptActual;    // the size the band would like
    std::u16string wszTitle;
    std::uint32_t dwModeFlags = 0;
    COLORREF crBkgnd = 0;
};

// dwMask bits.
inline constexpr std::uint32_t DBIM_MINSIZE = 0x0001;
inline constexpr std::uint32_t DBIM_MAXSIZE = 0x0002;
inline constexpr std::uint32_t DBIM_INTEGRAL = 0x0004;
inline constexpr std::uint32_t DBIM_ACTUAL = 0x0008;
inline constexpr std::uint32_t DBIM_TITLE = 0x0010;
inline constexpr std::uint32_t DBIM_MODEFLAGS = 0x0020;
inline constexpr std::uint32_t DBIM_BKCOLOR = 0x0040;

// dwModeFlags.
inline constexpr std::uint32_t DBIMF_NORMAL = 0x0000;
inline constexpr std::uint32_t DBIMF_VARIABLEHEIGHT = 0x0008;
inline constexpr std::uint32_t DBIMF_DEBOSSED = 0x0020;
inline constexpr std::uint32_t DBIMF_BKCOLOR = 0x0040;

// The view mode GetBandInfo is asked for.
inline constexpr std::uint32_t DBIF_VIEWMODE_NORMAL = 0x0000;
inline constexpr std::uint32_t DBIF_VIEWMODE_VERTICAL = 0x0001;
inline constexpr std::uint32_t DBIF_VIEWMODE_FLOATING = 0x0002;
inline constexpr std::uint32_t DBIF_VIEWMODE_TRANSPARENT = 0x0004;

class IOleWindow : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IOleWindow;
    // The site answers the widget a band builds its windows in; a band answers the
    // widget the host is to dock (none while it has no window).
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(bool enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

// The host docks the band's window in its own band area: it may give that widget a
// new parent and a geometry. The host takes a band off its site and lets it go before
// that area is destroyed, so a band deletes its own widgets; it should still hold them
// through QPointer, since a widget left under the area goes with it.
class IDockingWindow : public IOleWindow {
public:
    static constexpr const IID& kIid = IID_IDockingWindow;
    virtual HRESULT ShowDW(bool show) = 0;
    virtual HRESULT CloseDW(std::uint32_t reserved) = 0;
    virtual HRESULT ResizeBorderDW(const RECT* border, com::IUnknown* site, bool reserved) = 0;

protected:
    ~IDockingWindow() = default;
};

class IDeskBand : public IDockingWindow {
public:
    static constexpr const IID& kIid = IID_IDeskBand;
    // E_INVALIDARG when info is none.
    virtual HRESULT GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, DESKBANDINFO* info) = 0;

protected:
    ~IDeskBand() = default;
};

}  // namespace platform::shell
