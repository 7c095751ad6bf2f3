// The adapter list on real interfaces: as getifaddrs sees them on this host, and, in a
// private network namespace, after every kind of change between two calls on one list.
#include "platform/net/linux/linux_adapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/private_netns.h"

namespace ktp {

// Shown by GoogleTest when lists differ.
void PrintTo(const AdapterInfo& adapter, std::ostream* out) {
    *out << adapter.adapterName << "=" << (adapter.ipAddress.empty() ? "-" : adapter.ipAddress);
}
bool operator==(const AdapterInfo& a, const AdapterInfo& b) {
    return a.adapterName == b.adapterName && a.ipAddress == b.ipAddress;
}

namespace {

// The same list made from getifaddrs, which names an interface once per address: names in
// first-seen order, each with its first IPv4 address. It names a labelled address by its
// label, so it is a fair reference only where no address has one.
std::vector<AdapterInfo> FromGetifaddrs() {
    std::vector<AdapterInfo> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (ifaddrs* it = all; it != nullptr; it = it->ifa_next) {
        auto entry = std::find_if(list.begin(), list.end(), [&](const AdapterInfo& a) {
            return a.adapterName == it->ifa_name;
        });
        if (entry == list.end()) entry = list.insert(list.end(), {it->ifa_name, {}});
        if (entry->ipAddress.empty() && it->ifa_addr != nullptr &&
            it->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text,
                      sizeof text);
            entry->ipAddress = text;
        }
    }
    freeifaddrs(all);
    return list;
}

std::vector<AdapterInfo> List(AdapterList& adapters) {
    std::vector<AdapterInfo> list = {{"stale", "entry"}};
    EXPECT_EQ(adapters.GetAdaptersInfo(&list), static_cast<DWORD>(ERROR_SUCCESS));
    return list;
}

// The address listed for name, "-" for none, or "absent" when name is not listed.
std::string AddressOf(const std::vector<AdapterInfo>& list, const std::string& name) {
    for (const AdapterInfo& adapter : list) {
        if (adapter.adapterName == name) return adapter.ipAddress.empty() ? "-" : adapter.ipAddress;
    }
    return "absent";
}

TEST(LinuxAdapterListTest, ListsEveryInterfaceOfThisHostInOrder) {
    LinuxAdapterList adapters;
    const std::vector<AdapterInfo> expected = FromGetifaddrs();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(List(adapters), expected);
    EXPECT_EQ(List(adapters), expected) << "second call";
    EXPECT_EQ(adapters.GetAdaptersInfo(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LinuxAdapterListTest, EveryCallSeesTheChangesMadeSinceTheLast) {
    KTP_RUN_IN_PRIVATE_NETNS();
    std::string error;
    ASSERT_TRUE(test::MakeVethPair(&error)) << error;
    const std::string adapter = test::kAdapter;
    LinuxAdapterList adapters;  // one list for the whole test, as a process keeps it
    struct Step {
        std::string command;  // run before the call; empty for none
        std::string name;     // then the address listed for this name is
        std::string address;
    };
    const Step steps[] = {
        {"", adapter, "-"},
        {"ip addr add 10.0.0.255/16 dev " + adapter, adapter, "10.0.0.255"},
        {"ip addr add 10.1.0.1/16 dev " + adapter, adapter, "10.0.0.255"},
        {"ip addr del 10.0.0.255/16 dev " + adapter, adapter, "10.1.0.1"},
        {"ip addr add 10.2.0.1/16 dev mon0 label mon0:7", "mon0", "10.2.0.1"},
        {"", "mon0:7", "absent"},
        {"ip link set mon0 down && ip link set mon0 name air0", "mon0", "absent"},
        {"", "air0", "10.2.0.1"},
        {"ip link add new0 type veth peer name new1", "new0", "-"},
        {"ip link del " + adapter, adapter, "absent"},
        {"", "air0", "absent"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command + " / " + step.name);
        if (!step.command.empty()) {
            ASSERT_TRUE(test::Shell(step.command, &error)) << error;
        }
        const std::vector<AdapterInfo> listed = List(adapters);
        EXPECT_EQ(AddressOf(listed, step.name), step.address);
        LinuxAdapterList fresh;
        EXPECT_EQ(listed, List(fresh)) << "a list kept from before the change";
    }
    EXPECT_EQ(AddressOf(List(adapters), "lo"), "127.0.0.1");
}

TEST(LinuxAdapterListTest, ForkedChildDoesNotTakeTheParentsChanges) {
    KTP_RUN_IN_PRIVATE_NETNS();
    std::string error;
    ASSERT_TRUE(test::MakeVethPair(&error)) << error;
    const std::string adapter = test::kAdapter;
    LinuxAdapterList adapters;
    ASSERT_EQ(AddressOf(List(adapters), adapter), "-");

    const pid_t child = ::fork();
    if (child == 0) {
        // The child lists, changes the address and lists again, as a program of its own would.
        std::vector<AdapterInfo> list;
        adapters.GetAdaptersInfo(&list);
        const bool changed = test::Shell("ip addr add 10.0.0.255/16 dev " + adapter);
        adapters.GetAdaptersInfo(&list);
        ::_exit(changed && AddressOf(list, adapter) == "10.0.0.255" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(AddressOf(List(adapters), adapter), "10.0.0.255");
}

}  // namespace
}  // namespace ktp
