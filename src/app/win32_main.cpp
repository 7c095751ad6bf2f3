// ktp.exe: the regulatory test utility on Windows, its dialog a native dialog box. Its own
// options are --help and --version. Works on the device root of %KTP_ROOT% or the default.
#include <iostream>
#include <string>

#include "app/run_summary.h"
#include "app/simulated_card_link.h"
#include "app/test_app.h"
#include "app/test_record_file.h"
#include "cli/ktp_version.h"
#include "cli/option_reader.h"
#include "cli/program_version.h"
#include "platform/device_root.h"
#include "platform/host_platform.h"
#include "platform/platform.h"
#include "platform/win32ui/win32_window_system.h"

namespace {

void PrintHelp(std::ostream& out) {
    out << "usage: ktp\n"
           "       ktp --help | --version\n"
           "\n"
           "Opens the regulatory test dialog, \"KTP v" KTP_VERSION
           "\": choose the Test, Channel,\n"
           "Connection Rate and Tx Timeout, then Commit Changes to put the radio card into\n"
           "that test, and Exit to take it out again.\n"
           "\n"
           "The device root is %KTP_ROOT%, else "
        << ktp::DefaultDeviceRoot().string()
        << ".\n"
           "\n"
           "Exit status: 0 when the dialog ran (also when the utility refused to start, with\n"
           "its message box); 1 when the device root cannot be opened.\n";
}

}  // namespace

int main(int argc, char** argv) {
    ktp::cli::OptionReader options({argv + 1, argv + argc},
                                   {ktp::cli::kHelpOption, ktp::cli::kVersionOption});
    for (int c; (c = options.Next()) != ktp::cli::OptionReader::kEnd;) {
        if (c == ktp::cli::kHelp) {
            PrintHelp(std::cout);
            return 0;
        }
        if (c == ktp::cli::kVersion) {
            ktp::cli::PrintVersion(std::cout, "ktp");
            return 0;
        }
        std::cerr << "ktp: " << options.error() << " (see ktp --help)\n";
        return 1;
    }
    if (const auto rest = options.Rest(); !rest.empty()) {
        std::cerr << "ktp: unexpected argument " << rest.front() << " (see ktp --help)\n";
        return 1;
    }

    std::string error;
    const auto hostPlatform =
        ktp::HostPlatform::Open(ktp::ResolveDeviceRoot(""), ktp::RootUse::kExclusive, &error);
    if (!hostPlatform) {
        std::cerr << "ktp: " << error << "\n";
        return 1;
    }
    // The handlers' sleeps block the dialog's thread, as on the handheld: the user's input
    // waits in the queue until the handler returns.
    ktp::Win32WindowSystem windows;
    ktp::TestRecordFile records(ktp::TestRecordPath(hostPlatform->root()));
    ktp::TestApp app(hostPlatform->platform(), windows, records);
    ktp::LinkSimulatedCard(app, hostPlatform->root());
    app.MonitorEverySecond(true);
    windows.ShowPanel([&app] { return app.PanelLines(); });
    const int status = ktp::RunApplication(app);
    ktp::PrintRunSummary(std::cout, app.Recorder().Summaries());
    if (!records.error().empty()) std::cerr << "ktp: " << records.error() << "\n";
    return status;
}
