#pragma once
// A running dialog as a form of character cells: draws its frame, caption and controls
// from their current state, keeps the keyboard focus and the open drop-down list, and turns
// keys into the user's actions on the dialog (the same calls a window's clicks make).
//
// Keys: Tab and Shift-Tab go round the controls in tab order; the arrow keys move between
// them by position, except that Left and Right choose the previous or next entry of a
// list. Typing the start of an entry (letters or digits, "36", "6 M") chooses it. Enter,
// Space or F4 opens a list, where Up, Down, Page Up, Page Down, Home, End and typing move
// the highlight, Enter or Space chooses and Escape closes it unchosen. Enter or Space on a
// button clicks it. Escape elsewhere is the cancel request.
#include <cstdint>
#include <string>

#include "ui/dialog.h"
#include "ui/term/canvas.h"
#include "ui/term/form_layout.h"
#include "ui/term/terminal.h"

namespace ktp {

class DialogForm {
  public:
    enum class Outcome {
        kNone,      // only the form changed (focus, the open list)
        kSelected,  // the user chose an entry
        kCommand,   // a button was clicked or the cancel request made: a handler ran
    };

    explicit DialogForm(Dialog& dialog);

    // The focus goes to the first visible tab-stop control, as after WM_INITDIALOG.
    void FocusFirstTabStop();
    // A key typed while the dialog waits for input. nowMs orders the typed characters of
    // a search: a pause of more than a second starts a new one.
    Outcome HandleKey(const Key& key, uint64_t nowMs);

    // The frame (caption in its top border) with its top-left corner at (top, left).
    void Draw(Canvas& canvas, int top, int left) const;
    int FrameRows() const { return layout_.rows + 2; }
    int FrameCols() const { return layout_.cols + 2; }

    Dialog& Owner() const { return dialog_; }
    // For tests and the window system: the focused control (template order), -1 for none.
    int Focus() const { return focus_; }
    bool ListOpen() const { return listOpen_; }
    int Highlight() const { return highlight_; }
    // The control Tab (direction 1) or Shift-Tab (-1) moves the focus to from `from`; -1 for
    // none.
    int NextTabStop(int from, int direction) const;
    // Once the user has chosen an entry and until a button is clicked: the button that Tab
    // goes to next when that button closes the dialog (OK or Cancel), else -1. Whoever picks
    // the lists and then presses Tab, Enter is about to leave rather than commit.
    int ClosingButtonNext() const;

  private:
    bool Focusable(int index) const;
    bool IsList(int index) const;
    bool IsButton(int index) const;
    void MoveFocus(int index);
    void StepFocus(int direction);  // tab order
    void MoveFocusToward(const Key::Code direction);
    Outcome Choose(int index);  // selects an entry of the focused list
    void OpenList();
    void MoveHighlight(int index);
    int Search(char32_t typed, uint64_t nowMs);
    void DrawControl(Canvas& canvas, int top, int left, int index) const;
    void DrawOpenList(Canvas& canvas, int top, int left) const;

    Dialog& dialog_;
    FormLayout layout_;
    int focus_ = -1;
    bool listOpen_ = false;
    int highlight_ = -1;  // the open list's highlighted entry
    int firstShown_ = 0;  // the open list's first visible entry
    std::u16string typed_;
    uint64_t typedAt_ = 0;
    bool chosenSinceClick_ = false;
};

}  // namespace ktp
