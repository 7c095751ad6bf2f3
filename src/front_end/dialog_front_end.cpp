/*
 * Runs the test dialog for one front-end. The host platform is opened for this program alone, and
 * the front-end gets the host's clock to wrap. The application runs on a platform that shares the
 * host's parts but uses the front-end's clock. Afterwards, the test record's state decides the
 * exit status.
 */
#include "front_end/dialog_front_end.h"

#include "app/app.h"
#include "app/run_summary.h"
#include "front_end/card_link.h"
#include "platform/host_platform/host_platform.h"
#include "platform/platform.h"
#include "record/record_file.h"

namespace ktp {

void DialogFrontEnd::Refuse(std::string_view program, const std::string& message,
                            std::ostream& err) {
    err << program << ": " << message << "\n";
}

int RunTestDialog(std::string_view program, DialogFrontEnd& frontEnd,
                  const std::filesystem::path& root, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto host = HostPlatform::Open(root, RootUse::kExclusive, &error);
    if (!host) {
        frontEnd.Refuse(program, error, err);
        return 1;
    }
    Platform& base = host->platform();
    frontEnd.Open(host->root(), base.clock);
    Platform platform{base.registry, base.devices,     base.adapters,
                      base.sockets,  frontEnd.clock(), base.crt};
    TestRecordFile records(TestRecordPath(host->root()));
    int status = 0;
    {
        TestApp app(platform, frontEnd.windows(), records);
        // Declared after the application, so that its news stop before the application goes.
        CardLink link(host->root(), app.CardNews());
        // The power-cycle command is handed over only when a card service answered.
        if (link.Start()) app.CardServiceLinked(SimulatorPowerCycleCommand(host->root()));
        app.MonitorEverySecond(true);
        frontEnd.ShowPanel(app);
        status = RunApplication(app);
        frontEnd.Closed();
        PrintRunSummary(out, app.Recorder().Summaries());
    }
    // After the application is gone: its last words to the record are written by then.
    if (!records.error().empty()) err << program << ": " << records.error() << "\n";
    if (!records.filed()) {
        err << program << ": " << records.UnfiledReport() << "\n";
        // An unfiled test overrides whatever status the run itself returned.
        return kTestsNotFiled;
    }
    return status;
}

}  // namespace ktp
