/*
 * Tells whether standard input and output are attached to a terminal, using each stream's C
 * runtime descriptor.
 */
#include "platform/process/console.h"

#include <io.h>

#include <cstdio>

namespace ktp {

bool StandardInputIsTerminal() {
    // _isatty returns a nonzero value for any character device, not only one, so only zero is
    // compared.
    return ::_isatty(::_fileno(stdin)) != 0;
}

bool StandardOutputIsTerminal() {
    return ::_isatty(::_fileno(stdout)) != 0;
}

}  // namespace ktp
