// Allowed: the Linux support; refused: a service's linux/ header.
#include "platform/device/linux/unix_socket.h"
#include "platform/linux/unique_fd.h"
