#pragma once
// The application object: the program's one start-up operation. The program's main
// constructs the application and its window system and hands them to RunApplication.
#include <string>

#include "ui/win_user.h"

namespace ktp {

class WindowSystem;

class Application {
  public:
    // With no name, the application is named after the program file, without extension;
    // the name captions the message boxes.
    explicit Application(WindowSystem& windows, std::u16string appName = {});
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up. FALSE ends the program at once; there is no main window and no message
    // loop of the application's own, so the program ends after start-up either way.
    virtual BOOL InitInstance() = 0;

    WindowSystem& windows() const { return windows_; }
    const std::u16string& AppName() const { return appName_; }

  private:
    WindowSystem& windows_;
    std::u16string appName_;
};

// The framework's main routine: calls InitInstance and returns the program's exit code, 0.
int RunApplication(Application& app);

}  // namespace ktp
