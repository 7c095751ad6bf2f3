#include "run_help.h"

namespace ktp::card {

void PrintRunHelp(std::ostream& out) {
    out << "  run          plays the radio card and its driver: serves the device \"SSI1:\" under\n"
           "               DIR/dev while the card is inserted and writes a journal, one JSON\n"
           "               object per line, on standard output. Runs until SIGINT or SIGTERM.\n"
           "               A client that holds a device a second without sending is dropped.\n";
}

void PrintRunOptions(std::ostream& out) {
    out << "  --card-type N       card type the driver reports (default 1)\n"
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
           "  --ejected           start with the card ejected\n";
}

const char kWhatStopsIt[] = "Ctrl-C or SIGTERM";

}  // namespace ktp::card
