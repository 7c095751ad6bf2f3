#pragma once
// What a user sees of a program's windows, read through the Win32 calls from another
// thread of the same program while the windows' own thread runs them.
#include <chrono>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace win32probe {

// The visible top-level window with this class and title, waited for; null on timeout.
HWND WaitForWindow(const wchar_t* className, const wchar_t* title,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits until the window is gone; false on timeout.
bool WaitUntilGone(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct ChildWindow {
    HWND window = nullptr;
    int id = 0;  // as a signed 16-bit id, so IDC_STATIC reads -1
    std::wstring className;
    std::wstring text;
    LONG style = 0;
};

// The window's children in creation order.
std::vector<ChildWindow> ChildrenOf(HWND window);
// A combo box's entries, in list order.
std::vector<std::wstring> ComboEntries(HWND comboBox);
// The icon a message box shows (STM_GETICON of its visible icon control), else null.
HICON MessageBoxIcon(HWND messageBox);

// Under Wine, before the program's first window: Wine draws the windows' frames and captions
// itself rather than leave them to a window manager (a virtual X server has none), so
// that screenshots show them. Does nothing on Windows.
void LetWineDrawFrames();
// The window's frame rectangle as it is on screen, as a 24-bit BMP file. False on failure.
bool SaveScreenshot(HWND window, const std::string& path);

}  // namespace win32probe
