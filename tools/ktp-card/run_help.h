#pragma once
// What `ktp-card run` says of itself, in the words of the system it runs on: where it serves
// the devices (sockets under DIR/dev on Linux, named pipes on Windows), what stops it
// (signals, or Ctrl-C and Ctrl-Break), and what its interface options need.
#include <ostream>

namespace ktp::card {

// The lines of --help about run (in the list of verbs) and about its options.
void PrintRunHelp(std::ostream& out);
extern const char kRunOptionsHelp[];

// What stops a running simulator, for its start-up line and the exit status ("Ctrl-C or
// SIGTERM").
extern const char kWhatStopsIt[];

}  // namespace ktp::card
