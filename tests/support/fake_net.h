#pragma once
// The network parts a test scripts: an adapter list of its own entries (empty unless
// told), and a socket factory for tests that never flood.
#include <memory>
#include <vector>

#include "platform/net/adapters.h"
#include "platform/net/datagram_socket.h"

namespace ktp::test {

// These entries, or a failure code.
class ScriptedAdapterList final : public AdapterList {
  public:
    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override {
        if (result != static_cast<DWORD>(ERROR_SUCCESS)) return result;
        *adapters = entries;
        return result;
    }
    std::vector<AdapterInfo> entries;
    DWORD result = static_cast<DWORD>(ERROR_SUCCESS);
};

class NoSockets final : public SocketFactory {
  public:
    int Startup() override { return -1; }
    std::unique_ptr<DatagramSocket> CreateUdpSocket() override { return nullptr; }
};

}  // namespace ktp::test
