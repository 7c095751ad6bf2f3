// ktp: the regulatory test utility. Its options are the shared ones (--help, --version,
// --root); Qt's own options come after "--" (-- -platform offscreen, say).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/ktp_version.h"
#include "cli/guarded_main.h"
#include "cli/options_help.h"
#include "cli/shared_options.h"
#include "front_end/dialog_front_end.h"
#include "platform/device_root/device_root.h"
#include "ui/qt/pumping_clock.h"
#include "ui/qt/qt_window_system.h"

namespace {

void PrintHelp(std::ostream& out) {
    out << "usage: ktp [--root DIR] [-- QT-OPTIONS]\n"
           "       ktp --help | --version\n"
           "\n"
           "Opens the regulatory test dialog, \"KTP v" KTP_VERSION
           "\", in a window: choose the Test,\n"
           "Channel, Connection Rate and Tx Timeout, then Commit Changes to put the radio card\n"
           "into that test, and Exit to take it out again. While a test is staged or runs, a\n"
           "strip under the dialog tells what the radio does and what the dialog waits for;\n"
           "when the dialog closes, a summary of the run's tests goes to standard output.\n"
           "\n"
           "Without a display, run it under a virtual one (xvfb-run -a ktp), or use ktp-term\n"
           "in a terminal.\n";
    ktp::cli::PrintOptionsHelp(
        out, {.last = "  -- QT-OPTIONS  Qt's own options, such as -- -platform offscreen\n"});
    out << "\n"
           "Exit status: 0 when the dialog ran (also when the utility refused to start, with\n"
           "its message box); 1 when there is no display or the device root cannot be opened;\n"
           "4 when a test that ended could not be appended to the test record (kept beside it\n"
           "for the next start where it could be, as said on standard error).\n";
}

// Qt warns on every start when the session has no runtime directory (su, ssh without a
// login manager, containers): give it the one it would default to (TMPDIR/runtime-USER),
// made private to the user as Qt wants it. One that exists but is not private, or is not the
// user's, is left to Qt to warn about.
void ProvideRuntimeDir() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set != nullptr && *set != '\0') return;
    const char* tmp = std::getenv("TMPDIR");
    const passwd* user = ::getpwuid(::getuid());
    const std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                            "/runtime-" +
                            (user != nullptr ? user->pw_name : std::to_string(::getuid()));
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0777) != 0700) {
        return;
    }
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

// Qt ends the process with an abort when its platform finds no display; say so first.
bool HasDisplay(const std::vector<std::string>& args) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    for (const std::string& arg : args) {
        if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0 ||
            arg.rfind("--platform=", 0) == 0) {
            return true;
        }
    }
    return false;
}

// The dialog in a Qt window, with the live panel as a strip under it.
class QtFrontEnd final : public ktp::DialogFrontEnd {
  public:
    void Open(const std::filesystem::path&, ktp::Clock& hostClock) override {
        // The handlers' sleeps and polls run on the window's thread: keep it painted meanwhile.
        clock_.emplace(hostClock);
        windows_.emplace();
    }
    ktp::WindowSystem& windows() override { return *windows_; }
    ktp::Clock& clock() override { return *clock_; }
    void ShowPanel(ktp::TestApp& app) override {
        windows_->ShowPanel([&app] { return app.PanelLines(); });
    }

  private:
    std::optional<ktp::QtWindowSystem> windows_;
    std::optional<ktp::PumpingClock> clock_;
};

int Main(int argc, char** argv) {
    // Before QApplication, so that neither needs a display. Qt's options after "--" are Qt's.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto qtBegins = std::find(args.begin(), args.end(), "--");
    const std::vector<std::string> qtArgs(qtBegins == args.end() ? args.end() : qtBegins + 1,
                                          args.end());
    std::string rootOption;
    std::vector<std::string> rest;
    if (const auto status = ktp::cli::ReadCommandLine({"ktp", PrintHelp}, {args.begin(), qtBegins},
                                                      &rootOption, &rest, std::cout, std::cerr)) {
        return *status;
    }
    if (!rest.empty()) {
        return ktp::cli::Fail(
            std::cerr, "ktp",
            "unexpected argument '" + rest.front() + "' (Qt's options follow --; see ktp --help)");
    }
    if (!HasDisplay(qtArgs)) {
        std::cerr << "ktp: no display to open the dialog on (set DISPLAY, run xvfb-run -a ktp, "
                     "or use ktp-term)\n";
        return 1;
    }
    ProvideRuntimeDir();
    std::vector<char*> qtArgv = {argv[0]};
    for (const std::string& arg : qtArgs) qtArgv.push_back(const_cast<char*>(arg.c_str()));
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    QApplication qtApp(qtArgc, qtArgv.data());
    QtFrontEnd frontEnd;
    return ktp::RunTestDialog("ktp", frontEnd, ktp::ResolveDeviceRoot(rootOption), std::cout,
                              std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return ktp::cli::GuardedMain("ktp", [&] { return Main(argc, argv); });
}
