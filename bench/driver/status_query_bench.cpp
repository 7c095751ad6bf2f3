// The adapter status query round trip (open "SSI1:", request, close, and its registry and
// adapter-list reads) against an in-process card simulator, beside a bare Unix-socket
// request/reply of the same sizes: the floor. The parts in between show where time goes.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "cardsim/card_simulator.h"
#include "cardsim/journal.h"
#include "driver/adapter_address.h"
#include "driver/adapter_status_query.h"
#include "driver/control_codes.h"
#include "driver/driver_channel.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/device/unix_stream_devices.h"
#include "platform/device_root.h"
#include "platform/net/datagram_socket.h"
#include "platform/net/linux_adapters.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"

namespace {

// A request and its reply on the wire: code and length (8 bytes), then the 135 bytes the
// driver and the utility exchange for CTL_GET_STATUS.
constexpr size_t kMessageSize = 8 + ktp::kGetStatusRequestSize - 4;

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "status_query_bench: %s\n", what.c_str());
    std::abort();
}

class NoSockets final : public ktp::SocketFactory {
  public:
    int Startup() override { return -1; }
    std::unique_ptr<ktp::DatagramSocket> CreateUdpSocket() override { return nullptr; }
};

// A seeded device root with the simulator serving its card, and the utility's platform.
class Bench {
  public:
    Bench() {
        char pattern[] = "/tmp/ktp-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) Die("mkdtemp");
        root_ = pattern;
        std::string error;
        if (!ktp::PrepareDeviceRoot(root_, &error)) Die(error);
        simRegistry_ = ktp::Registry::Open(root_ / "registry.db", &error);
        registry_ = ktp::Registry::Open(root_ / "registry.db", &error);
        if (!simRegistry_ || !registry_) Die(error);
        ktp::cardsim::CardOptions options;
        options.root = root_;
        simulator_ =
            std::make_unique<ktp::cardsim::CardSimulator>(options, *simRegistry_, journal_);
        if (!simulator_->Start(&error)) Die(error);
        devices_ = std::make_unique<ktp::UnixStreamDevices>(root_ / "dev");
        platform_ = std::make_unique<ktp::Platform>(
            ktp::Platform{*registry_, *devices_, adapters_, sockets_, clock_, crt_});
    }
    ~Bench() {
        simulator_->Stop();
        std::filesystem::remove_all(root_);
    }
    ktp::Platform& platform() { return *platform_; }
    const std::filesystem::path& root() const { return root_; }
    void Eject() {
        std::string error;
        if (!simulator_->Eject(&error)) Die(error);
    }

  private:
    std::filesystem::path root_;
    std::unique_ptr<ktp::Registry> simRegistry_;
    std::unique_ptr<ktp::Registry> registry_;
    ktp::cardsim::Journal journal_{[](const std::string&) {}};  // the journal is not measured
    std::unique_ptr<ktp::cardsim::CardSimulator> simulator_;
    std::unique_ptr<ktp::UnixStreamDevices> devices_;
    ktp::LinuxAdapterList adapters_;
    NoSockets sockets_;
    ktp::SystemClock clock_;
    ktp::Crt crt_;
    std::unique_ptr<ktp::Platform> platform_;
};

// The whole query, as start-up and the workflow call it.
void BM_QueryAdapterStatus(benchmark::State& state) {
    Bench bench;
    ktp::AdapterStatus status;
    for (auto _ : state) {
        ktp::QueryAdapterStatus(bench.platform(), &status);
        if (status.CardState() == 0) {
            state.SkipWithError("no driver answered");
            break;
        }
    }
}
BENCHMARK(BM_QueryAdapterStatus);

// Only the channel: open, CTL_GET_STATUS, close.
void BM_StatusRequestOnly(benchmark::State& state) {
    Bench bench;
    ktp::DriverChannel channel(bench.platform().devices);
    std::array<uint8_t, ktp::kGetStatusRequestSize> buffer{};
    for (auto _ : state) {
        if (channel.SendRequest(false, ktp::CTL_GET_STATUS, buffer.data(), buffer.size()) == 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
}
BENCHMARK(BM_StatusRequestOnly);

// Only the registry: the query with no card inserted (the open fails at once, no adapter
// lookup), which leaves the registry reads of the active profile.
void BM_QueryWithoutCard(benchmark::State& state) {
    Bench bench;
    bench.Eject();
    ktp::AdapterStatus status;
    for (auto _ : state) ktp::QueryAdapterStatus(bench.platform(), &status);
}
BENCHMARK(BM_QueryWithoutCard);

// Only the adapter list: the supplicant's driver name and the interface walk.
void BM_AdapterLookup(benchmark::State& state) {
    Bench bench;
    std::array<uint8_t, 4> address{};
    for (auto _ : state)
        benchmark::DoNotOptimize(ktp::GetAdapterIpv4(bench.platform(), address.data()));
}
BENCHMARK(BM_AdapterLookup);

// A bare SOCK_SEQPACKET server that answers every message with one of kMessageSize bytes.
class BareServer {
  public:
    explicit BareServer(const std::filesystem::path& path) : path_(path) {
        listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (listener_ < 0 ||
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0) {
            Die("bare server: " + std::string(std::strerror(errno)));
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~BareServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
        std::filesystem::remove(path_);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    void Serve() {
        std::array<uint8_t, 256> message{};
        std::array<uint8_t, kMessageSize> reply{};
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            while (recv(client, message.data(), message.size(), 0) > 0) {
                send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int Connect(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Die("connect: " + std::string(std::strerror(errno)));
    }
    return fd;
}

bool RoundTrip(int fd) {
    std::array<uint8_t, kMessageSize> request{};
    std::array<uint8_t, 256> reply{};
    return send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(request.size()) &&
           recv(fd, reply.data(), reply.size(), 0) == static_cast<ssize_t>(kMessageSize);
}

// The floor for what the query must do per call: connect, one message each way, close.
void BM_BareConnectRoundTrip(benchmark::State& state) {
    Bench bench;  // same machine state as the others: the simulator runs alongside
    BareServer server(bench.root() / "dev" / "bare");
    for (auto _ : state) {
        const int fd = Connect(server.path());
        if (!RoundTrip(fd)) state.SkipWithError("round trip failed");
        close(fd);
    }
}
BENCHMARK(BM_BareConnectRoundTrip);

// One message each way on a connection kept open: the lower floor of the transport alone.
void BM_BareRoundTripOpenConnection(benchmark::State& state) {
    Bench bench;
    BareServer server(bench.root() / "dev" / "bare");
    const int fd = Connect(server.path());
    for (auto _ : state) {
        if (!RoundTrip(fd)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    close(fd);
}
BENCHMARK(BM_BareRoundTripOpenConnection);

}  // namespace

BENCHMARK_MAIN();
