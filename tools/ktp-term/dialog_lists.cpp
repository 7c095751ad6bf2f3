/*
 * Builds the lists a script can name, one for each fixed option table. Each list gets the table's
 * control id, the label that ListName gives for the template item with that id, and the table's
 * entry texts in order.
 */
#include "dialog_lists.h"

#include "app/dialog/dialog_template.h"
#include "app/dialog/option_lists.h"
#include "ui/term/form_layout.h"

namespace ktp {

std::vector<ScriptList> TestDialogLists() {
    const DialogTemplate& dialogTemplate = TestDialogTemplate();
    std::vector<ScriptList> lists;
    for (const OptionList* option : kOptionLists) {
        ScriptList list;
        list.controlId = option->controlId;
        for (size_t k = 0; k < dialogTemplate.items.size(); ++k) {
            if (dialogTemplate.items[k].id == option->controlId) {
                // If several items share the id, the last one's label wins. If none matches, the
                // name stays empty.
                list.name = ListName(dialogTemplate, k);
            }
        }
        for (int k = 0; k < option->count; ++k) list.entries.emplace_back(option->Text(k));
        lists.push_back(std::move(list));
    }
    return lists;
}

}  // namespace ktp
