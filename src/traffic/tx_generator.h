#pragma once
// The transmit generator: during the transmit test a worker thread floods UDP broadcast
// datagrams from the adapter's fixed test address, back to back, until told to stop.
// The dialog thread and each worker share only that worker's state word and fill byte.
#include <cstdint>
#include <memory>

#include "platform/win32.h"

namespace ktp {

class Clock;
class SocketFactory;

class TxGenerator {
  public:
    // The handshake word, one per worker. The dialog thread only ever writes Idle; the
    // worker writes the rest.
    enum TxState : uint32_t {
        Idle = 0,     // no worker is wanted (also the stop request)
        Running = 1,  // the worker has begun
        Failed = 2,   // the worker could not start the sockets library or make its socket
        Ended = 3,    // the worker has left its send loop
    };

    static constexpr uint32_t kDatagramSize = 1472;  // fills one Ethernet frame
    static constexpr uint32_t kPayloadBufferSize = 2048;

    // localAddress: the address (host order) each worker binds its socket to.
    TxGenerator(SocketFactory& sockets, Clock& clock, uint32_t localAddress);
    // Retires every worker this generator created (stop request, and an end to bind
    // retries) and waits until they have returned, so none outlives the socket factory
    // and clock it uses. Takes at most one bind retry interval plus one send.
    ~TxGenerator();
    TxGenerator(const TxGenerator&) = delete;
    TxGenerator& operator=(const TxGenerator&) = delete;

    // 0 when the worker runs (or the generator was already active), 1 on failure.
    int Start(uint8_t fill);
    // 0 when inactive, already ended or stopped in time; 1 when the worker did not
    // acknowledge the stop request within 5 s.
    int Stop();
    // From any thread: no worker sends another datagram (the radio left its test), even one
    // that a Start still in its handshake is about to create. The dialog thread's Stop
    // still ends the handshake as before.
    void Silence();
    // The state word of the worker the last Start created (Idle before any).
    uint32_t state() const;
    uint8_t fillByte() const { return fillByte_; }
    bool active() const { return active_; }

  private:
    struct Shared;
    struct Worker;
    // The worker's body; always 0. Its outcome shows only in its state word.
    DWORD Run(Worker& worker);
    bool CreateWorker(const std::shared_ptr<Worker>& worker);

    SocketFactory& sockets_;
    Clock& clock_;
    const uint32_t localAddress_;
    // Owned jointly with the workers, which may outlast a Start or Stop that gave up.
    std::shared_ptr<Shared> shared_;
    // The worker the dialog thread talks to. A worker left behind by a Start or Stop that
    // gave up keeps its own word, so it can neither answer nor spoil a later handshake.
    std::shared_ptr<Worker> worker_;
    uint32_t lastGeneration_ = 0;  // dialog thread only
    uint8_t fillByte_ = 0xFF;      // dialog thread only
    bool active_ = false;          // dialog thread only
};

}  // namespace ktp
