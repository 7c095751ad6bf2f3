#pragma once
// The message map of a dialog class: which member handles which notification of which
// control. A class's map names its base class's map, which is searched after it, so a
// derived dialog lists only its own entries.
#include <span>

#include "ui/win_user.h"

namespace ktp {

class Dialog;

using DialogHandler = void (Dialog::*)();

struct MessageMapEntry {
    int id;     // control id
    UINT code;  // notification: BN_CLICKED, CBN_SELCHANGE
    DialogHandler handler;
};

struct MessageMap {
    const MessageMap* base;  // searched after this map; null ends the chain
    std::span<const MessageMapEntry> entries;
};

// ON_BN_CLICKED / ON_CBN_SELCHANGE: entries for a member of a class derived from Dialog.
template <class D>
constexpr MessageMapEntry OnBnClicked(int id, void (D::*handler)()) {
    return {id, BN_CLICKED, static_cast<DialogHandler>(handler)};
}
template <class D>
constexpr MessageMapEntry OnCbnSelchange(int id, void (D::*handler)()) {
    return {id, CBN_SELCHANGE, static_cast<DialogHandler>(handler)};
}

}  // namespace ktp
