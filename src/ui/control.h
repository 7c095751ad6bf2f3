#pragma once
// A control of a running dialog, as GetDlgItem gives it: the state that the window system
// shows (texts, combo-box entries with their item data, the current selection), changed
// through the same messages the dialog code sends on the handheld.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/win_user.h"

namespace ktp {

class Dialog;

class Control {
  public:
    Control(Dialog& owner, const DialogItemTemplate& item);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    Control(Control&&) = default;

    int GetDlgCtrlID() const { return item_.id; }
    DialogControlKind Kind() const { return item_.kind; }
    const DialogItemTemplate& Template() const { return item_; }

    // Combo-box messages (CB_*), with their results: CB_INSERTSTRING returns the position
    // used (-1 appends), CB_GETCURSEL returns CB_ERR when nothing is selected, and every
    // message with a position out of range returns CB_ERR. Entries are never sorted.
    // A combo-box message sent to a control that is not a combo box returns CB_ERR, so a
    // wrong id can never pass for a selection.
    LRESULT SendMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // CB_INSERTSTRING: wParam is the position, text the entry's text (a null pointer fails
    // with CB_ERR). Only texts come here: a literal 0 for lParam stays a number.
    template <class Text>
    requires(std::is_convertible_v<const Text&, std::u16string_view> &&
             !std::is_arithmetic_v<Text> && !std::is_null_pointer_v<Text>) LRESULT
        SendMessageW(UINT message, WPARAM wParam, const Text& text) {
        if constexpr (std::is_pointer_v<Text>) {
            if (text == nullptr) return CB_ERR;
        }
        return SendTextMessage(message, wParam, std::u16string_view(text));
    }

    BOOL SetWindowTextW(std::u16string_view text);
    const std::u16string& WindowText() const { return text_; }

    // The combo box's state, read by window systems and tests.
    int ItemCount() const { return static_cast<int>(items_.size()); }
    const std::u16string& ItemText(int index) const { return items_.at(index).text; }
    LPARAM ItemData(int index) const { return items_.at(index).data; }
    int CurSel() const { return curSel_; }

  private:
    friend class Dialog;  // applies the user's selection

    struct Item {
        std::u16string text;
        LPARAM data = 0;
    };

    LRESULT SendTextMessage(UINT message, WPARAM wParam, std::u16string_view text);
    bool IsComboBox() const { return item_.kind == DialogControlKind::kDropDownList; }
    LRESULT InsertString(int position, std::u16string_view text);
    LRESULT SetCurSel(int position);
    bool InRange(int position) const { return position >= 0 && position < ItemCount(); }

    Dialog* owner_;
    DialogItemTemplate item_;
    std::u16string text_;
    std::vector<Item> items_;
    int curSel_ = -1;
};

}  // namespace ktp
