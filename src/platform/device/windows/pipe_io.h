#pragma once
// Overlapped reads and writes on a message-mode pipe, each bounded by a deadline; shared by
// the client channel and the device server.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/device/message_channel.h"

#include "platform/windows_api.h"

namespace ktp {

// Milliseconds left until deadline, for a wait: 0 once it has passed.
::DWORD MillisecondsUntil(Deadline deadline);

// Writes one whole message. False on error or when the deadline passes first (the write is
// then cancelled).
bool WritePipeMessage(HANDLE pipe, HANDLE event, std::span<const uint8_t> message,
                      Deadline deadline);

// Reads one whole message of at most limit bytes. False on time-out, error, a closed pipe
// or a longer message; *why, if given, tells which.
bool ReadPipeMessage(HANDLE pipe, HANDLE event, size_t limit, Deadline deadline,
                     std::vector<uint8_t>* message, MessageChannel::NoMessage* why = nullptr);

// Reads away what is left of a message longer than the last read's room.
void DiscardRestOfMessage(HANDLE pipe, HANDLE event, Deadline deadline);

}  // namespace ktp
