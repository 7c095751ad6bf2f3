#include "platform/registry/windows/write_counter.h"

// After every header of ours: see platform/win32.h.
#include <windows.h>

namespace ktp {

void WriteCounter::BeforeWrite() {
    if (++count_ == exitAt_) ::TerminateProcess(::GetCurrentProcess(), kExitStatus);
}

}  // namespace ktp
