#pragma once
// Value data as reg.exe shows and takes it on the command line.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ktp::reg {

// "REG_SZ", "REG_DWORD", ...; a type without a name shows as its number.
std::string TypeName(DWORD type);

// The types /t accepts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
// REG_BINARY, REG_NONE), any letter case.
bool ParseTypeName(const std::string& name, DWORD* type);

// As reg query prints it: text up to its terminator, REG_MULTI_SZ joined by "\0", numbers
// as 0x..., everything else (and numbers of the wrong size) as a run of uppercase hex.
std::string FormatData(DWORD type, const std::vector<uint8_t>& data);

// /d DATA into the bytes the hive holds for that type. separator splits REG_MULTI_SZ.
bool ParseData(DWORD type, const std::string& text, const std::string& separator,
               std::vector<uint8_t>* data, std::string* error);

}  // namespace ktp::reg
