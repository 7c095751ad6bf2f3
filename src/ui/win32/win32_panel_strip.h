#pragma once
// The strip under a dialog box's template area that shows what runs behind the dialog (the
// live test panel). It lives on a thread of its own, as a child window of the dialog box
// made by that thread, so that it keeps being read and painted once a second while the
// dialog's own thread blocks in a handler's sleeps and polls. The dialog box grows to hold
// it and shrinks back when it has nothing to show; the template's controls do not move.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ktp {

using PanelLines = std::function<std::vector<std::string>()>;

class Win32PanelStrip {
  public:
    // `dialog` (an HWND) as the template made it: its current size is the template's.
    // `font` (an HFONT): the dialog's.
    Win32PanelStrip(void* dialog, void* font, PanelLines lines);
    // Stops the strip's thread, which destroys its window first.
    ~Win32PanelStrip();
    Win32PanelStrip(const Win32PanelStrip&) = delete;
    Win32PanelStrip& operator=(const Win32PanelStrip&) = delete;

  private:
    void Run();
    void Update(void* strip);

    void* dialog_;
    void* font_;
    PanelLines lines_;
    int templateWidth_ = 0;  // the dialog box's outer size as the template made it
    int templateHeight_ = 0;
    int clientHeight_ = 0;  // its client area's height: where the strip begins
    std::wstring shown_;
    unsigned long threadId_ = 0;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace ktp
