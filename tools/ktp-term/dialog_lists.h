#pragma once
// The test dialog's lists as a script names them: the label beside each list in the
// dialog template, and the entries of its fixed option table.
#include <vector>

#include "script.h"

namespace ktp {

std::vector<ScriptList> TestDialogLists();

}  // namespace ktp
