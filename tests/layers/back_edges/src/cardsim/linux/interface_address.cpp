// Refused: another service's linux/ header; allowed: the Linux support.
#include "platform/device/linux/unix_socket.h"
#include "platform/linux/unique_fd.h"
