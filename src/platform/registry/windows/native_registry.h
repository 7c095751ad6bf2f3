#pragma once
// What the registry and its batch journal share over the real registry calls: names as the
// calls take them, the enumerations, and key paths in one spelling. Includes <windows.h>:
// include it after every header of ours (see platform/win32.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_api.h"

namespace ktp::native {

// Key and value names as the real calls take them: wchar_t is UTF-16 here; a name ends at
// its first zero code unit, as a C string does.
std::wstring Wide(std::u16string_view text);
std::u16string Narrow16(const wchar_t* text, size_t length);

// The sub-key's name at index, or the call's error (ERROR_NO_MORE_ITEMS past the last).
::LONG EnumKey(::HKEY key, ::DWORD index, std::u16string* name);
// The value at index; its data are read into *data, which grows to the value's size when it
// is short.
::LONG EnumValue(::HKEY key, ::DWORD index, std::u16string* name, uint32_t* type,
                 std::vector<uint8_t>* data);

// Sets the value to exactly the size bytes given. For text the real call looks at the code
// unit after the data, past the count, and stores it too when the data end in a character and
// it is a zero (a terminator the caller forgot to count): the registry stores exactly the
// bytes it is given, so a copy ending in a character that is not zero keeps it from reading
// past them.
::LONG SetValue(::HKEY key, std::u16string_view name, ::DWORD type, const uint8_t* data,
                ::DWORD size);

// Key paths with their components joined by single '\', without empty ones, so that a path
// recorded once is found again whatever the caller's spelling.
std::u16string JoinPath(std::u16string_view parent, std::u16string_view subKey);
std::u16string ParentPath(std::u16string_view path);
std::u16string LastComponent(std::u16string_view path);

}  // namespace ktp::native
