/*
 * The Linux wording of `ktp-card run`'s help. PrintRunHelp writes run's entry in the list of verbs
 * that main's PrintHelp prints, kRunOptionsHelp holds the option lines main hands to
 * PrintOptionsHelp, and kWhatStopsIt names what stops the simulator for the help and the start-up
 * line.
 */
#include "run_help.h"

namespace ktp::card {

void PrintRunHelp(std::ostream& out) {
    // Continuation lines start at column 15, under the descriptions of the verbs main prints after
    // this.
    out << "  run          plays the radio card and its driver: serves the device \"SSI1:\" under\n"
           "               DIR/dev while the card is inserted and writes a journal, one JSON\n"
           "               object per line, on standard output. Runs until SIGINT or SIGTERM.\n"
           "               A client that holds a device a second without sending is dropped.\n";
}

// Descriptions start at column 22, the column main passes to PrintOptionsHelp, so they line up
// with the shared options.
const char kRunOptionsHelp[] =
    "  --card-type N       card type the driver reports (default 1)\n"
    "  --driver-version N  driver version it reports (decimal or 0x hex; default the\n"
    "                      installed driver's DriverVersion in the registry)\n"
    "  --netdev IF         interface that plays the card's adapter: at each driver\n"
    "                      start it gets the adapter's static TCP/IP address, or loses\n"
    "                      it again for DHCP (needs CAP_NET_ADMIN)\n"
    "  --air IF            interface that plays the air (the other end of the adapter's\n"
    "                      link): once a second while a test runs, the frames and\n"
    "                      bytes that arrived on it go into the journal, with the\n"
    "                      frames the channel could carry at the test's rate and the\n"
    "                      duty cycle they would occupy\n"
    "  --radio IF          a real 802.11 interface plays the card's radio, renamed\n"
    "                      NRXQB7TX1 while the card runs: at each driver start it goes\n"
    "                      where the staged test says under the card's RegDomain (Tx:\n"
    "                      an IBSS of its own with the rate fixed; Rx: monitor mode,\n"
    "                      counting; Freq: tuned and listening, no carrier; Off: its\n"
    "                      normal mode). With it, --air IF is a second radio that\n"
    "                      monitors the test's channel and saves its first frames as\n"
    "                      DIR/air-*.pcapng. Needs CAP_NET_ADMIN and CAP_NET_RAW\n"
    "  --ejected           start with the card ejected\n";

// Used mid-sentence in the help and the start-up line, so it is a bare phrase with no capital or
// full stop.
const char kWhatStopsIt[] = "Ctrl-C or SIGTERM";

}  // namespace ktp::card
