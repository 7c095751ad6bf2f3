// The adapter status query round trip (open "SSI1:", request, close, and its registry and
// adapter-list reads) against an in-process card simulator, beside a bare Unix-socket
// request/reply of the same sizes: the floor. The parts in between show where time goes.
//
// One run interleaves repetitions of every benchmark (load from elsewhere falls on all of
// them alike) and ends with the status query's median over the floor's median; the target
// is 1.6 or less, and each round's ratio under 2. Only the aggregates are shown. Defaults:
// --benchmark_repetitions=9 --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true;
// flags given on the command line win. --help lists them all.
//
// The process keeps to one CPU, so client and server threads share it: the figures are the
// work of both sides and their switches, not whether the scheduler put the threads on two
// CPUs (on a virtual machine, waking an idle CPU can cost more than the whole round trip,
// and which repetitions pay it is chance). --spread leaves placement to the scheduler.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card/control_codes.h"
#include "card/driver_channel.h"
#include "cardsim/card_simulator.h"
#include "cardsim/journal.h"
#include "driver/active_config.h"
#include "driver/adapter_address.h"
#include "driver/adapter_status_query.h"
#include "driver/profile_record.h"
#include "driver/supplicant_driver_name.h"
#include "platform/clock/clock.h"
#include "platform/crt/crt.h"
#include "platform/device/channel_stream_devices.h"
#include "platform/device_root/device_root.h"
#include "platform/net/datagram_socket.h"
#include "platform/net/linux/linux_adapters.h"
#include "platform/platform.h"
#include "platform/registry/linux/sqlite_registry.h"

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
        simRegistry_ = ktp::SqliteRegistry::Open(root_ / "registry.db", &error);
        registry_ = ktp::SqliteRegistry::Open(root_ / "registry.db", &error);
        if (!simRegistry_ || !registry_) Die(error);
        ktp::cardsim::CardOptions options;
        options.root = root_;
        simulator_ =
            std::make_unique<ktp::cardsim::CardSimulator>(options, *simRegistry_, journal_);
        if (!simulator_->Start(&error)) Die(error);
        devices_ = std::make_unique<ktp::ChannelStreamDevices>(root_ / "dev", clock_);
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
    std::unique_ptr<ktp::ChannelStreamDevices> devices_;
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

// Only the registry: the reads the query makes with a card (active configuration, its
// name, the profile, the supplicant's driver name), in one read snapshot as the query does.
void BM_StatusRegistryReads(benchmark::State& state) {
    Bench bench;
    ktp::Platform& platform = bench.platform();
    ktp::ProfileRecord profile;
    std::array<char, ktp::kActiveConfigNameSize> name{};
    std::array<char, ktp::kSupplicantDriverNameSize> driverName{};
    for (auto _ : state) {
        ktp::Registry::ReadScope snapshot(platform.registry);
        ktp::GetSupplicantDriverName(platform, driverName.data());
        uint32_t index = 0;
        ktp::GetActiveConfig(platform, &index, name.data());
        ktp::ReadProfileStatusFields(platform, index, &profile);
        if (index != 1 || std::strcmp(name.data(), "Factory") != 0) {
            state.SkipWithError("not the seeded profile");
            break;
        }
    }
}
BENCHMARK(BM_StatusRegistryReads);

// The query with no card inserted: the open fails at once, no adapter lookup; the registry
// reads of the active profile and the stored driver version remain.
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

// A bare SOCK_SEQPACKET server that answers every message with one of kMessageSize bytes;
// with `greet`, it first sends one byte to each connection it accepts, as the device does.
class BareServer {
  public:
    BareServer(const std::filesystem::path& path, bool greet) : path_(path), greet_(greet) {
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
            const uint8_t greeting = 1;
            if (greet_) send(client, &greeting, 1, MSG_NOSIGNAL);
            while (recv(client, message.data(), message.size(), 0) > 0) {
                send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    std::filesystem::path path_;
    bool greet_;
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
    BareServer server(bench.root() / "dev" / "bare", false);
    for (auto _ : state) {
        const int fd = Connect(server.path());
        if (!RoundTrip(fd)) state.SkipWithError("round trip failed");
        close(fd);
    }
}
BENCHMARK(BM_BareConnectRoundTrip);

// The floor of an open that waits for the device's greeting before it speaks (an open must
// hear from the device before it counts), as a handle opened on its own does. The status
// query sends its request with the open and takes the reply for the greeting, so its floor
// is the bare round trip above; this one is for comparison.
void BM_BareConnectGreetingRoundTrip(benchmark::State& state) {
    Bench bench;
    BareServer server(bench.root() / "dev" / "bare", true);
    std::array<uint8_t, 8> greeting{};
    for (auto _ : state) {
        const int fd = Connect(server.path());
        const bool ok = recv(fd, greeting.data(), greeting.size(), 0) == 1 && RoundTrip(fd);
        close(fd);
        if (!ok) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
}
BENCHMARK(BM_BareConnectGreetingRoundTrip);

// One message each way on a connection kept open: the lower floor of the transport alone.
void BM_BareRoundTripOpenConnection(benchmark::State& state) {
    Bench bench;
    BareServer server(bench.root() / "dev" / "bare", false);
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

// Keeps this process, and the threads it starts from now on, to the first CPU it may use.
bool KeepToOneCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::perror("status_query_bench: sched_getaffinity");
        return false;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) {
            std::perror("status_query_bench: sched_setaffinity");
            return false;
        }
        std::printf("status_query_bench: on CPU %d only (--spread to let the threads roam)\n", cpu);
        return true;
    }
    return false;
}

// The console report, then the query's median over the floor's.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // Repetitions are kept for the runs' ratios, and shown only as their aggregates.
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const bool repetition = run.run_type == Run::RT_Iteration && run.repetitions > 1;
            if (!repetition) shown.push_back(run);
            if (run.error_occurred) continue;
            if (repetition)
                repetitions_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            // The median when there are repetitions, else the one run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions == 1;
            if (median || single) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto query = times_.find("BM_QueryAdapterStatus");
        const auto floor = times_.find("BM_BareConnectRoundTrip");
        if (query == times_.end() || floor == times_.end() || floor->second <= 0) return;
        std::printf(
            "\nstatus query / bare round trip (floor), medians: %.2f (target: 1.6 or less)\n",
            query->second / floor->second);
        // Each repetition of the query over the floor's of the same round: every one under 2.
        const std::vector<double>& queries = repetitions_["BM_QueryAdapterStatus"];
        const std::vector<double>& floors = repetitions_["BM_BareConnectRoundTrip"];
        double least = 0, most = 0;
        for (size_t i = 0; i < std::min(queries.size(), floors.size()); ++i) {
            const double ratio = floors[i] > 0 ? queries[i] / floors[i] : 0;
            least = i == 0 ? ratio : std::min(least, ratio);
            most = std::max(most, ratio);
        }
        if (!queries.empty() && !floors.empty()) {
            std::printf("the same, round by round: %.2f to %.2f (target: every one under 2)\n",
                        least, most);
        }
        const auto greeting = times_.find("BM_BareConnectGreetingRoundTrip");
        if (greeting != times_.end() && greeting->second > 0) {
            std::printf("status query / bare round trip with greeting: %.2f\n",
                        query->second / greeting->second);
        }
    }

  private:
    std::map<std::string, double> times_;
    std::map<std::string, std::vector<double>> repetitions_;  // in the order they ran
};

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that the same flags given on the command line win.
    std::vector<char*> args = {argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_min_time=0.2",
                              "--benchmark_enable_random_interleaving=true"};
    for (std::string& flag : defaults) args.push_back(flag.data());
    bool spread = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--spread") == 0) {
            spread = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!spread && !KeepToOneCpu()) return 1;
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
