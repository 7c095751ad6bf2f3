/*
 * Runs a dialog as a text form: the template is laid out in cells once, focus_ names the focused
 * control, listOpen_ and highlight_ track an open drop-down, and a typed prefix drives list
 * search. HandleKey turns keys into the dialog's UserSelect, UserCommand and UserCancel, and Draw
 * paints the same state onto a Canvas, so a caller draws after each key. Only visible tab-stop
 * lists and buttons take the focus; static text is only drawn. Every focus move closes the list
 * and ends the search.
 */
#include "ui/term/dialog_form.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/text.h"

namespace ktp {
namespace {

// Characters typed within this time make one search ("3" then "6" finds "36").
constexpr uint64_t kSearchPauseMs = 1000;

bool Visible(const Control& control) {
    return (control.Template().style & WS_VISIBLE) != 0;
}

// 0x1F600 becomes 0xD83D 0xDE00.
std::u16string ToU16(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// Only the text's prefix is folded, so the prefix must come already folded, as Search passes it.
bool StartsWithFolded(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && FoldCase(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

DialogForm::DialogForm(Dialog& dialog) : dialog_(dialog), layout_(LayOutForm(dialog.Template())) {}

bool DialogForm::IsList(int index) const {
    return dialog_.Controls()[index].Kind() == DialogControlKind::kDropDownList;
}

bool DialogForm::IsButton(int index) const {
    const DialogControlKind kind = dialog_.Controls()[index].Kind();
    return kind == DialogControlKind::kPushButton || kind == DialogControlKind::kDefPushButton;
}

// Static text never takes the focus, even with WS_TABSTOP; a list or button needs WS_VISIBLE and
// WS_TABSTOP both.
bool DialogForm::Focusable(int index) const {
    const Control& control = dialog_.Controls()[index];
    return Visible(control) && (control.Template().style & WS_TABSTOP) != 0 &&
           (IsList(index) || IsButton(index));
}

void DialogForm::FocusFirstTabStop() {
    const int count = static_cast<int>(dialog_.Controls().size());
    for (int k = 0; k < count; ++k) {
        if (Focusable(k)) {
            MoveFocus(k);
            return;
        }
    }
}

void DialogForm::MoveFocus(int index) {
    focus_ = index;
    listOpen_ = false;
    typed_.clear();
}

// Steps cyclically from `from`; with no focus (-1) forward starts at control 0 and backward at the
// last. Gives -1 when nothing is focusable, and `from` itself when it is the only tab stop.
int DialogForm::NextTabStop(int from, int direction) const {
    const int count = static_cast<int>(dialog_.Controls().size());
    int k = from < 0 ? (direction > 0 ? -1 : 0) : from;
    for (int step = 0; step < count; ++step) {
        k = (k + direction + count) % count;
        if (Focusable(k)) return k;
    }
    return -1;
}

void DialogForm::StepFocus(int direction) {
    const int next = NextTabStop(focus_, direction);
    if (next >= 0) MoveFocus(next);
}

// The next tab stop when it is the OK or Cancel button and a list choice came since the last
// click, with the list closed; otherwise -1.
int DialogForm::ClosingButtonNext() const {
    if (!chosenSinceClick_ || listOpen_ || focus_ < 0) return -1;
    const int next = NextTabStop(focus_, 1);
    if (next < 0 || next == focus_ || !IsButton(next)) return -1;
    const int id = dialog_.Controls()[next].GetDlgCtrlID();
    return id == IDOK || id == IDCANCEL ? next : -1;
}

void DialogForm::MoveFocusToward(const Key::Code direction) {
    if (focus_ < 0) {
        FocusFirstTabStop();
        return;
    }
    const CellRect& from = layout_.controls[focus_].box;
    const int count = static_cast<int>(dialog_.Controls().size());
    int best = -1;
    long bestScore = LONG_MAX;
    for (int k = 0; k < count; ++k) {
        if (k == focus_ || !Focusable(k)) continue;
        const CellRect& to = layout_.controls[k].box;
        const int rows = to.row - from.row;
        const int cols = to.col - from.col;
        long score = 0;
        switch (direction) {
            case Key::Code::kDown:
            case Key::Code::kUp: {
                const int ahead = direction == Key::Code::kDown ? rows : -rows;
                if (ahead <= 0) continue;
                // Rows weigh 1000 times columns: one row down and 30 across (1030) beats two rows
                // straight down (2000).
                score = ahead * 1000L + std::abs(cols);  // the nearest row first
                break;
            }
            case Key::Code::kRight:
            case Key::Code::kLeft: {
                const int ahead = direction == Key::Code::kRight ? cols : -cols;
                // Left and Right only reach controls on exactly the same row; with none, the focus
                // stays.
                if (ahead <= 0 || rows != 0) continue;
                score = ahead;
                break;
            }
            default:
                return;
        }
        if (score < bestScore) {
            bestScore = score;
            best = k;
        }
    }
    if (best >= 0) MoveFocus(best);
}

// Always closes the list; the entry already selected or one out of range sends nothing and gives
// kNone.
DialogForm::Outcome DialogForm::Choose(int index) {
    const Control& list = dialog_.Controls()[focus_];
    listOpen_ = false;
    if (index < 0 || index >= list.ItemCount() || index == list.CurSel()) return Outcome::kNone;
    dialog_.UserSelect(list.GetDlgCtrlID(), index);
    chosenSinceClick_ = true;
    return Outcome::kSelected;
}

// An empty list does not open; the highlight starts on the selection, or entry 0 when none,
// scrolled to the top.
void DialogForm::OpenList() {
    const Control& list = dialog_.Controls()[focus_];
    if (list.ItemCount() == 0) return;
    listOpen_ = true;
    firstShown_ = 0;
    MoveHighlight(std::max(0, list.CurSel()));
}

// Scrolls just enough to keep the highlight among listRows shown: with 5 rows and firstShown_ 0,
// highlighting 7 sets firstShown_ to 3.
void DialogForm::MoveHighlight(int index) {
    const int count = dialog_.Controls()[focus_].ItemCount();
    if (count == 0) return;
    highlight_ = std::clamp(index, 0, count - 1);
    const int shown = layout_.controls[focus_].listRows;
    if (highlight_ < firstShown_) firstShown_ = highlight_;
    if (highlight_ >= firstShown_ + shown) firstShown_ = highlight_ - shown + 1;
}

int DialogForm::Search(char32_t typed, uint64_t nowMs) {
    const Control& list = dialog_.Controls()[focus_];
    const int count = list.ItemCount();
    // A pause over kSearchPauseMs since the last character starts a new prefix.
    if (nowMs - typedAt_ > kSearchPauseMs) typed_.clear();
    typedAt_ = nowMs;
    const std::u16string one = FoldCase(ToU16(typed));
    const std::u16string wanted = typed_ + one;
    for (int k = 0; k < count; ++k) {
        if (StartsWithFolded(list.ItemText(k), wanted)) {
            typed_ = wanted;
            return k;
        }
    }
    // No entry goes on like that: the character starts a new search, after the current
    // entry, so that typing one letter again steps through the entries it begins.
    const int current = listOpen_ ? highlight_ : list.CurSel();
    for (int step = 1; step <= count; ++step) {
        // max with -1 starts at entry 0 when nothing is selected. With apple, avocado, banana and
        // apple chosen, typing a again within the pause finds no "aa" and lands on avocado.
        const int k = (std::max(current, -1) + step + count) % count;
        if (StartsWithFolded(list.ItemText(k), one)) {
            typed_ = one;
            return k;
        }
    }
    typed_.clear();
    return -1;
}

DialogForm::Outcome DialogForm::HandleKey(const Key& key, uint64_t nowMs) {
    if (focus_ < 0 && key.code != Key::Code::kEscape) {
        // Nothing has the focus (OnInitDialog set it elsewhere, or there is no tab stop):
        // a key only brings it to the first control, it must not click anything unseen.
        FocusFirstTabStop();
        return Outcome::kNone;
    }
    const bool list = focus_ >= 0 && IsList(focus_);
    // Taken before the prefix is cleared: a space continues a recent list search, as in "new
    // york", instead of acting as Enter.
    const bool searching = !typed_.empty() && nowMs - typedAt_ <= kSearchPauseMs;
    const int count = list ? dialog_.Controls()[focus_].ItemCount() : 0;
    const int current = list ? dialog_.Controls()[focus_].CurSel() : -1;
    if (key.code != Key::Code::kChar) typed_.clear();

    switch (key.code) {
        case Key::Code::kEscape:
            if (listOpen_) {
                listOpen_ = false;
                return Outcome::kNone;
            }
            dialog_.UserCancel();
            return Outcome::kCommand;
        case Key::Code::kTab:
        case Key::Code::kBackTab:
            StepFocus(key.code == Key::Code::kTab ? 1 : -1);
            return Outcome::kNone;
        case Key::Code::kChar:
            // Outside a search, Space falls through to the Enter handling below.
            if (key.ch == U' ' && !(list && searching)) break;  // Space acts as Enter
            if (list) {
                const int found = Search(key.ch, nowMs);
                if (found < 0) return Outcome::kNone;
                // With the list open a match only moves the highlight; closed, the match is chosen
                // and sent at once.
                if (listOpen_) {
                    MoveHighlight(found);
                    return Outcome::kNone;
                }
                const Outcome outcome = Choose(found);
                return outcome;
            }
            return Outcome::kNone;
        default:
            break;
    }

    // While the list is open nothing reaches the dialog until Enter or Space chooses; unlisted
    // keys are ignored.
    if (listOpen_) {
        const int shown = layout_.controls[focus_].listRows;
        switch (key.code) {
            case Key::Code::kEnter:
            case Key::Code::kChar:  // Space
                return Choose(highlight_);
            case Key::Code::kF4:
                listOpen_ = false;
                return Outcome::kNone;
            case Key::Code::kUp:
                MoveHighlight(highlight_ - 1);
                return Outcome::kNone;
            case Key::Code::kDown:
                MoveHighlight(highlight_ + 1);
                return Outcome::kNone;
            case Key::Code::kPageUp:
                MoveHighlight(highlight_ - shown);
                return Outcome::kNone;
            case Key::Code::kPageDown:
                MoveHighlight(highlight_ + shown);
                return Outcome::kNone;
            case Key::Code::kHome:
                MoveHighlight(0);
                return Outcome::kNone;
            case Key::Code::kEnd:
                MoveHighlight(count - 1);
                return Outcome::kNone;
            default:
                return Outcome::kNone;
        }
    }

    switch (key.code) {
        case Key::Code::kEnter:
        case Key::Code::kChar:  // Space
        case Key::Code::kF4:
            // On a list Enter, Space and F4 open it; on a button Enter and Space click and F4 does
            // nothing.
            if (list) {
                OpenList();
                return Outcome::kNone;
            }
            if (key.code == Key::Code::kF4) return Outcome::kNone;
            chosenSinceClick_ = false;
            dialog_.UserCommand(dialog_.Controls()[focus_].GetDlgCtrlID(), BN_CLICKED);
            return Outcome::kCommand;
        case Key::Code::kLeft:
        case Key::Code::kRight:
            if (list) {
                if (count == 0) return Outcome::kNone;
                const int step = key.code == Key::Code::kRight ? 1 : -1;
                // Steps the selection without opening the list, stopping at the ends; with no
                // selection either arrow picks entry 0.
                return Choose(current < 0 ? 0 : std::clamp(current + step, 0, count - 1));
            }
            MoveFocusToward(key.code);
            return Outcome::kNone;
        case Key::Code::kUp:
        case Key::Code::kDown:
            MoveFocusToward(key.code);
            return Outcome::kNone;
        case Key::Code::kHome:
        case Key::Code::kEnd:
        case Key::Code::kPageUp:
        case Key::Code::kPageDown: {
            if (!list || count == 0) return Outcome::kNone;
            const int shown = layout_.controls[focus_].listRows;
            // With no selection, paging counts from entry 0: with 4 rows shown, PageDown picks
            // entry 4.
            const int from = std::max(current, 0);
            switch (key.code) {
                case Key::Code::kHome:
                    return Choose(0);
                case Key::Code::kEnd:
                    return Choose(count - 1);
                case Key::Code::kPageUp:
                    return Choose(std::max(from - shown, 0));
                default:
                    return Choose(std::min(from + shown, count - 1));
            }
        }
        default:
            return Outcome::kNone;
    }
}

void DialogForm::Draw(Canvas& canvas, int top, int left) const {
    const DialogTemplate& dialogTemplate = dialog_.Template();
    canvas.Fill(top, left, FrameRows(), FrameCols(), U' ');
    canvas.Frame(top, left, FrameRows(), FrameCols());
    canvas.Put(top, left + 2, u" ", CellStyle::kNormal);
    // The caption is cut to FrameCols() - 6 cells to keep the corners; its width places the
    // closing space.
    const int captionWidth =
        canvas.Put(top, left + 3, dialogTemplate.caption, CellStyle::kBold, FrameCols() - 6);
    canvas.Put(top, left + 3 + captionWidth, u" ", CellStyle::kNormal);
    const int count = static_cast<int>(dialog_.Controls().size());
    // Controls sit one cell inside the border; the open list is drawn last so it covers what lies
    // under it.
    for (int k = 0; k < count; ++k) DrawControl(canvas, top + 1, left + 1, k);
    if (listOpen_) DrawOpenList(canvas, top + 1, left + 1);
}

void DialogForm::DrawControl(Canvas& canvas, int top, int left, int index) const {
    const Control& control = dialog_.Controls()[index];
    if (!Visible(control)) return;
    const ControlCells& cells = layout_.controls[index];
    const int row = top + cells.box.row;
    const int col = left + cells.box.col;
    const int width = cells.box.width;
    const CellStyle style = index == focus_ ? CellStyle::kReverse : CellStyle::kNormal;
    switch (control.Kind()) {
        case DialogControlKind::kStaticText:
            canvas.Put(row, col, control.WindowText(), CellStyle::kNormal, cells.textRoom);
            break;
        case DialogControlKind::kPushButton:
        case DialogControlKind::kDefPushButton: {
            const std::u16string& text = control.WindowText();
            const int textWidth = static_cast<int>(text.size());
            // "[ OK ]" when the text plus four fits, else "[OK]", cut to the box and centred: "[
            // OK ]" in 10 cells starts 2 in.
            const bool roomy = textWidth + 4 <= width;
            const std::u16string face = roomy ? u"[ " + text + u" ]" : u"[" + text + u"]";
            const int faceWidth = std::min(static_cast<int>(face.size()), std::max(width, 2));
            canvas.Fill(row, col, 1, width, U' ', style);
            canvas.Put(row, col + (width - faceWidth) / 2, face, style, faceWidth);
            break;
        }
        case DialogControlKind::kDropDownList: {
            const std::u16string selected =
                control.CurSel() >= 0 ? control.ItemText(control.CurSel()) : u"";
            canvas.Fill(row, col, 1, width, U' ', style);
            canvas.Put(row, col, u"[", style);
            // width - 4 cells leave room for "[" and the "v]" at the right end.
            canvas.Put(row, col + 1, selected, style, std::max(0, width - 4));
            canvas.Put(row, col + width - 2, u"v]", style);
            break;
        }
    }
}

void DialogForm::DrawOpenList(Canvas& canvas, int top, int left) const {
    const Control& list = dialog_.Controls()[focus_];
    const ControlCells& cells = layout_.controls[focus_];
    const int row = top + cells.box.row + 1;
    const int col = left + cells.box.col;
    const int width = cells.box.width;
    const int shown = std::min(cells.listRows, list.ItemCount());
    canvas.Fill(row, col, shown + 2, width, U' ');
    canvas.Frame(row, col, shown + 2, width);
    for (int k = 0; k < shown; ++k) {
        const int entry = firstShown_ + k;
        if (entry >= list.ItemCount()) break;
        const CellStyle style = entry == highlight_ ? CellStyle::kReverse : CellStyle::kNormal;
        canvas.Fill(row + 1 + k, col + 1, 1, width - 2, U' ', style);
        canvas.Put(row + 1 + k, col + 1, list.ItemText(entry), style, width - 2);
    }
    // More entries above or below than the list shows.
    if (firstShown_ > 0) canvas.Put(row, col + width - 2, u"^");
    if (firstShown_ + shown < list.ItemCount()) canvas.Put(row + shown + 1, col + width - 2, u"v");
}

}  // namespace ktp
