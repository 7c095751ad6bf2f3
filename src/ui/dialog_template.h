#pragma once
// A dialog resource: caption, font, frame and controls, positions and sizes in dialog units.
// Templates are constant data, like the resources they stand for: texts and the control
// list are views into storage that outlives every dialog built from them.
#include <span>
#include <string_view>

#include "ui/win_user.h"

namespace ktp {

enum class DialogControlKind {
    kPushButton,
    kDefPushButton,  // the button that Enter activates
    kStaticText,
    kDropDownList,  // a combo box whose entries can only be chosen, not typed
};

struct DialogItemTemplate {
    int id = IDC_STATIC;
    DialogControlKind kind = DialogControlKind::kStaticText;
    DWORD style = 0;  // WS_VISIBLE, WS_TABSTOP, WS_GROUP, WS_VSCROLL, CBS_SORT, SS_LEFT
    int x = 0;        // dialog units; a combo box's height includes its dropped-down list
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::u16string_view text;
};

struct DialogTemplate {
    int id = 0;       // the resource id
    DWORD style = 0;  // WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_MODALFRAME, DS_SETFONT
    int x = 0;        // dialog units
    int y = 0;
    int cx = 0;  // client area
    int cy = 0;
    std::u16string_view caption;
    std::u16string_view fontFace;
    int pointSize = 0;
    std::span<const DialogItemTemplate> items;  // template order, which is the tab order
};

}  // namespace ktp
