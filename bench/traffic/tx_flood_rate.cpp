// The transmit generator on the real socket and clock, flooding until SIGINT or SIGTERM:
// the subject of flood_rate.sh. Prints "running" once Start has returned.
#include <signal.h>

#include <cstdio>

#include "card/card_layout.h"
#include "platform/clock/clock.h"
#include "platform/net/linux/raw_udp_socket.h"
#include "traffic/tx_generator.h"

int main() {
    // Blocked before the worker exists, so the worker inherits the mask and the signal
    // reaches only the sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ktp::RawUdpSocketFactory sockets;
    ktp::SystemClock clock;
    ktp::TxGenerator generator(sockets, clock, ktp::kTestAddress);
    if (generator.Start(0xFF) != 0) {
        std::fprintf(stderr, "tx_flood_rate: the generator did not start (needs CAP_NET_RAW)\n");
        return 1;
    }
    std::printf("running\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    const int stopped = generator.Stop();
    std::printf("stopped %d\n", stopped);
    return stopped;
}
