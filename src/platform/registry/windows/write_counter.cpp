/*
 * Numbers writes from 1, so an exitAt of 0 never ends the process.
 */
#include "platform/registry/windows/write_counter.h"

#include "platform/windows_api.h"

namespace ktp {

void WriteCounter::BeforeWrite() {
    if (++count_ == exitAt_) ::TerminateProcess(::GetCurrentProcess(), kExitStatus);
}

}  // namespace ktp
