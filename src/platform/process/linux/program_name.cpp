#include "platform/process/program_name.h"

#include <filesystem>
#include <system_error>

#include "base/text.h"

namespace ktp {

std::u16string ProgramName() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return FromUtf8(program.stem().string());
}

}  // namespace ktp
