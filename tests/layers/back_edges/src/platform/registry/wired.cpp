#include "platform/host_platform/host_platform.h"
