#pragma once
// The text of the regulatory domain label, from the record's RegDomain field.
#include <cstdint>
#include <string_view>

namespace ktp {

std::u16string_view RegDomainLabel(uint32_t regDomain);

}  // namespace ktp
