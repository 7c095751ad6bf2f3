#pragma once
// Runs a test inside a private network namespace, where it may make interfaces and raw
// sockets without touching the host: the test's process runs itself again under
// `unshare -rn`, and the re-run does the work. Also the veth pair that stands for the
// radio adapter ("NRXQB7TX1") and the air it sends into ("mon0").
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ktp::test {

inline constexpr char kNetnsEnv[] = "KTP_TEST_IN_NETNS";
inline constexpr char kAdapter[] = "NRXQB7TX1";
inline constexpr char kPeer[] = "mon0";

inline bool InPrivateNetns() {
    const char* value = std::getenv(kNetnsEnv);
    return value != nullptr && std::string(value) == "1";
}

// Runs a shell command; true when it exits 0. Its output is kept in *output when given.
inline bool Shell(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    const int status = ::pclose(pipe);
    if (output != nullptr) *output = text;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the current test again in a private network namespace. Returns the re-run's exit
// status, or -1 with the reason in *why when no namespace can be made here.
inline int RerunInPrivateNetns(std::string* why) {
    std::string output;
    if (!Shell("unshare -rn ip link show lo", &output)) {
        *why = "cannot make a private network namespace with `unshare -rn` and iproute2: " + output;
        return -1;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(kNetnsEnv, "1", 1);
        ::execlp("unshare", "unshare", "-rn", self.c_str(), filter.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        *why = "cannot start the namespaced re-run";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Begins a test that needs its own network namespace: outside one, runs the test again
// inside one and reports that run's outcome; inside, carries on with the test body.
#define KTP_RUN_IN_PRIVATE_NETNS()                                                     \
    do {                                                                               \
        if (!::ktp::test::InPrivateNetns()) {                                          \
            std::string why;                                                           \
            const int status = ::ktp::test::RerunInPrivateNetns(&why);                 \
            if (status < 0) GTEST_SKIP() << why;                                       \
            EXPECT_EQ(status, 0) << "the run in the network namespace failed (above)"; \
            return;                                                                    \
        }                                                                              \
    } while (false)

// The adapter and its peer, both up, IPv6 off so that every frame on the wire is the
// test's own. The loopback comes up as on any host: until some address exists the kernel
// has no local address table and takes every address as bindable.
inline bool MakeVethPair(std::string* error) {
    for (const char* path : {"/proc/sys/net/ipv6/conf/default/disable_ipv6",
                             "/proc/sys/net/ipv6/conf/all/disable_ipv6"}) {
        if (std::filesystem::exists(path)) std::ofstream(path) << "1\n";
    }
    const std::string adapter = kAdapter;
    const std::string peer = kPeer;
    return Shell("ip link set lo up", error) &&
           Shell("ip link add " + adapter + " type veth peer name " + peer, error) &&
           Shell("ip link set " + adapter + " up", error) &&
           Shell("ip link set " + peer + " up", error);
}

// What the power cycle does on the handheld: the adapter takes the fixed test address.
inline bool AssignTestAddress(std::string* error) {
    return Shell(std::string("ip addr add 10.0.0.255/16 dev ") + kAdapter, error);
}

}  // namespace ktp::test
