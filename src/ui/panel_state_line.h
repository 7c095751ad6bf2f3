#pragma once
// The live panel's first line says what the radio does ("TRANSMITTING 5180 MHz 6 Mbps"). The
// front-ends draw it apart so that it reads across the bench; this tells them which kind of
// line it is, from its words.
#include <array>
#include <string_view>

namespace ktp {

enum class PanelStateLook {
    kNone,       // not a state line
    kRadiating,  // transmitting, radiating a carrier or receiving in its test
    kTestMode,   // in test mode, nothing going out yet
    kIdle,       // not in test mode
};

// `line` in UTF-16 (as every front-end holds it); a busy mark "[|] " before it is skipped.
inline PanelStateLook LookOfPanelLine(std::u16string_view line) {
    if (line.size() > 4 && line[0] == u'[' && line[2] == u']' && line[3] == u' ') {
        line.remove_prefix(4);
    }
    constexpr std::array<std::u16string_view, 3> kRadiating = {u"TRANSMITTING ", u"CARRIER ",
                                                               u"RECEIVING "};
    for (std::u16string_view words : kRadiating) {
        if (line.starts_with(words)) return PanelStateLook::kRadiating;
    }
    if (line.starts_with(u"TX TEST MODE ")) return PanelStateLook::kTestMode;
    if (line.starts_with(u"NOT IN TEST MODE")) return PanelStateLook::kIdle;
    return PanelStateLook::kNone;
}

}  // namespace ktp
