#pragma once
// Dialog units to pixels, as the handheld computes them: a horizontal unit is a quarter of
// the dialog font's average character width, a vertical unit an eighth of its height.
namespace ktp {

struct DialogBaseUnits {
    int cx = 0;  // average character width, pixels
    int cy = 0;  // character height, pixels
};

// The base units of a font, from the width of "A".."Z" "a".."z" set in it and its height.
DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int height);

struct PixelRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

// MapDialogRect: the edges are mapped, so controls that touch in dialog units touch on
// the screen too.
PixelRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units);

}  // namespace ktp
