#pragma once
// Who serves a device's pipe, and whether to trust it. Any local user may create a pipe of a
// device's name first (the name follows from the root's path), so a client talks only to a
// server that runs as its own user, and lets no server act with its identity.
#include <string>

#include "platform/windows/user_security.h"

namespace ktp {

// Opens the pipe as a client, for reading and writing, overlapped; the server may learn who
// the client is but never impersonate it.
::HANDLE OpenPipeAsClient(const std::wstring& name);

struct PipeServer {
    bool trusted = false;  // it runs as `me`
    // "process 1234 (ktp-card.exe)", and when it is not trusted why: the user it runs as, or
    // why that cannot be told.
    std::string who;
};

// The server at the other end of a client's pipe.
PipeServer IdentifyPipeServer(::HANDLE pipe, const UserSid& me);

}  // namespace ktp
