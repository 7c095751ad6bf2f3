// ktp: the regulatory test utility. Takes no command line of its own (Qt's options, such
// as -platform, still apply) and works on the device root of $KTP_ROOT or the default.
#include <QApplication>
#include <iostream>
#include <string>

#include "app/test_app.h"
#include "app/test_record_file.h"
#include "platform/device_root.h"
#include "platform/host_platform.h"
#include "platform/platform.h"
#include "platform/qt/pumping_clock.h"
#include "platform/qt/qt_window_system.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);

    std::string error;
    const auto hostPlatform = ktp::HostPlatform::Open(ktp::ResolveDeviceRoot(""), &error);
    if (!hostPlatform) {
        std::cerr << "ktp: " << error << "\n";
        return 1;
    }
    // The handlers' sleeps and polls run on the window's thread: keep it painted meanwhile.
    ktp::Platform& base = hostPlatform->platform();
    ktp::PumpingClock clock(base.clock);
    ktp::Platform platform{base.registry, base.devices, base.adapters,
                           base.sockets,  clock,        base.crt};

    ktp::QtWindowSystem windows;
    ktp::TestRecordFile records(ktp::TestRecordPath(hostPlatform->root()));
    ktp::TestApp app(platform, windows, records);
    const int status = ktp::RunApplication(app);
    if (!records.error().empty()) std::cerr << "ktp: " << records.error() << "\n";
    return status;
}
