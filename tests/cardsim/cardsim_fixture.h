#pragma once
// A temporary device root with an empty hive, and a journal the test can read and wait on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cardsim/journal.h"
#include "platform/bytes.h"
#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

inline constexpr char16_t kGlobalConfigKey[] = u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig";

class CardRoot {
  public:
    CardRoot() {
        std::filesystem::create_directories(root() / "dev");
        std::string error;
        registry_ = Registry::Open(root() / "registry.db", &error);
        EXPECT_TRUE(registry_) << error;
    }
    const std::filesystem::path& root() const { return dir_.path(); }
    Registry& registry() { return *registry_; }

    void SetDword(std::u16string_view key, std::u16string_view name, uint32_t value) {
        uint8_t bytes[4];
        StoreLe32(bytes, value);
        Set(key, name, REG_DWORD, std::vector<uint8_t>(bytes, bytes + 4));
    }
    void SetText(std::u16string_view key, std::u16string_view name, std::u16string_view text) {
        std::vector<uint8_t> bytes;
        for (const char16_t c : text) {
            bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        bytes.insert(bytes.end(), {0, 0});
        Set(key, name, REG_SZ, bytes);
    }
    void Set(std::u16string_view key, std::u16string_view name, DWORD type,
             const std::vector<uint8_t>& bytes) {
        HKEY handle = 0;
        ASSERT_EQ(registry_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, &handle), ERROR_SUCCESS);
        EXPECT_EQ(registry_->RegSetValueExW(handle, name, type, bytes.data(),
                                            static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        registry_->RegCloseKey(handle);
    }
    // Stages a test for the next driver start, as the utility does.
    void StageTest(uint32_t mode, uint32_t channel, uint32_t rate, uint32_t power, uint32_t time) {
        SetDword(kGlobalConfigKey, u"FCCtest", mode);
        SetDword(kGlobalConfigKey, u"TestChan", channel);
        SetDword(kGlobalConfigKey, u"TestRate", rate);
        SetDword(kGlobalConfigKey, u"TestPwr", power);
        SetDword(kGlobalConfigKey, u"txTestTime", time);
    }

  private:
    TempDir dir_;
    std::unique_ptr<Registry> registry_;
};

// Collects journal lines; safe to read while the simulator's threads write.
class JournalLog {
  public:
    cardsim::Journal journal{[this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }};

    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string Last() {
        std::lock_guard lock(mutex_);
        return lines_.empty() ? "" : lines_.back();
    }
    // The "event" of every line, in order.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        const std::string key = "\"event\": \"";
        for (const std::string& line : Lines()) {
            const size_t at = line.find(key);
            if (at == std::string::npos) continue;
            const size_t start = at + key.size();
            events.push_back(line.substr(start, line.find('"', start) - start));
        }
        return events;
    }
    // The first line (from now on, or already there) that contains text; empty on time-out.
    std::string WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        std::string found;
        changed_.wait_for(lock, timeout, [&] {
            for (const std::string& line : lines_) {
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace ktp::test
