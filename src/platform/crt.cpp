// The generator is header-only; this unit keeps the core library's file list honest.
#include "platform/crt.h"
