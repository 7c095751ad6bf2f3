#pragma once
// A device root for the configuration store's tests: the test platform with a stream
// device that records the control requests it is sent, on a virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "card/control_codes.h"
#include "platform/device/stream_device.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"
#include "support/hive_values.h"
#include "support/test_platform.h"
#include "support/virtual_clock.h"

namespace ktp::test {

// "SSI1:" opens or not as told; every open is counted and every request recorded with the
// bytes it carried.
class RecordingDevices final : public StreamDevices {
  public:
    struct Request {
        DWORD code;
        std::vector<uint8_t> bytes;
    };

    bool deviceOpens = true;
    BOOL reply = TRUE;
    std::vector<Request> requests;
    int openHandles = 0;
    int opens = 0;  // that succeeded, ever

    HANDLE CreateFileW(std::u16string_view name) override {
        if (!deviceOpens || name != kDriverDeviceName) return INVALID_HANDLE_VALUE;
        ++openHandles;
        ++opens;
        return 7;
    }
    BOOL DeviceIoControl(HANDLE, DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out,
                         DWORD outSize, DWORD* bytesReturned) override {
        std::vector<uint8_t> bytes(in, in + inSize);
        bytes.insert(bytes.end(), out, out + outSize);
        requests.push_back({code, bytes});
        if (bytesReturned != nullptr) *bytesReturned = outSize;
        return reply;
    }
    BOOL CloseHandle(HANDLE) override {
        --openHandles;
        return TRUE;
    }
};

class ConfigTest : public ::testing::Test {
  protected:
    Registry& registry() { return device_.registry(); }
    Platform& platform() { return device_.platform(); }

    // Value names of a key in the order they were first set.
    std::vector<std::u16string> ValueNames(std::u16string_view path) {
        std::vector<std::u16string> names;
        HKEY key = 0;
        if (registry().RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return names;
        std::u16string name;
        DWORD type = 0;
        std::vector<uint8_t> data;
        for (DWORD i = 0; registry().RegEnumValueW(key, i, &name, &type, &data) == ERROR_SUCCESS;
             ++i) {
            names.push_back(name);
        }
        registry().RegCloseKey(key);
        return names;
    }
    // Every key and value of the hive, for "nothing else changed" comparisons.
    std::map<std::string, StoredValue> Snapshot() {
        std::map<std::string, StoredValue> all;
        SnapshotKey(u"", &all);
        return all;
    }

    RecordingDevices devices_;

  private:
    void SnapshotKey(const std::u16string& path, std::map<std::string, StoredValue>* all) {
        HKEY key = 0;
        if (registry().RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return;
        all->emplace(ToUtf8(path) + "\\", StoredValue{});
        std::u16string name;
        DWORD type = 0;
        std::vector<uint8_t> data;
        for (DWORD i = 0; registry().RegEnumValueW(key, i, &name, &type, &data) == ERROR_SUCCESS;
             ++i) {
            all->emplace(ToUtf8(path) + "\\" + ToUtf8(name), StoredValue{type, data});
        }
        std::vector<std::u16string> children;
        for (DWORD i = 0; registry().RegEnumKeyExW(key, i, &name) == ERROR_SUCCESS; ++i) {
            children.push_back(name);
        }
        registry().RegCloseKey(key);
        for (const auto& child : children) {
            SnapshotKey(path.empty() ? child : path + u"\\" + child, all);
        }
    }

    VirtualClock clock_;
    TestPlatform device_{{.devices = &devices_, .clock = &clock_}};
};

}  // namespace ktp::test
