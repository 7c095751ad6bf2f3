#include "ui/win32/win32_panel_strip.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/text.h"
#include "ui/panel_state_line.h"
#include "ui/win32/win32_text.h"

#include "platform/windows_api.h"

namespace ktp {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 1000;
constexpr int kMargin = 4;

constexpr wchar_t kStripClass[] = L"KtpTestPanel";

::HWND Handle(void* window) {
    return static_cast<::HWND>(window);
}

// The state line's colour, to be read across the bench: green while the radio radiates or
// listens in its test, amber in test mode without a frame going out, grey out of it.
COLORREF StateColour(const std::wstring& state) {
    switch (LookOfPanelLine(std::u16string(state.begin(), state.end()))) {
        case PanelStateLook::kRadiating:
            return RGB(0x1E, 0x8C, 0x3A);
        case PanelStateLook::kTestMode:
            return RGB(0xE0, 0xA0, 0x00);
        case PanelStateLook::kIdle:
        case PanelStateLook::kNone:
            break;
    }
    return RGB(0xD0, 0xD0, 0xD0);
}

// The strip paints itself: a predefined static control would ask the dialog box (its
// parent, on the blocked thread) for its colours, and wait for the handler to return.
LRESULT CALLBACK StripProcedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFONT:
            SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            ::HDC dc = BeginPaint(window, &paint);
            RECT area{};
            GetClientRect(window, &area);
            FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &area, EDGE_SUNKEN, BF_RECT);
            const int length = GetWindowTextLengthW(window);
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            GetWindowTextW(window, text.data(), length + 1);
            text.resize(static_cast<size_t>(length));
            const auto font = reinterpret_cast<::HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto old = font != nullptr ? SelectObject(dc, font) : nullptr;
            SetBkMode(dc, TRANSPARENT);
            InflateRect(&area, -kMargin, -kMargin);
            // The first line, what the radio does, on its colour; the rest below it.
            const size_t firstEnd = std::min(text.find(L"\r\n"), text.size());
            const std::wstring state = text.substr(0, firstEnd);
            RECT stateArea = area;
            DrawTextW(dc, state.c_str(), static_cast<int>(state.size()), &stateArea,
                      DT_CALCRECT | DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
            stateArea.right = area.right;
            const COLORREF colour = StateColour(state);
            const ::HBRUSH brush = CreateSolidBrush(colour);
            FillRect(dc, &stateArea, brush);
            DeleteObject(brush);
            SetTextColor(dc, colour == RGB(0xD0, 0xD0, 0xD0) ? GetSysColor(COLOR_BTNTEXT)
                                                             : RGB(0xFF, 0xFF, 0xFF));
            DrawTextW(dc, state.c_str(), static_cast<int>(state.size()), &stateArea,
                      DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            area.top = stateArea.bottom;
            const std::wstring rest = firstEnd < text.size() ? text.substr(firstEnd + 2) : L"";
            DrawTextW(dc, rest.c_str(), static_cast<int>(rest.size()), &area,
                      DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
            if (old != nullptr) SelectObject(dc, old);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterStripClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = StripProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.lpszClassName = kStripClass;
    RegisterClassW(&windowClass);  // fails harmlessly when the class exists
}

// Moves or sizes the dialog box without waiting for its thread, which may be blocked.
void ResizeDialog(void* dialog, int width, int height) {
    SetWindowPos(Handle(dialog), nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

}  // namespace

Win32PanelStrip::Win32PanelStrip(void* dialog, void* font, PanelLines lines)
    : dialog_(dialog), font_(font), lines_(std::move(lines)) {
    RECT outer{};
    RECT client{};
    GetWindowRect(Handle(dialog_), &outer);
    GetClientRect(Handle(dialog_), &client);
    templateWidth_ = outer.right - outer.left;
    templateHeight_ = outer.bottom - outer.top;
    clientHeight_ = client.bottom - client.top;
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    thread_ = std::thread([&] {
        {
            std::lock_guard lock(mutex);
            threadId_ = GetCurrentThreadId();
            ready = true;
        }
        started.notify_all();
        Run();
    });
    std::unique_lock lock(mutex);
    started.wait(lock, [&] { return ready; });
}

Win32PanelStrip::~Win32PanelStrip() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    // The strip's thread may be sending this thread a message as it goes (its window's
    // end tells the dialog box): take those while waiting, or both would wait for ever.
    while (!finished_) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    if (thread_.joinable()) thread_.join();
}

void Win32PanelStrip::Run() {
    // A thread's message queue exists once it calls a user function: the quit request
    // posted before that would be lost, so make it now.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    RegisterStripClass();
    ::HWND strip =
        CreateWindowExW(WS_EX_NOPARENTNOTIFY, kStripClass, L"", WS_CHILD, 0, clientHeight_, 0, 0,
                        Handle(dialog_), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (strip != nullptr) {
        SendMessageW(strip, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        SetTimer(strip, kRefreshTimer, kRefreshMs, nullptr);
        Update(strip);
    }
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == strip) {
            Update(strip);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (strip != nullptr) {
        KillTimer(strip, kRefreshTimer);
        DestroyWindow(strip);
    }
    finished_ = true;
}

void Win32PanelStrip::Update(void* strip) {
    std::wstring text;
    std::vector<std::wstring> lines;
    for (const std::string& line : lines_()) lines.push_back(ToWide(FromUtf8(line)));
    for (const std::wstring& line : lines) text += (text.empty() ? L"" : L"\r\n") + line;
    if (text == shown_) return;
    shown_ = text;
    if (text.empty()) {
        ShowWindow(Handle(strip), SW_HIDE);
        ResizeDialog(dialog_, templateWidth_, templateHeight_);
        return;
    }
    // As wide as the dialog, as high as its lines wrapped to that width: a dialog box whose
    // width is changed from another thread may keep its old width, and a strip wider than
    // it would be cut off at its edge.
    ::HDC dc = GetDC(Handle(strip));
    const auto old = SelectObject(dc, static_cast<::HFONT>(font_));
    RECT client{};
    GetClientRect(Handle(dialog_), &client);
    const int frameWidth = templateWidth_ - (client.right - client.left);
    const int width = templateWidth_;
    const int lineWidth = width - frameWidth - 4 * kMargin;
    // Each line wraps on its own (the state line is drawn apart from the rest).
    int textHeight = 0;
    for (const std::wstring& line : lines) {
        RECT box{0, 0, lineWidth, 0};
        DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &box,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        textHeight += box.bottom - box.top;
    }
    SelectObject(dc, old);
    ReleaseDC(Handle(strip), dc);
    const int height = textHeight + 2 * kMargin;
    SetWindowTextW(Handle(strip), text.c_str());
    SetWindowPos(Handle(strip), nullptr, kMargin, clientHeight_, width - frameWidth - 2 * kMargin,
                 height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(Handle(strip), nullptr, TRUE);
    ResizeDialog(dialog_, width, templateHeight_ + height + kMargin);
}

}  // namespace ktp
