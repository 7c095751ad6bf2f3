#pragma once
// The services the system asks of its operating system, wired once per process (or per
// test) and handed down explicitly. Production wiring: HostPlatform (host_platform.h).

namespace ktp {

class Registry;
class StreamDevices;
class AdapterList;
class SocketFactory;
class Clock;
class Crt;

struct Platform {
    Registry& registry;      // HKEY_LOCAL_MACHINE of the device root
    StreamDevices& devices;  // stream devices such as "SSI1:"
    AdapterList& adapters;   // the network adapter list
    SocketFactory& sockets;  // the transmit generator's datagram socket
    Clock& clock;            // Sleep and elapsed time
    Crt& crt;                // the C runtime's srand/rand, one state for the process
};

}  // namespace ktp
