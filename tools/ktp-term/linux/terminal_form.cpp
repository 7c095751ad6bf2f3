// The dialog as a form in this terminal (ncurses), with the running test on a status line.
#include "terminal_form.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "app/run_summary.h"
#include "app/simulated_card_link.h"
#include "app/test_app.h"
#include "app/test_record_file.h"
#include "panel_status_line.h"
#include "platform/device_root/device_root.h"
#include "platform/host_platform/host_platform.h"
#include "platform/platform.h"
#include "ui/term/ncurses_terminal.h"
#include "ui/term/redrawing_clock.h"
#include "ui/term/term_window_system.h"

namespace ktp::term {

bool OutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) != 0;
}

int RunInTerminal() {
    std::string error;
    // The terminal first: without one, the device root is left alone.
    auto terminal = NcursesTerminal::Open(&error);
    if (!terminal) {
        std::cerr << "ktp-term: " << error << " (--script runs without one)\n";
        return 1;
    }
    const auto hostPlatform =
        HostPlatform::Open(ResolveDeviceRoot(""), RootUse::kExclusive, &error);
    if (!hostPlatform) {
        terminal.reset();  // the message goes to the terminal as it was
        std::cerr << "ktp-term: " << error << "\n";
        return 1;
    }
    Platform& base = hostPlatform->platform();
    TermWindowSystem windows(*terminal, base.clock);
    // The handlers' sleeps and polls run on the dialog's thread: keep the busy line going.
    RedrawingClock clock(base.clock, windows);
    Platform platform{base.registry, base.devices, base.adapters, base.sockets, clock, base.crt};
    TestRecordFile records(TestRecordPath(hostPlatform->root()));
    TestApp app(platform, windows, records);
    LinkSimulatedCard(app, hostPlatform->root());
    app.MonitorEverySecond(true);
    // The live test panel, on the status line outside the dialog.
    windows.ShowActivity([&app](bool waiting) {
        return PanelStatusLine(app.PanelLines(), app.Recorder().Running().has_value(), waiting);
    });
    const int status = RunApplication(app);
    // The summary goes to the terminal as it was, after the form.
    terminal.reset();
    PrintRunSummary(std::cout, app.Recorder().Summaries());
    if (!records.error().empty()) std::cerr << "ktp-term: " << records.error() << "\n";
    return status;
}

}  // namespace ktp::term
