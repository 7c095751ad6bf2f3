// ktp-term's script parser with any text: a verdict that agrees with its messages, and
// actions that only name lists and entries the dialog has.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dialog_lists.h"
#include "fuzz_support.h"
#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ktp::fuzz::Fault;
    static const std::vector<ktp::ScriptList> lists = ktp::TestDialogLists();
    std::vector<ktp::ScriptAction> actions;
    std::vector<std::string> errors;
    const bool ok = ktp::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size),
                                     lists, &actions, &errors);
    if (ok != errors.empty()) Fault("the verdict and the messages disagree");
    if (!ok) return 0;
    for (const ktp::ScriptAction& action : actions) {
        if (action.kind != ktp::ScriptAction::Kind::kSelect) continue;
        bool known = false;
        for (const ktp::ScriptList& list : lists) {
            known = known || (list.controlId == action.controlId && action.entry >= 0 &&
                              static_cast<size_t>(action.entry) < list.entries.size());
        }
        if (!known) Fault("a select names no entry of the dialog's lists");
    }
    return 0;
}
