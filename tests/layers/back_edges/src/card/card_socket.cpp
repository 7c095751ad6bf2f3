// Refused: the Linux support outside a linux/ folder, and a system asked outside one.
#include "platform/linux/unique_fd.h"

#ifdef _WIN32
#endif
