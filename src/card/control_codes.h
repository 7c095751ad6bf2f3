#pragma once
// The driver's control codes and the direction marker of the request buffer.
#include <cstdint>

namespace ktp {

constexpr uint32_t CTL_CONFIG_CHANGED = 0xFFFEDA40u;
constexpr uint32_t CTL_TEST_COMMAND = 0xFFFEDA43u;
constexpr uint32_t CTL_GET_STATUS = 0xFFFEDA44u;
constexpr uint32_t CTL_CONFIG_SPECIAL = 0xFFFEDA45u;

// Written at offset 4 of a request that hands data to the driver; 0 marks a query.
constexpr uint32_t CTL_SET_MARKER = 0xFFFEDA46u;

// Total request buffer sizes per code (the 4 bytes of room included).
constexpr uint32_t kConfigChangedRequestSize = 12;
constexpr uint32_t kTestCommandRequestSize = 28;
constexpr uint32_t kGetStatusRequestSize = 139;
constexpr uint32_t kConfigSpecialRequestSize = 12;

// Value words of the two configuration notifications. A record whose first word ("Frag")
// holds SPECIAL_CONFIG_MARKER is not stored: the marker itself goes to the driver instead.
constexpr uint32_t kConfigChangedValue = 0xFFFFFFFFu;
constexpr uint32_t SPECIAL_CONFIG_MARKER = 0xFABABEADu;

// The device the driver serves.
constexpr char16_t kDriverDeviceName[] = u"SSI1:";

}  // namespace ktp
