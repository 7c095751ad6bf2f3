#pragma once
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/adapters.h"

namespace ktp {

class RouteNetlink;

// Adapter list from the kernel's route netlink: adapter name = interface name, first IPv4
// address (none for an interface without one), interfaces in the kernel's order. An
// address with a label of its own ("eth0:1") still belongs to its interface.
//
// The list read last is kept while the kernel announces no change to any link or IPv4
// address, so every call answers with the current list at a fraction of a full read.
class LinuxAdapterList final : public AdapterList {
  public:
    LinuxAdapterList();
    ~LinuxAdapterList() override;
    LinuxAdapterList(const LinuxAdapterList&) = delete;
    LinuxAdapterList& operator=(const LinuxAdapterList&) = delete;

    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override;

  private:
    // Opens the socket that hears of changes, once per process. False when it cannot be
    // had: then every call reads the list afresh.
    bool WatchChanges();

    std::mutex mutex_;
    std::unique_ptr<RouteNetlink> changes_;  // subscribed to link and IPv4 address changes
    pid_t owner_ = 0;                        // the process that opened it
    bool known_ = false;                     // list_ is the list as of the last notice taken
    std::vector<AdapterInfo> list_;
};

}  // namespace ktp
