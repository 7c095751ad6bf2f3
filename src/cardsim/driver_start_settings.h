#pragma once
// What the driver reads from the registry when it starts: the staged test of its
// global configuration, its adapter's TCP/IP settings and the names it reports.
#include <cstdint>
#include <optional>
#include <string>

namespace ktp {
class Registry;
}

namespace ktp::cardsim {

// A regulatory test: the five words of the global configuration and of the live
// test command. Mode 0 means no test.
struct TestSettings {
    int32_t mode = 0;
    int32_t channel = 1;
    int32_t rate = 2;
    int32_t power = 0;
    int32_t time = 60000;  // seconds; 60000 is "None"
};

// The adapter's TcpIp key.
struct TcpIpSettings {
    bool enableDhcp = true;  // a missing key or value leaves the adapter on DHCP
    std::string ipAddress;
    std::string subnetMask;
};

struct DriverStartSettings {
    TestSettings test;  // FCCtest, TestChan, TestRate, TestPwr, txTestTime
    uint32_t regDomain = 3;
    std::optional<uint32_t> installedDriverVersion;  // Comm\NRXQB7TX1\Parms DriverVersion
    std::string activeConfigName;                    // as the driver reports it
    std::string clientName;
    uint32_t eapType = 0;
    TcpIpSettings tcpIp;
};

DriverStartSettings ReadDriverStartSettings(Registry& registry, int32_t cardType);

// The test the global configuration holds now (FCCtest, TestChan, TestRate, TestPwr,
// txTestTime), as the driver would start it.
TestSettings ReadStoredTest(Registry& registry);
// The global configuration's TxMax (100 when none is stored).
uint32_t ReadStoredTxMax(Registry& registry);

}  // namespace ktp::cardsim
