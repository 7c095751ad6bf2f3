/*
 * Helpers a UI test uses to find, inspect and capture a program's windows through Win32 calls.
 * WaitForWindow and WaitUntilGone poll every 20 ms against a steady-clock deadline. ChildrenOf
 * lists a window's direct children with class, control id, text and style, and MessageBoxIcon
 * scans that list for a visible icon control. SaveScreenshot copies the window's screen rectangle
 * into a memory bitmap, reads it back as 24-bit rows and writes them behind BMP headers built byte
 * by byte with PutLe. LetWineDrawFrames writes a per-user Wine setting only when the process runs
 * under Wine.
 */
#include "window_probe.h"

#include <cstdint>
#include <fstream>
#include <thread>

namespace win32probe {
namespace {

// Text longer than 511 characters is cut to fit the buffer and its terminator; a failed read
// leaves the zeroed buffer, so the result is empty.
std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Appends the low `bytes` bytes of value, least significant first, as BMP fields are stored:
// 0x4D42 with 2 bytes gives 0x42 ('B') and then 0x4D ('M').
void PutLe(std::vector<char>& out, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

}  // namespace

HWND WaitForWindow(const wchar_t* className, const wchar_t* title,
                   std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A do-while, so a zero timeout still makes one look; the loop can overrun the deadline by up
    // to one 20 ms sleep.
    do {
        HWND window = FindWindowW(className, title);
        // A window that exists but is not yet visible counts as not there yet.
        if (window != nullptr && IsWindowVisible(window)) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

bool WaitUntilGone(HWND window, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // A destroyed handle and a hidden window both count as gone.
        if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void LetWineDrawFrames() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and Windows' does not, so on Windows this returns
    // without touching the registry.
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return;
    static const wchar_t kNo[] = L"N";
    // sizeof kNo counts the terminating null, so the byte count covers both wide characters. The
    // call's result is ignored.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Decorated", REG_SZ, kNo,
                    sizeof kNo);
}

std::vector<ChildWindow> ChildrenOf(HWND window) {
    std::vector<ChildWindow> children;
    // GW_CHILD gives the first child and GW_HWNDNEXT each sibling after it; grandchildren are not
    // listed.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        children.push_back({child, static_cast<int16_t>(GetDlgCtrlID(child)), className,
                            TextOf(child), GetWindowLongW(child, GWL_STYLE)});
    }
    return children;
}

std::vector<std::wstring> ComboEntries(HWND comboBox) {
    std::vector<std::wstring> entries;
    // CB_GETCOUNT returns CB_ERR (-1) on failure, so the loop then runs zero times and the list is
    // empty.
    const auto count = SendMessageW(comboBox, CB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < count; ++k) {
        wchar_t buffer[256] = {};
        // Entries of 256 or more characters are skipped rather than overflow the buffer, so the
        // list can be shorter than the combo box and later indexes shift.
        if (SendMessageW(comboBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(k), 0) >= 256) continue;
        SendMessageW(comboBox, CB_GETLBTEXT, static_cast<WPARAM>(k),
                     reinterpret_cast<LPARAM>(buffer));
        entries.emplace_back(buffer);
    }
    return entries;
}

HICON MessageBoxIcon(HWND messageBox) {
    for (const ChildWindow& child : ChildrenOf(messageBox)) {
        // SS_ICON is a value in the style's type field rather than a flag, so the type bits are
        // masked out first. Hidden icon controls are passed over.
        if (child.className == L"Static" && (child.style & SS_TYPEMASK) == SS_ICON &&
            IsWindowVisible(child.window)) {
            return reinterpret_cast<HICON>(SendMessageW(child.window, STM_GETICON, 0, 0));
        }
    }
    return nullptr;
}

bool SaveScreenshot(HWND window, const std::string& path) {
    RECT frame{};
    if (!GetWindowRect(window, &frame)) return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) return false;
    // The copy comes from the screen, so anything overlapping the window's rectangle at that
    // moment is in the image too.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied =
        BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != FALSE;
    // The bitmap is deselected before GetDIBits reads it, since GetDIBits requires a bitmap that
    // is not selected into a DC.
    SelectObject(memory, old);

    // Bottom-up rows of BGR pixels, each row padded to four bytes.
    const int rowBytes = (width * 3 + 3) & ~3;
    // Width 101 gives 303 bytes of pixels per row, rounded up to 304.
    std::vector<char> pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height asks for bottom-up rows, the order a BMP file stores, so the pixels are
    // written unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // GetDIBits returns the number of rows copied; anything short of the full height counts as
    // failure.
    const bool read = copied && GetDIBits(memory, bitmap, 0, static_cast<UINT>(height),
                                          pixels.data(), &info, DIB_RGB_COLORS) == height;
    // Released before the failure return, so the GDI objects and screen DC are freed on both
    // paths.
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!read) return false;

    std::vector<char> file;
    // A 14-byte file header then a 40-byte info header, so the pixels start at offset 54.
    const uint32_t headers = 14 + 40;
    PutLe(file, 0x4D42, 2);  // "BM"
    // Total file size: a 101 by 2 window gives 304 * 2 + 54 = 662 bytes.
    PutLe(file, headers + static_cast<uint32_t>(pixels.size()), 4);
    // Both reserved 16-bit fields, written as one zero word.
    PutLe(file, 0, 4);
    PutLe(file, headers, 4);
    PutLe(file, 40, 4);
    PutLe(file, static_cast<uint32_t>(width), 4);
    PutLe(file, static_cast<uint32_t>(height), 4);
    PutLe(file, 1, 2);
    PutLe(file, 24, 2);
    PutLe(file, 0, 4);  // BI_RGB
    PutLe(file, static_cast<uint32_t>(pixels.size()), 4);
    PutLe(file, 2835, 4);  // 72 dpi
    PutLe(file, 2835, 4);
    // No palette: colours used and colours important are both zero.
    PutLe(file, 0, 4);
    PutLe(file, 0, 4);
    file.insert(file.end(), pixels.begin(), pixels.end());
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // False when the file could not be opened or fully written.
    return static_cast<bool>(out);
}

}  // namespace win32probe
