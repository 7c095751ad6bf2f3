#include "platform/process/program_name.h"

#include <filesystem>
#include <string>

#include "platform/windows_api.h"

namespace ktp {

std::u16string ProgramName() {
    // The path may be longer than MAX_PATH: grow the buffer until it is not cut short.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring stem = std::filesystem::path(path).stem().wstring();
    return std::u16string(stem.begin(), stem.end());
}

}  // namespace ktp
