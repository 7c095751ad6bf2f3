#include "platform/ui/application.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"
#include "platform/ui/window_system.h"

namespace ktp {
namespace {

std::u16string ProgramName() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return FromUtf8(program.stem().string());
}

}  // namespace

Application::Application(WindowSystem& windows, std::u16string appName)
    : windows_(windows), appName_(appName.empty() ? ProgramName() : std::move(appName)) {
    windows_.SetAppName(appName_);
}

int RunApplication(Application& app) {
    // Whatever start-up returns, there is nothing left to run: its dialogs were modal.
    app.InitInstance();
    return 0;
}

}  // namespace ktp
