#pragma once
// A message box in a terminal: a modal prompt over the dialog, captioned with the
// application's name, its icon shown as a word, the text wrapped to fit, one OK button.
#include <string>
#include <string_view>
#include <vector>

#include "ui/term/canvas.h"
#include "ui/win_user.h"

namespace ktp {

// "Error" for the error icon, "Information" for the information icon, empty otherwise.
std::u16string_view IconWord(UINT type);

// The text in lines of at most `width` cells, broken between words where it can be and
// at its own line breaks; a word longer than a line is cut.
std::vector<std::u16string> WrapText(std::u16string_view text, int width);

// Draws the prompt centred on the canvas.
void DrawMessagePrompt(Canvas& canvas, std::u16string_view caption, std::u16string_view text,
                       UINT type);

}  // namespace ktp
