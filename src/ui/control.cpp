#include "ui/control.h"

#include <climits>

#include "ui/dialog.h"

namespace ktp {
namespace {

bool IsComboBoxMessage(UINT message) {
    switch (message) {
        case CB_GETCOUNT:
        case CB_GETCURSEL:
        case CB_INSERTSTRING:
        case CB_RESETCONTENT:
        case CB_SETCURSEL:
        case CB_GETITEMDATA:
        case CB_SETITEMDATA:
            return true;
        default:
            return false;
    }
}

// A position travels in wParam as a signed value (-1 means "none" or "at the end"). One
// that does not fit an int must not wrap around into the list.
constexpr int kBadPosition = INT_MIN;

int PositionOf(WPARAM wParam) {
    const auto value = static_cast<intptr_t>(wParam);
    if (value < INT_MIN + 1 || value > INT_MAX) return kBadPosition;
    return static_cast<int>(value);
}

}  // namespace

Control::Control(Dialog& owner, const DialogItemTemplate& item)
    : owner_(&owner), item_(item), text_(item.text) {}

LRESULT Control::SendMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsComboBoxMessage(message)) return 0;
    if (!IsComboBox()) return CB_ERR;
    const int position = PositionOf(wParam);
    switch (message) {
        case CB_GETCOUNT:
            return ItemCount();
        case CB_GETCURSEL:
            return curSel_;
        case CB_RESETCONTENT:
            items_.clear();
            curSel_ = -1;
            if (DialogView* view = owner_->view()) view->ItemsReset(*this);
            return CB_OKAY;
        case CB_SETCURSEL:
            return SetCurSel(position);
        case CB_GETITEMDATA:
            return InRange(position) ? items_[position].data : CB_ERR;
        case CB_SETITEMDATA:
            if (!InRange(position)) return CB_ERR;
            items_[position].data = lParam;
            if (DialogView* view = owner_->view()) view->ItemDataChanged(*this, position);
            return CB_OKAY;
        default:
            return CB_ERR;  // CB_INSERTSTRING without a text
    }
}

LRESULT Control::SendTextMessage(UINT message, WPARAM wParam, std::u16string_view text) {
    if (message != CB_INSERTSTRING || !IsComboBox()) return CB_ERR;
    return InsertString(PositionOf(wParam), text);
}

LRESULT Control::InsertString(int position, std::u16string_view text) {
    if (position == -1) position = ItemCount();
    if (position < 0 || position > ItemCount()) return CB_ERR;
    items_.insert(items_.begin() + position, Item{std::u16string(text), 0});
    // The selected entry stays selected when an entry goes in before it.
    if (curSel_ >= position) ++curSel_;
    if (DialogView* view = owner_->view()) view->ItemInserted(*this, position);
    return position;
}

LRESULT Control::SetCurSel(int position) {
    // -1, or a position past the end, clears the selection and reports CB_ERR.
    curSel_ = InRange(position) ? position : -1;
    if (DialogView* view = owner_->view()) view->SelectionChanged(*this);
    return curSel_ == -1 ? CB_ERR : curSel_;
}

BOOL Control::SetWindowTextW(std::u16string_view text) {
    text_ = text;
    if (DialogView* view = owner_->view()) view->TextChanged(*this);
    return TRUE;
}

}  // namespace ktp
