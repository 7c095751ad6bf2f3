#include "ui/application.h"

#include <utility>

#include "platform/process/program_name.h"
#include "ui/window_system.h"

namespace ktp {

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
