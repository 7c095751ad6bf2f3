#pragma once
// Windows: whether the test runs under Wine, for the checks of what Wine does not enforce.
#include "platform/windows_api.h"

namespace ktp::test {

inline bool UnderWine() {
    const ::HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace ktp::test
