/*
 * The Windows wording of `ktp-card run`'s help: devices and the simulator's control are served on
 * named pipes, Ctrl-C and Ctrl-Break stop it, and --netdev and --air are described as Linux-only,
 * which main enforces while reading options.
 */
#include "run_help.h"

namespace ktp::card {

void PrintRunHelp(std::ostream& out) {
    // Backslashes are doubled once for the C++ literal, so the help shows \\.\pipe\ktp-<hash of
    // DIR>-SSI1.
    out << "  run          plays the radio card and its driver: serves the device \"SSI1:\" on\n"
           "               the named pipe \\\\.\\pipe\\ktp-<hash of DIR>-SSI1 (the simulator's\n"
           "               own control on \\\\.\\pipe\\ktp-<hash of DIR>-card.ctl) while the card\n"
           "               is inserted and writes a journal, one JSON object per line, on\n"
           "               standard output. Runs until Ctrl-C or Ctrl-Break.\n"
           "               A client that holds a device a second without sending is dropped.\n";
}

// Same columns as the Linux text, so main's column 22 fits both.
const char kRunOptionsHelp[] =
    "  --card-type N       card type the driver reports (default 1)\n"
    "  --driver-version N  driver version it reports (decimal or 0x hex; default the\n"
    "                      installed driver's DriverVersion in the registry)\n"
    "  --netdev IF, --air IF  interfaces that play the card's adapter and the air:\n"
    "                      Linux only (Windows gives a program no way to hand an\n"
    "                      adapter its address)\n"
    "  --ejected           start with the card ejected\n";

const char kWhatStopsIt[] = "Ctrl-C or Ctrl-Break";

}  // namespace ktp::card
