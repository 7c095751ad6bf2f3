#pragma once
// A dialog template as DialogBoxIndirectParamW reads it from memory: the DLGTEMPLATE header
// (style, control count, frame in dialog units, no menu, the standard dialog class, the
// caption, the font), then one DLGITEMTEMPLATE per control on a DWORD boundary, each
// naming its predefined window class by atom.
#include <cstdint>
#include <vector>

#include "ui/dialog_template.h"

namespace ktp {

// The bytes start on a DWORD boundary (operator new aligns every vector's storage beyond
// that), as DialogBoxIndirectParamW requires.
std::vector<uint8_t> DialogTemplateBytes(const DialogTemplate& dialogTemplate);

}  // namespace ktp
