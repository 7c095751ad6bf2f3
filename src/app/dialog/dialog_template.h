#pragma once
// Dialog template 146, the regulatory test dialog, and the ids of its controls.
#include "ui/dialog_template.h"

namespace ktp {

constexpr int IDD_TEST_DIALOG = 146;

constexpr int IDC_TEST = 1005;
constexpr int IDC_CHANNEL = 1010;
constexpr int IDC_COMMIT = 1020;
constexpr int IDC_TX_TIMEOUT = 1030;
constexpr int IDC_RATE = 1032;
constexpr int IDC_REG_DOMAIN = 1099;

const DialogTemplate& TestDialogTemplate();

}  // namespace ktp
