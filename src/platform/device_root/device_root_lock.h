#pragma once
// The lock of a device root: while one program that stages or commands (a front-end, or a
// tool that changes the handheld) runs on a root, no second one may, or each would override
// what the other set up. One implementation per operating system (linux/, windows/).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ktp {

class DeviceRootLock {
  public:
    // Takes the lock of an existing root without waiting. Null, with a one-line message
    // that names the holder, when another program has it.
    static std::unique_ptr<DeviceRootLock> Take(const std::filesystem::path& root,
                                                std::string* error);
    ~DeviceRootLock();  // gives the lock back
    DeviceRootLock(const DeviceRootLock&) = delete;
    DeviceRootLock& operator=(const DeviceRootLock&) = delete;

  private:
    explicit DeviceRootLock(intptr_t handle, intptr_t nameHandle = -1)
        : handle_(handle), nameHandle_(nameHandle) {}
    intptr_t handle_;      // the operating system's handle of what is locked
    intptr_t nameHandle_;  // where the holder's name is written, where that is another file
};

// The refusal of a program turned away from a root that another holds. holderText is what
// the holder wrote in the lock file ("ktp-term (pid 1234)"), its bytes as they are there.
std::string InUseMessage(const std::filesystem::path& root, std::string_view holderText);

}  // namespace ktp
