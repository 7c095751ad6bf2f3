/*
 * Runs a modal dialog through the window system. DoModal builds one Control per template item,
 * hands itself to RunModalDialog, and returns the result passed to EndDialog, or -1 when the
 * window system failed or nothing ended the dialog. User input goes through Deliver, which queues
 * any input that arrives while other input or OnInitDialog is being handled and drains the queue
 * afterwards, so handlers never nest. Commands reach handlers by searching the map that
 * GetMessageMap returns and then its base maps.
 */
#include "ui/dialog.h"

#include "ui/window_system.h"

namespace ktp {

Dialog::Dialog(const DialogTemplate& dialogTemplate, WindowSystem& windows)
    : template_(dialogTemplate), windows_(windows) {}

INT_PTR Dialog::DoModal() {
    // A dialog that is already running cannot be run again; this returns -1, as a failed run does.
    if (running_) return -1;
    controls_.clear();
    // Reserving first means the emplacements never reallocate, so Control pointers from GetDlgItem
    // stay valid for the whole run.
    controls_.reserve(template_.items.size());
    for (const DialogItemTemplate& item : template_.items) controls_.emplace_back(*this, item);
    running_ = true;
    ended_ = false;
    result_ = -1;
    const bool shown = windows_.RunModalDialog(*this);
    running_ = false;
    view_ = nullptr;
    // Input still queued when the run ends is dropped.
    pending_.clear();
    return shown && ended_ ? result_ : -1;
}

void Dialog::EndDialog(INT_PTR result) {
    if (!running_ || ended_) return;
    ended_ = true;
    result_ = result;
    if (view_ != nullptr) view_->Ended();
}

Control* Dialog::GetDlgItem(int id) {
    for (Control& control : controls_) {
        if (control.GetDlgCtrlID() == id) return &control;
    }
    return nullptr;
}

BOOL Dialog::InitDialog() {
    // Set before OnInitDialog, so input delivered during it waits in pending_ until initialisation
    // returns.
    dispatching_ = true;
    const BOOL result = OnInitDialog();
    DrainPending();
    return result;
}

void Dialog::UserCommand(int id, UINT code) {
    Deliver({id, code, -1});
}

void Dialog::UserSelect(int id, int index) {
    Deliver({id, CBN_SELCHANGE, index});
}

void Dialog::Deliver(const UserInput& input) {
    if (!running_ || ended_) return;
    if (dispatching_) {
        pending_.push_back(input);
        return;
    }
    dispatching_ = true;
    Apply(input);
    DrainPending();
}

void Dialog::DrainPending() {
    // Draining stops once EndDialog has run, and the clear below discards whatever input is still
    // queued.
    while (!pending_.empty() && !ended_) {
        const UserInput next = pending_.front();
        pending_.pop_front();
        Apply(next);
    }
    pending_.clear();
    dispatching_ = false;
}

void Dialog::Apply(const UserInput& input) {
    if (input.code == CBN_SELCHANGE) {
        Control* control = GetDlgItem(input.id);
        // A selection for an unknown control, a non-combo box or an out-of-range index is dropped
        // whole: no command goes out.
        if (control == nullptr || !control->IsComboBox() || !control->InRange(input.index)) {
            return;
        }
        control->curSel_ = input.index;
        if (view_ != nullptr) view_->SelectionChanged(*control);
    }
    OnCmdMsg(input.id, input.code);
}

bool Dialog::OnCmdMsg(int id, UINT code) {
    // The first matching entry wins, so an entry in a derived map hides a base map's entry for the
    // same id and code.
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry& entry : map->entries) {
            if (entry.id == id && entry.code == code) {
                (this->*entry.handler)();
                return true;
            }
        }
    }
    return false;
}

BOOL Dialog::OnInitDialog() {
    return TRUE;
}

void Dialog::OnOK() {
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

const MessageMap* Dialog::GetMessageMap() const {
    static const MessageMapEntry entries[] = {
        {IDOK, BN_CLICKED, &Dialog::OnOK},
        {IDCANCEL, BN_CLICKED, &Dialog::OnCancel},
    };
    static const MessageMap map{nullptr, entries};
    return &map;
}

}  // namespace ktp
