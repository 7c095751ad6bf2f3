/*
 * Turns a DialogTemplate into the bytes of a DLGTEMPLATE and its items. TemplateWriter appends
 * values to a byte vector, low byte first, and pads it to DWORD boundaries. ClassOf maps each
 * control kind to a predefined class atom and that class's style bits. DialogTemplateBytes writes
 * the header, caption and optional font, then each item on its own DWORD boundary.
 */
#include "ui/win32/dialog_template_bytes.h"

#include <string_view>
#include <utility>

#include "platform/windows_api.h"

namespace ktp {
namespace {

// The predefined window classes of a DLGITEMTEMPLATE, by atom.
constexpr uint16_t kButtonClass = 0x0080;
constexpr uint16_t kStaticClass = 0x0082;
constexpr uint16_t kComboBoxClass = 0x0085;
constexpr uint16_t kOrdinal = 0xFFFF;  // the next WORD is an atom, not a string

class TemplateWriter {
  public:
    // Low byte first: 0x1234 goes out as 0x34 then 0x12.
    void Word(uint16_t value) {
        bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Dword(uint32_t value) {
        Word(static_cast<uint16_t>(value & 0xFFFF));
        Word(static_cast<uint16_t>(value >> 16));
    }
    // Coordinates are signed 16-bit dialog units.
    void Short(int value) { Word(static_cast<uint16_t>(static_cast<int16_t>(value))); }
    // A null-terminated UTF-16 string.
    void Text(std::u16string_view text) {
        // Each UTF-16 unit is one WORD, and a zero WORD ends the string.
        for (const char16_t unit : text) Word(static_cast<uint16_t>(unit));
        Word(0);
    }
    // Counts from the start of the buffer, so item offsets are aligned only relative to where the
    // bytes begin.
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

struct WindowClass {
    uint16_t atom;
    DWORD style;  // the kind's own style bits
};

// Static text and any kind not named in the switch fall through to a left-aligned static.
WindowClass ClassOf(DialogControlKind kind) {
    switch (kind) {
        case DialogControlKind::kPushButton:
            return {kButtonClass, BS_PUSHBUTTON};
        case DialogControlKind::kDefPushButton:
            return {kButtonClass, BS_DEFPUSHBUTTON};
        case DialogControlKind::kDropDownList:
            return {kComboBoxClass, CBS_DROPDOWNLIST};
        case DialogControlKind::kStaticText:
            break;
    }
    return {kStaticClass, SS_LEFT};
}

}  // namespace

std::vector<uint8_t> DialogTemplateBytes(const DialogTemplate& dialogTemplate) {
    TemplateWriter out;
    const bool hasFont = !dialogTemplate.fontFace.empty();
    // DS_SETFONT is set only when a face is given, because that flag tells the reader that a point
    // size and face follow the caption.
    DWORD style = dialogTemplate.style & ~static_cast<DWORD>(DS_SETFONT);
    if (hasFont) style |= DS_SETFONT;
    out.Dword(style);
    out.Dword(0);  // extended style
    out.Word(static_cast<uint16_t>(dialogTemplate.items.size()));
    out.Short(dialogTemplate.x);
    out.Short(dialogTemplate.y);
    out.Short(dialogTemplate.cx);
    out.Short(dialogTemplate.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the standard dialog class
    out.Text(dialogTemplate.caption);
    if (hasFont) {
        out.Word(static_cast<uint16_t>(dialogTemplate.pointSize));
        out.Text(dialogTemplate.fontFace);
    }
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        // The caption and texts before each item may end mid-DWORD: for example, a three-unit
        // caption plus its terminator is 8 bytes, but an odd count leaves 2 bytes over.
        out.AlignToDword();
        const WindowClass windowClass = ClassOf(item.kind);
        // WS_CHILD and the class's own bits are always on, and the item's style adds to them.
        out.Dword(WS_CHILD | windowClass.style | item.style);
        out.Dword(0);  // extended style
        out.Short(item.x);
        out.Short(item.y);
        out.Short(item.cx);
        out.Short(item.cy);
        out.Word(static_cast<uint16_t>(item.id));  // IDC_STATIC is 0xFFFF here, as in resources
        out.Word(kOrdinal);
        out.Word(windowClass.atom);
        out.Text(item.text);
        out.Word(0);  // no creation data
    }
    return out.Take();
}

}  // namespace ktp
