#pragma once
// The terminal under the text window system: a grid of character cells to show, and the
// keys the user types. NcursesTerminal is the real one; tests can put a fake in its place.
#include <cstdint>
#include <optional>

#include "ui/term/canvas.h"

namespace ktp {

struct Key {
    enum class Code {
        kChar,  // a printable character (space included), in `ch`
        kEnter,
        kEscape,
        kTab,
        kBackTab,
        kUp,
        kDown,
        kLeft,
        kRight,
        kHome,
        kEnd,
        kPageUp,
        kPageDown,
        kF4,      // opens a drop-down list, as on the handheld
        kResize,  // the terminal changed size: draw again
        kHangUp,  // the terminal is gone: no key will ever come
        kOther,   // anything else; ignored
    };

    static Key Char(char32_t c) { return {Code::kChar, c}; }
    static Key Of(Code code) { return {code, 0}; }
    bool operator==(const Key&) const = default;

    Code code = Code::kOther;
    char32_t ch = 0;
};

struct TermSize {
    int rows = 0;
    int cols = 0;
};

class Terminal {
  public:
    virtual ~Terminal() = default;
    virtual TermSize Size() = 0;
    // Shows the canvas (as large as Size()) in place of what was shown before.
    virtual void Show(const Canvas& canvas) = 0;
    // The next key; waits at most timeoutMs (negative: until a key comes, or kHangUp).
    // Nothing when none came in time.
    virtual std::optional<Key> ReadKey(int timeoutMs) = 0;
};

}  // namespace ktp
