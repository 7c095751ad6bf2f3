// ktp.exe: the regulatory test utility on Windows, its dialog a native dialog box. Its
// options are the shared ones (--help, --version, --root).
// A program of the GUI subsystem: started from Explorer it opens no console, so a refusal
// shows in a message box; what it writes goes to the standard handles it was given (a
// shell's redirection, Wine's terminal) or else to the console of the program that
// started it, if any.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/ktp_version.h"
#include "base/text.h"
#include "cli/guarded_main.h"
#include "cli/options_help.h"
#include "cli/shared_options.h"
#include "front_end/dialog_front_end.h"
#include "platform/device_root/device_root.h"
#include "ui/win32/desktop_check.h"
#include "ui/win32/win32_window_system.h"

#include "platform/windows_api.h"

namespace {

void PrintHelp(std::ostream& out) {
    out << "usage: ktp [--root DIR]\n"
           "       ktp --help | --version\n"
           "\n"
           "Opens the regulatory test dialog, \"KTP v" KTP_VERSION
           "\": choose the Test, Channel,\n"
           "Connection Rate and Tx Timeout, then Commit Changes to put the radio card into\n"
           "that test, and Exit to take it out again.\n";
    ktp::cli::PrintOptionsHelp(out, {});
    out << "\n"
           "Without a display (under Wine: no DISPLAY, or a wineserver started without one)\n"
           "no window can open: run the programs under one virtual display\n"
           "(xvfb-run -a sh -c '...').\n"
           "\n"
           "Exit status: 0 when the dialog ran (also when the utility refused to start, with\n"
           "its message box); 1 when no window can open or the device root cannot be opened\n"
           "(in use by another program, say: said in a message box); 4 when a test that ended\n"
           "could not be appended to the test record (kept beside it for the next start where\n"
           "it could be, as said on standard error).\n";
}

// A program of the GUI subsystem gets no console: where the standard handles lead nowhere,
// its output goes to the console of the program that started it, if that has one.
void ReachStartersConsole() {
    const ::HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE && ::GetFileType(err) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* ignored = nullptr;
    ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    ::freopen_s(&ignored, "CONOUT$", "w", stderr);
}

// The dialog as a native dialog box, with the live panel in a strip of its own. The
// handlers' sleeps block the dialog's thread, as on the handheld: the user's input waits in
// the queue until the handler returns.
class Win32FrontEnd final : public ktp::DialogFrontEnd {
  public:
    void Open(const std::filesystem::path&, ktp::Clock& hostClock) override {
        windows_.emplace();
        clock_ = &hostClock;
    }
    ktp::WindowSystem& windows() override { return *windows_; }
    ktp::Clock& clock() override { return *clock_; }
    void ShowPanel(ktp::TestApp& app) override {
        windows_->ShowPanel([&app] { return app.PanelLines(); });
    }
    // Said where a person sees it: in a message box, and on the standard error for a shell
    // or a log.
    void Refuse(std::string_view program, const std::string& message, std::ostream& err) override {
        err << program << ": " << message << std::endl;
        const std::u16string text = ktp::FromUtf8(message);
        ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), L"ktp",
                      MB_OK | MB_ICONHAND);
    }

  private:
    std::optional<ktp::Win32WindowSystem> windows_;
    ktp::Clock* clock_ = nullptr;
};

int Main(int argc, char** argv) {
    std::string rootOption;
    std::vector<std::string> rest;
    if (const auto status = ktp::cli::ReadCommandLine({"ktp", PrintHelp}, {argv + 1, argv + argc},
                                                      &rootOption, &rest, std::cout, std::cerr)) {
        return *status;
    }
    if (!rest.empty()) {
        return ktp::cli::Fail(std::cerr, "ktp",
                              "unexpected argument '" + rest.front() + "' (see ktp --help)");
    }

    // Before the root is touched: a program that cannot show its dialog stages nothing.
    std::string error;
    if (!ktp::WindowsCanOpen(&error)) {
        std::cerr << "ktp: no window can open, so there is no dialog to show: " << error
                  << " (under Wine: set DISPLAY, or start the card simulator and ktp.exe under "
                     "one xvfb-run -a; see ktp --help)\n";
        return 1;
    }
    Win32FrontEnd frontEnd;
    return ktp::RunTestDialog("ktp", frontEnd, ktp::ResolveDeviceRoot(rootOption), std::cout,
                              std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    ReachStartersConsole();
    return ktp::cli::GuardedMain("ktp", [&] { return Main(argc, argv); });
}
