// ktp: the regulatory test utility. Its own options are --help and --version; the rest of
// the command line is Qt's (-platform offscreen, say). Works on the device root of $KTP_ROOT
// or the default.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_front_end.h"
#include "app/test_app.h"
#include "cli/guarded_main.h"
#include "cli/ktp_version.h"
#include "cli/option_reader.h"
#include "cli/program_version.h"
#include "platform/device_root/device_root.h"
#include "ui/qt/pumping_clock.h"
#include "ui/qt/qt_window_system.h"

namespace {

void PrintHelp(std::ostream& out) {
    out << "usage: ktp [QT-OPTIONS]\n"
           "       ktp --help | --version\n"
           "\n"
           "Opens the regulatory test dialog, \"KTP v" KTP_VERSION
           "\", in a window: choose the Test,\n"
           "Channel, Connection Rate and Tx Timeout, then Commit Changes to put the radio card\n"
           "into that test, and Exit to take it out again. While a test is staged or runs, a\n"
           "strip under the dialog tells what the radio does and what the dialog waits for;\n"
           "when the dialog closes, a summary of the run's tests goes to standard output.\n"
           "\n"
           "The device root is $KTP_ROOT, else "
        << ktp::DefaultDeviceRoot().string()
        << ".\n"
           "Other options are Qt's, such as -platform offscreen. Without a display, run it\n"
           "under a virtual one (xvfb-run -a ktp), or use ktp-term in a terminal.\n"
           "\n"
           "Exit status: 0 when the dialog ran (also when the utility refused to start, with\n"
           "its message box); 1 when there is no display or the device root cannot be opened.\n";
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
    // Before QApplication, so that neither needs a display. Qt's own options are left alone,
    // and --help has no -h here: Qt's single-dash options read as clusters of letters.
    enum { kHelpOnly = ktp::cli::kFirstOwnOption };
    ktp::cli::OptionReader options(
        {argv + 1, argv + argc},
        {{"help", no_argument, nullptr, kHelpOnly}, ktp::cli::kVersionOption},
        ktp::cli::OptionReader::Order::kAnywhere);
    for (int c; (c = options.Next()) != ktp::cli::OptionReader::kEnd;) {
        if (c == kHelpOnly) {
            PrintHelp(std::cout);
            return 0;
        }
        if (c == ktp::cli::kVersion) {
            ktp::cli::PrintVersion(std::cout, "ktp");
            return 0;
        }
    }
    if (!HasDisplay({argv + 1, argv + argc})) {
        std::cerr << "ktp: no display to open the dialog on (set DISPLAY, run xvfb-run -a ktp, "
                     "or use ktp-term)\n";
        return 1;
    }
    QApplication qtApp(argc, argv);
    QtFrontEnd frontEnd;
    return ktp::RunTestDialog("ktp", frontEnd, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return ktp::cli::GuardedMain("ktp", [&] { return Main(argc, argv); });
}
