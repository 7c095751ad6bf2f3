/*
 * Drives the real terminal through ncurses's wide-character calls. Open checks the standard
 * streams, sets the locale and the input modes, and the destructor's endwin undoes that. Show
 * copies a canvas cell by cell to the screen, mapping styles to attributes and frame pieces to the
 * terminal's line drawing. ReadKey waits for one key, and KeyOf turns ncurses's result into the
 * program's Key codes.
 */
#include "ui/term/ncurses_terminal.h"

#include <curses.h>

#include <cerrno>
#include <clocale>
#include <cwchar>

#include "platform/process/console.h"

namespace ktp {
namespace {

// Escape alone is the cancel request: wait only briefly for the rest of a key sequence.
constexpr int kEscapeDelayMs = 25;

// Each style maps to one attribute; kNormal, and any value not listed, gives A_NORMAL.
attr_t AttributesOf(CellStyle style) {
    switch (style) {
        case CellStyle::kBold:
            return A_BOLD;
        case CellStyle::kReverse:
            return A_REVERSE;
        case CellStyle::kDim:
            return A_DIM;
        case CellStyle::kNormal:
            break;
    }
    return A_NORMAL;
}

// The frame's lines go out as the terminal's own line drawing, which terminals without
// Unicode can show as well.
const chtype* LineDrawing(char32_t c) {
    // Only the six frame pieces map to line drawing; any other character gets null and is written
    // as text.
    switch (c) {
        case kLineHorizontal:
            return &ACS_HLINE;
        case kLineVertical:
            return &ACS_VLINE;
        case kCornerTopLeft:
            return &ACS_ULCORNER;
        case kCornerTopRight:
            return &ACS_URCORNER;
        case kCornerBottomLeft:
            return &ACS_LLCORNER;
        case kCornerBottomRight:
            return &ACS_LRCORNER;
        default:
            return nullptr;
    }
}

std::optional<Key> KeyOf(int result, wint_t code) {
    // ERR reaches here only from a timed read that ran out; ReadKey handles an untimed ERR itself.
    if (result == ERR) return std::nullopt;
    // KEY_CODE_YES means code holds a function key decoded from terminfo, not a character; any
    // function key not listed becomes kOther.
    if (result == KEY_CODE_YES) {
        switch (code) {
            case KEY_ENTER:
                return Key::Of(Key::Code::kEnter);
            case KEY_BTAB:
                return Key::Of(Key::Code::kBackTab);
            case KEY_UP:
                return Key::Of(Key::Code::kUp);
            case KEY_DOWN:
                return Key::Of(Key::Code::kDown);
            case KEY_LEFT:
                return Key::Of(Key::Code::kLeft);
            case KEY_RIGHT:
                return Key::Of(Key::Code::kRight);
            case KEY_HOME:
                return Key::Of(Key::Code::kHome);
            case KEY_END:
                return Key::Of(Key::Code::kEnd);
            case KEY_PPAGE:
                return Key::Of(Key::Code::kPageUp);
            case KEY_NPAGE:
                return Key::Of(Key::Code::kPageDown);
            case KEY_F(4):
                return Key::Of(Key::Code::kF4);
            case KEY_RESIZE:
                return Key::Of(Key::Code::kResize);
            default:
                return Key::Of(Key::Code::kOther);
        }
    }
    // Both CR and LF count as Enter, since nonl leaves the Enter key's CR untranslated.
    switch (code) {
        case L'\r':
        case L'\n':
            return Key::Of(Key::Code::kEnter);
        case L'\t':
            return Key::Of(Key::Code::kTab);
        case 27:
            return Key::Of(Key::Code::kEscape);
        default:
            // Control characters and DEL become kOther; every other code point, non-ASCII letters
            // included, is passed on as a character.
            if (code < 0x20 || code == 0x7F) return Key::Of(Key::Code::kOther);
            return Key::Char(static_cast<char32_t>(code));
    }
}

}  // namespace

std::unique_ptr<NcursesTerminal> NcursesTerminal::Open(std::string* error) {
    // Both streams must be terminals. `error` must not be null, since every failure writes to it.
    if (!StandardInputIsTerminal() || !StandardOutputIsTerminal()) {
        *error = "standard input and output must be a terminal";
        return nullptr;
    }
    // Without this, the wide-character calls would work in the C locale and could not decode or
    // show non-ASCII text.
    std::setlocale(LC_ALL, "");  // wide characters in the terminal's own encoding
    set_escdelay(kEscapeDelayMs);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        *error = "cannot drive this terminal (TERM is not set or not known)";
        return nullptr;
    }
    cbreak();  // Ctrl-C still interrupts: ncurses restores the terminal on the way out
    noecho();
    nonl();
    // Turns the terminal's sequences for arrows, Page keys, Home, End, F4 and Back-Tab into the
    // KEY_ codes KeyOf expects.
    keypad(stdscr, TRUE);
    curs_set(0);
    // Built with new because the constructor is private, out of make_unique's reach.
    return std::unique_ptr<NcursesTerminal>(new NcursesTerminal());
}

NcursesTerminal::~NcursesTerminal() {
    endwin();
}

TermSize NcursesTerminal::Size() {
    // ncurses updates LINES and COLS when it reports KEY_RESIZE, so the size follows a resize once
    // that key has been read.
    return {LINES, COLS};
}

void NcursesTerminal::Show(const Canvas& canvas) {
    // erase clears only ncurses's copy of the screen; refresh then sends just the cells that
    // differ, so redrawing everything each time stays cheap.
    erase();
    // Cells outside the terminal are dropped, and a canvas smaller than the terminal leaves the
    // rest blank.
    for (int row = 0; row < canvas.rows() && row < LINES; ++row) {
        for (int col = 0; col < canvas.cols() && col < COLS; ++col) {
            const Cell& cell = canvas.At(row, col);
            const attr_t attributes = AttributesOf(cell.style);
            // The bottom-right cell is written too: ncurses takes care not to scroll.
            if (const chtype* line = LineDrawing(cell.ch)) {
                mvaddch(row, col, *line | attributes);
                continue;
            }
            // setcchar takes a null-terminated wide string; the cell's character is written with
            // colour pair 0.
            const wchar_t text[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
            cchar_t shown;
            setcchar(&shown, text, attributes, 0, nullptr);
            mvadd_wch(row, col, &shown);
        }
    }
    refresh();
}

std::optional<Key> NcursesTerminal::ReadKey(int timeoutMs) {
    // A negative timeout waits for ever; zero only polls.
    timeout(timeoutMs < 0 ? -1 : timeoutMs);
    for (;;) {
        wint_t code = 0;
        // Cleared so that a value left by an earlier call is not read as this call's cause.
        errno = 0;
        const int result = get_wch(&code);
        // A timed read returns even without a key (as null). Only an untimed wait loops, and only
        // after an interrupted call (EINTR).
        if (result != ERR || timeoutMs >= 0) return KeyOf(result, code);
        // A wait for a key that ends without one: a signal, or the terminal is gone.
        if (errno != EINTR) return Key::Of(Key::Code::kHangUp);
    }
}

}  // namespace ktp
