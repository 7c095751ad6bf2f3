#include "traffic/tx_generator.h"

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/net/datagram_socket.h"
#include "platform/platform.h"

namespace ktp {

namespace {

constexpr uint32_t kStartSettleSleeps = 5;
constexpr uint32_t kStartSettleMs = 500;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kStartPolls = 20;
constexpr uint32_t kStopPolls = 50;
constexpr uint32_t kBindRetryMs = 250;

sockaddr_in Ipv4Address(uint32_t address) {
    sockaddr_in result;
    std::memset(&result, 0, sizeof result);  // the reserved trailing bytes too
    result.sin_family = AF_INET;
    result.sin_port = 0;
    result.sin_addr.s_addr = htonl(address);
    return result;
}

}  // namespace

struct TxGenerator::Shared {
    // Whole-word loads and stores only: both threads write it, neither reads-modifies-writes.
    std::atomic<uint32_t> state{Idle};
    // Written before a worker is created; atomic only because a late worker of an earlier
    // Start may still be reading it when a new Start writes it.
    std::atomic<uint8_t> fillByte{0xFF};

    // Not part of the handshake: lets the generator's owner end the workers before the
    // services they use go away.
    std::atomic<bool> retired{false};
    std::mutex mutex;
    std::condition_variable allEnded;
    uint32_t workers = 0;

    void WorkerEnded() {
        std::lock_guard lock(mutex);
        if (--workers == 0) allEnded.notify_all();
    }
};

TxGenerator::TxGenerator(SocketFactory& sockets, Clock& clock)
    : sockets_(sockets), clock_(clock), shared_(std::make_shared<Shared>()) {}

TxGenerator::TxGenerator(Platform& platform) : TxGenerator(platform.sockets, platform.clock) {}

TxGenerator::~TxGenerator() {
    shared_->retired.store(true);
    shared_->state.store(Idle);
    std::unique_lock lock(shared_->mutex);
    shared_->allEnded.wait(lock, [this] { return shared_->workers == 0; });
}

uint32_t TxGenerator::state() const {
    return shared_->state.load();
}

uint8_t TxGenerator::fillByte() const {
    return shared_->fillByte.load();
}

int TxGenerator::Start(uint8_t fill) {
    if (active_) return 0;
    active_ = true;
    shared_->fillByte.store(fill);
    shared_->state.store(Idle);
    for (uint32_t i = 0; i < kStartSettleSleeps; ++i) clock_.Sleep(kStartSettleMs);

    if (!CreateWorker()) {
        active_ = false;
        return 1;
    }

    uint32_t state = shared_->state.load();
    for (uint32_t polls = 0; state == Idle && polls < kStartPolls; ++polls) {
        clock_.Sleep(kPollMs);
        state = shared_->state.load();
    }
    if (state == Running) {
        // The worker reports Running before it makes its socket, so a worker without a
        // socket would otherwise pass for a running flood. Making the socket takes
        // microseconds: one more poll sees its Failed.
        clock_.Sleep(kPollMs);
        state = shared_->state.load();
    }
    if (state != Running) {
        active_ = false;
        return 1;
    }
    return 0;
}

int TxGenerator::Stop() {
    if (!active_) return 0;
    active_ = false;
    if (shared_->state.load() != Running) {
        // The worker has already failed or ended.
        shared_->state.store(Idle);
        return 0;
    }
    shared_->state.store(Idle);  // the stop request
    for (uint32_t polls = 0; polls < kStopPolls; ++polls) {
        clock_.Sleep(kPollMs);
        if (shared_->state.load() != Idle) {
            shared_->state.store(Idle);
            return 0;
        }
    }
    return 1;
}

DWORD TxGenerator::Run() {
    Shared& shared = *shared_;
    shared.state.store(Running);

    uint8_t payload[kPayloadBufferSize];
    std::memset(payload, shared.fillByte.load(), sizeof payload);
    const sockaddr_in local = Ipv4Address(kLocalAddress);
    const sockaddr_in destination = Ipv4Address(INADDR_BROADCAST);

    if (sockets_.Startup() != 0) {
        shared.state.store(Failed);
        return 0;
    }
    const std::unique_ptr<DatagramSocket> socket = sockets_.CreateUdpSocket();
    if (!socket) {
        shared.state.store(Failed);
        return 0;
    }

    // The bind succeeds only once the adapter holds the test address, after the power
    // cycle; until then keep trying, without looking at the state word.
    bool bound = true;
    while (socket->Bind(local) != 0) {
        if (shared.retired.load()) {
            bound = false;
            break;
        }
        clock_.Sleep(kBindRetryMs);
    }

    if (bound && shared.state.load() == Running) {
        // No pause and no check of the result: a failed send is followed by the next one.
        do {
            socket->SendTo(payload, kDatagramSize, destination);
        } while (shared.state.load() == Running);
    }
    shared.state.store(Ended);
    return 0;
}

bool TxGenerator::CreateWorker() {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->workers;
    }
    try {
        // Detached: the generator learns of the worker only through the state word.
        std::thread([this, shared = shared_] {
            Run();
            shared->WorkerEnded();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        shared_->WorkerEnded();
        return false;
    }
}

}  // namespace ktp
