#pragma once
// The dialog's font on this desktop, and the dialog units it gives.
#include <QFont>

#include "ui/dialog_template.h"
#include "ui/dialog_units.h"

namespace ktp {

// The template's face at its point size. The handheld's own faces ("System" and the shell
// dialog faces) are not installed here; they become the desktop's general font, as is any
// other face that is not installed.
QFont DialogFont(const DialogTemplate& dialogTemplate);

// The font's average character width and height in pixels.
DialogBaseUnits MeasureBaseUnits(const QFont& font);

}  // namespace ktp
