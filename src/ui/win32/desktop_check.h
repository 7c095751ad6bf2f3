#pragma once
// Whether this process can open windows at all: under Wine without a display (or on a
// wineserver whose desktop was started without one) every window fails, and a dialog box
// that cannot be made would end the program without a word.
#include <string>

namespace ktp {

// True when a window can be created; else false with the system's reason in *why.
bool WindowsCanOpen(std::string* why);

}  // namespace ktp
