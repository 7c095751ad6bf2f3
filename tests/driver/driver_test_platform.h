#pragma once
// A Platform on a fresh temporary device root: the real registry hive and the real stream
// device client on <root>/dev, with the adapter list chosen by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/device/unix_stream_devices.h"
#include "platform/net/adapters.h"
#include "platform/net/datagram_socket.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

// The adapter list a test scripts: these entries, or a failure code.
class ScriptedAdapterList final : public AdapterList {
  public:
    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override {
        if (result != static_cast<DWORD>(ERROR_SUCCESS)) return result;
        *adapters = entries;
        return result;
    }
    std::vector<AdapterInfo> entries;
    DWORD result = static_cast<DWORD>(ERROR_SUCCESS);
};

// The driver operations never make datagram sockets.
class NoSockets final : public SocketFactory {
  public:
    int Startup() override { return -1; }
    std::unique_ptr<DatagramSocket> CreateUdpSocket() override { return nullptr; }
};

class DriverTestPlatform {
  public:
    explicit DriverTestPlatform(AdapterList* adapters = nullptr)
        : devices_(root_.path() / "dev"), adapters_(adapters != nullptr ? *adapters : scripted_) {
        std::filesystem::create_directories(root_.path() / "dev");
        std::string error;
        registry_ = Registry::Open(root_.path() / "registry.db", &error);
        if (!registry_) throw std::runtime_error("registry: " + error);
        platform_ = std::make_unique<Platform>(
            Platform{*registry_, devices_, adapters_, sockets_, clock_, crt_});
    }

    Platform& platform() { return *platform_; }
    Registry& registry() { return *registry_; }
    ScriptedAdapterList& scriptedAdapters() { return scripted_; }
    const std::filesystem::path& root() const { return root_.path(); }

    // Registry values as the handheld stores them, creating the key as needed.
    void SetDword(std::u16string_view key, std::u16string_view name, uint32_t value) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16),
                                  static_cast<uint8_t>(value >> 24)};
        SetRaw(key, name, REG_DWORD, bytes, sizeof bytes);
    }
    void SetString(std::u16string_view key, std::u16string_view name, std::string_view text) {
        std::vector<uint8_t> bytes;
        for (const char c : text) {
            bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(0);
        }
        bytes.push_back(0);
        bytes.push_back(0);
        SetRaw(key, name, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    void SetRaw(std::u16string_view key, std::u16string_view name, DWORD type, const uint8_t* data,
                DWORD size) {
        HKEY handle = 0;
        ASSERT_EQ(registry_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, &handle), ERROR_SUCCESS);
        ASSERT_EQ(registry_->RegSetValueExW(handle, name, type, data, size), ERROR_SUCCESS);
        registry_->RegCloseKey(handle);
    }
    // The stored DWORD, or nothing when the value is missing.
    std::optional<uint32_t> Dword(std::u16string_view key, std::u16string_view name) {
        HKEY handle = 0;
        if (registry_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, &handle) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        uint8_t bytes[4] = {};
        DWORD size = sizeof bytes;
        const LONG result = registry_->RegQueryValueExW(handle, name, nullptr, bytes, &size);
        registry_->RegCloseKey(handle);
        if (result != ERROR_SUCCESS || size != 4) return std::nullopt;
        return LoadLe32(bytes);
    }

  private:
    TempDir root_;
    std::unique_ptr<Registry> registry_;
    UnixStreamDevices devices_;
    ScriptedAdapterList scripted_;
    AdapterList& adapters_;
    NoSockets sockets_;
    SystemClock clock_;
    Crt crt_;
    std::unique_ptr<Platform> platform_;
};

inline constexpr std::u16string_view kConfigsKey = u"Comm\\NRXQB7TX1\\Parms\\Configs";
inline constexpr std::u16string_view kParmsKey = u"Comm\\NRXQB7TX1\\Parms";
inline constexpr std::u16string_view kGlobalConfigKey =
    u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig";
inline constexpr std::u16string_view kThirdPartyKey =
    u"Comm\\NRXQB7TX1\\Parms\\Configs\\ThirdPartyConfig";
inline constexpr std::u16string_view kSupplicantKey = u"SOFTWARE\\NRX\\Supplicant";

inline std::u16string ProfileKey(int n) {
    std::u16string key(kConfigsKey);
    key += u"\\Config";
    key += static_cast<char16_t>(u'0' + n / 10);
    key += static_cast<char16_t>(u'0' + n % 10);
    return key;
}

}  // namespace ktp::test
