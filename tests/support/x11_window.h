#pragma once
// A mapped top-level window with a title on an X display (":N"), for as long as the
// object lives, such as the sibling manufacturing tool's. Xlib's macros stay in its own
// file: they clash with the tests' headers.
#include <string>

namespace ktp::test {

class TitledX11Window {
  public:
    TitledX11Window(const std::string& display, const std::string& title);
    ~TitledX11Window();
    TitledX11Window(const TitledX11Window&) = delete;
    TitledX11Window& operator=(const TitledX11Window&) = delete;

    // False when the display could not be opened.
    bool ok() const { return display_ != nullptr; }
    // True when this window stands above `other` in the stacking order of the display's
    // top-level windows.
    bool StandsAbove(const TitledX11Window& other) const;

  private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace ktp::test
