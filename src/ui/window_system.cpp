/*
 * Turns the two standard cursor ids into cursors, any other id into null, and compares window
 * names case-folded.
 */
#include "ui/window_system.h"

#include "base/text.h"

namespace ktp {

HCURSOR WindowSystem::LoadCursorW(WORD id) const {
    if (id == IDC_ARROW || id == IDC_WAIT) return HCURSOR{id};
    return HCURSOR{};
}

bool WindowSystem::SameWindowName(std::u16string_view a, std::u16string_view b) {
    return FoldCase(a) == FoldCase(b);
}

}  // namespace ktp
