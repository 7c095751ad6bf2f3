#include "app/dialog/dialog_template.h"

#include "base/ktp_version.h"

namespace ktp {
namespace {

using Kind = DialogControlKind;

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE | WS_GROUP;
// Sorted in name only: every entry goes in at an explicit position.
constexpr DWORD kList = CBS_SORT | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP;

// Template order is the tab order. Combo-box heights include the dropped-down list.
constexpr DialogItemTemplate kItems[] = {
    {IDOK, Kind::kDefPushButton, kButton, 92, 85, 38, 14, u"Exit"},
    {IDC_COMMIT, Kind::kPushButton, kButton, 5, 84, 73, 14, u"Commit Changes"},
    {IDC_STATIC, Kind::kStaticText, kLabel, 5, 2, 17, 8, u"Test:"},
    {IDC_TEST, Kind::kDropDownList, kList, 75, 2, 55, 60, u""},
    {IDC_STATIC, Kind::kStaticText, kLabel, 5, 19, 66, 9, u"Channel:"},
    {IDC_CHANNEL, Kind::kDropDownList, kList, 75, 18, 55, 58, u""},
    {IDC_STATIC, Kind::kStaticText, kLabel, 5, 36, 63, 8, u"Connection Rate:"},
    {IDC_RATE, Kind::kDropDownList, kList, 75, 34, 55, 55, u""},
    {IDC_TX_TIMEOUT, Kind::kDropDownList, kList, 75, 50, 55, 39, u""},
    {IDC_STATIC, Kind::kStaticText, kLabel, 5, 51, 68, 8, u"Tx Timeout:"},
    // Replaced by the regulatory domain when the dialog opens.
    {IDC_REG_DOMAIN, Kind::kStaticText, kLabel, 18, 67, 112, 13, u"Reg. Domain         "},
};

constexpr DialogTemplate kTemplate = {
    IDD_TEST_DIALOG,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    136,
    102,
    u"KTP v" KTP_VERSION,
    u"System",
    8,
    kItems,
};

}  // namespace

const DialogTemplate& TestDialogTemplate() {
    return kTemplate;
}

}  // namespace ktp
