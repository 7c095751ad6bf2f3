// Allowed: a service includes its own linux/ header.
#include "platform/device/linux/unix_socket.h"
