#pragma once
// The window-system types, messages, notifications, styles and results that the dialog
// framework speaks, with the values the handheld's user-interface calls give them.
#include <compare>
#include <cstdint>

#include "platform/win32.h"

namespace ktp {

using UINT = uint32_t;
using WORD = uint16_t;
using INT_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A top-level window as FindWindowW gives it; null (false) when there is none.
struct HWND {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend auto operator<=>(const HWND&, const HWND&) = default;
};

// A cursor as LoadCursorW gives it: the standard cursor's id; null (false) when none.
struct HCURSOR {
    WORD id = 0;
    explicit operator bool() const { return id != 0; }
    friend auto operator<=>(const HCURSOR&, const HCURSOR&) = default;
};

// Dialog results and the ids of the standard buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;  // a control that no one addresses by id

// WM_COMMAND notification codes.
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;

// Combo-box messages and results.
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;

// Message box types: one button set, one icon.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;  // the error icon
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;

// Standard cursors for LoadCursorW.
constexpr WORD IDC_ARROW = 32512;
constexpr WORD IDC_WAIT = 32514;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;  // the caption has a close box
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;

// Control styles (the kind of a control is given apart, see dialog_template.h).
constexpr DWORD CBS_SORT = 0x0100;  // kept for the record; entries go in at explicit positions
constexpr DWORD SS_LEFT = 0x0000;

}  // namespace ktp
