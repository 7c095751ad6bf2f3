#pragma once
// The Windows API for the Windows implementations (and their tests), included in one way
// everywhere. Include it after every header of ours: <windows.h> defines macros under names
// that our Win32-shaped interface also uses (FALSE, ERROR_SUCCESS, REG_SZ,
// HKEY_LOCAL_MACHINE, IDC_ARROW, ...), so our headers must be read first; platform/win32.h
// refuses to come after it. The formatter keeps this include last (see .clang-format).
//
// After it, inside namespace ktp, DWORD, BOOL, LONG, HANDLE and HKEY still name our types;
// the real ones are ::DWORD, ::BOOL, ::LONG, ::HANDLE and ::HKEY (DWORD is unsigned long
// there, not uint32_t), and a constant of ours that became a macro is taken into a constant
// of another name before this include.
#include "platform/win32.h"

// Winsock 2 before <windows.h>, which would otherwise bring in the first Winsock; the IP
// Helper after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on
