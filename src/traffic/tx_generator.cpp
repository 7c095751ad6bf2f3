#include "traffic/tx_generator.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/net/datagram_socket.h"

namespace ktp {

namespace {

constexpr uint32_t kStartSettleSleeps = 5;
constexpr uint32_t kStartSettleMs = 500;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kStartPolls = 20;
constexpr uint32_t kStopPolls = 50;
constexpr uint32_t kBindRetryMs = 250;

}  // namespace

// One per Start that created a thread: its handshake word and what it was handed.
struct TxGenerator::Worker {
    Worker(uint32_t madeBy, uint8_t fill) : generation(madeBy), fillByte(fill) {}

    // Whole-word loads and stores only: both threads write it, neither reads-modifies-writes.
    std::atomic<uint32_t> state{Idle};
    const uint32_t generation;  // which Start made it
    const uint8_t fillByte;     // handed over before the thread exists
};

struct TxGenerator::Shared {
    static constexpr uint32_t kNoWorker = 0;

    // The generation of the one worker that may send, or kNoWorker. Written by the dialog
    // thread only, with plain stores; a worker that finds another generation here has been
    // given up on (a newer Start, a failed Start, the generator's end) and ends.
    std::atomic<uint32_t> wanted{kNoWorker};

    // Not part of the handshake: lets the generator's owner wait for the workers before the
    // services they use go away.
    std::mutex mutex;
    std::condition_variable allEnded;
    uint32_t workers = 0;

    void WorkerEnded() {
        std::lock_guard lock(mutex);
        if (--workers == 0) allEnded.notify_all();
    }
};

TxGenerator::TxGenerator(SocketFactory& sockets, Clock& clock, uint32_t localAddress)
    : sockets_(sockets),
      clock_(clock),
      localAddress_(localAddress),
      shared_(std::make_shared<Shared>()) {}

TxGenerator::~TxGenerator() {
    shared_->wanted.store(Shared::kNoWorker);
    std::unique_lock lock(shared_->mutex);
    shared_->allEnded.wait(lock, [this] { return shared_->workers == 0; });
}

uint32_t TxGenerator::state() const {
    return worker_ ? worker_->state.load() : static_cast<uint32_t>(Idle);
}

int TxGenerator::Start(uint8_t fill) {
    if (active_) return 0;
    active_ = true;
    fillByte_ = fill;
    if (++lastGeneration_ == Shared::kNoWorker) ++lastGeneration_;
    // A new word, Idle: whatever an earlier worker still writes goes to its own.
    worker_ = std::make_shared<Worker>(lastGeneration_, fill);
    shared_->wanted.store(lastGeneration_);
    for (uint32_t i = 0; i < kStartSettleSleeps; ++i) clock_.Sleep(kStartSettleMs);

    if (!CreateWorker(worker_)) {
        shared_->wanted.store(Shared::kNoWorker);
        active_ = false;
        return 1;
    }

    // The first answer decides: Running is success even if the socket fails right after;
    // that failure shows in the state word, which the next Stop resets.
    uint32_t state = worker_->state.load();
    for (uint32_t polls = 0; state == Idle && polls < kStartPolls; ++polls) {
        clock_.Sleep(kPollMs);
        state = worker_->state.load();
    }
    if (state != Running) {
        // A worker that reports after all must not flood unseen.
        shared_->wanted.store(Shared::kNoWorker);
        active_ = false;
        return 1;
    }
    return 0;
}

void TxGenerator::Silence() {
    shared_->wanted.store(Shared::kNoWorker);
}

int TxGenerator::Stop() {
    if (!active_) return 0;
    active_ = false;
    std::atomic<uint32_t>& state = worker_->state;
    if (state.load() != Running) {
        // The worker has already failed or ended.
        state.store(Idle);
        return 0;
    }
    state.store(Idle);  // the stop request
    for (uint32_t polls = 0; polls < kStopPolls; ++polls) {
        clock_.Sleep(kPollMs);
        if (state.load() != Idle) {
            state.store(Idle);
            return 0;
        }
    }
    return 1;
}

DWORD TxGenerator::Run(Worker& self) {
    const Shared& shared = *shared_;
    self.state.store(Running);

    uint8_t payload[kPayloadBufferSize];
    std::memset(payload, self.fillByte, sizeof payload);
    // Port 0 at both ends: the handheld's generator never chose one.
    const Ipv4Endpoint local{localAddress_, 0};
    const Ipv4Endpoint destination{kIpv4Broadcast, 0};

    if (sockets_.Startup() != 0) {
        self.state.store(Failed);
        return 0;
    }
    const std::unique_ptr<DatagramSocket> socket = sockets_.CreateUdpSocket();
    if (!socket) {
        self.state.store(Failed);
        return 0;
    }

    const auto wanted = [&shared, &self] { return shared.wanted.load() == self.generation; };
    // The bind succeeds only once the adapter holds the test address, after the power
    // cycle; until then keep trying, without looking at the state word.
    bool bound = true;
    while (socket->Bind(local) != 0) {
        if (!wanted()) {
            bound = false;
            break;
        }
        clock_.Sleep(kBindRetryMs);
    }

    if (bound && self.state.load() == Running && wanted()) {
        // No pause and no check of the result: a failed send is followed by the next one.
        do {
            socket->SendTo(payload, kDatagramSize, destination);
        } while (self.state.load() == Running && wanted());
    }
    self.state.store(Ended);
    return 0;
}

bool TxGenerator::CreateWorker(const std::shared_ptr<Worker>& worker) {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->workers;
    }
    try {
        // Detached: the generator learns of the worker only through its state word.
        std::thread([this, shared = shared_, worker] {
            Run(*worker);
            shared->WorkerEnded();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        shared_->WorkerEnded();
        return false;
    }
}

}  // namespace ktp
