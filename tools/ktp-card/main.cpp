// ktp-card: the radio card simulator. `run` plays the card and its driver on a device
// root in the foreground; the other verbs talk to a running simulator.
#include <charconv>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardsim/card_control.h"
#include "cardsim/card_event_reader.h"
#include "cardsim/card_simulator.h"
#include "cardsim/journal.h"
#include "cardsim/radio.h"
#include "cardsim/radio_card.h"
#include "cli/guarded_main.h"
#include "cli/options_help.h"
#include "cli/verb_program.h"
#include "platform/device_root/device_root.h"
#include "platform/net/interface_address.h"
#include "platform/process/stop_requests.h"
#include "platform/registry/registry.h"
#include "run_help.h"

namespace {

using ktp::cardsim::CardCommand;

// Only run's entry and option lines come from the platform's run_help.cpp, so this help reads
// differently on Linux and Windows; the other verbs' lines are shared.
void PrintHelp(std::ostream& out) {
    out << "usage: ktp-card run [--root DIR] [--card-type N] [--driver-version N] [--netdev IF]\n"
           "                    [--air IF] [--radio IF] [--ejected]\n"
           "       ktp-card power-cycle|eject|insert|status|air|events [--root DIR]\n"
           "       ktp-card --help | --version\n"
           "\n"
           "The radio card simulator: plays the handheld's radio card and its driver on a\n"
           "device root for KTP (run), and works the card as a technician would by hand.\n"
           "\n"
           "Verbs:\n";
    ktp::card::PrintRunHelp(out);
    out << "  power-cycle  restarts the handheld: the driver starts again from the registry\n"
           "  eject        removes the card (\"SSI1:\" no longer opens)\n"
           "  insert       inserts the card (its driver starts)\n"
           "  status       prints the card's state as JSON\n"
           "  air          prints the latest second of the air of the running test as JSON:\n"
           "               frames that arrived, were sent and dropped by the card's transmitter,\n"
           "               on_ms and duty_cycle (T_on / (T_on + T_off), the gaps between\n"
           "               frames off), the same since the test began (_total), first_frame\n"
           "               and startup_s; fails when run has no --air or no test runs\n"
           "  events       follows what the card tells as it happens, one JSON line each:\n"
           "               first its state, then test-mode, test-end (with its cause) and\n"
           "               air each second, until "
        << ktp::card::kWhatStopsIt << "\n";
    // Column 22 matches where the descriptions in kRunOptionsHelp start.
    ktp::cli::PrintOptionsHelp(
        out, {.column = 22, .rootOnItsOwnLine = true, .own = ktp::card::kRunOptionsHelp});
    out << "\n"
           "Exit status: 0 when run was stopped ("
        << ktp::card::kWhatStopsIt
        << "), or a verb was answered; 1 with a\n"
           "one-line error otherwise, and when run stopped after lines of its journal were lost\n"
           "(standard output could not be written: they are counted on standard error).\n";
}

// Prefix of every one-line error given through Fail.
constexpr std::string_view kName = "ktp-card";

// Decimal, or hexadecimal after 0x or 0X; the whole text must be consumed and fit T. "0x10" gives
// 16; "12a", "0x" and an out-of-range value give nullopt. For a signed T, "-1" parses; for an
// unsigned one, from_chars rejects the sign.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The card's events as they come, until stopped.
int FollowEvents(const std::filesystem::path& root) {
    using namespace std::chrono_literals;
    // Between reads the loop waits 50 ms for a stop request, so a stop is noticed only between
    // reads.
    ktp::StopRequests stopRequests;
    ktp::cardsim::CardEventReader reader(root);
    std::vector<std::string> lines;
    std::string error;
    while (!stopRequests.WaitUntil(std::chrono::steady_clock::now() + 50ms)) {
        // A failed read ends the verb with a one-line error instead of retrying.
        if (!reader.Read(&lines, &error, 2s)) return ktp::cli::Fail(std::cerr, kName, error);
        for (const std::string& line : lines) std::cout << line << "\n";
        // Flushed after each batch so a reader on a pipe sees each event as it comes.
        std::cout << std::flush;
    }
    return 0;
}

int Run(ktp::cardsim::CardOptions options, const std::string& radioInterface) {
    std::string error;
    // With --radio the real radio supplies the adapter and its name replaces options.netdev, so a
    // separate --netdev has no place.
    if (!radioInterface.empty() && !options.netdev.empty()) {
        return ktp::cli::Fail(std::cerr, kName, "--radio and --netdev: the card has one adapter");
    }
    // Checked before the registry is opened or any thread starts, so a misspelt interface fails at
    // once.
    for (const auto& [option, name] :
         {std::pair{"--netdev", options.netdev}, std::pair{"--air", options.air}}) {
        // With --radio, the air is a radio of its own, and opening it says what is wrong.
        if (!name.empty() && radioInterface.empty() && !ktp::InterfaceExists(name)) {
            return ktp::cli::Fail(std::cerr, kName,
                                  std::string(option) + " " + name + ": no such network interface");
        }
    }
    // Opened only after the options pass, which is why run asks RunVerbProgram for just a path.
    auto registry = ktp::OpenDeviceRegistry(options.root, ktp::RootUse::kShare, &error);
    if (!registry) return ktp::cli::Fail(std::cerr, kName, error);

    // Taken before any thread starts.
    ktp::StopRequests stopRequests;

#ifdef SIGPIPE
    // A journal reader that goes away must not take the card with it.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // A journal that cannot be written does not stop the card (a test may be running on
    // it), but the loss is told at once and in the exit status.
    ktp::cardsim::Journal journal = ktp::cardsim::Journal::ToStream(
        std::cout, [](const std::string& reason, uint64_t lostLines) {
            // A non-empty reason means writing has just failed; an empty one means writing works
            // again, with the count lost so far.
            if (!reason.empty()) {
                std::cerr << "ktp-card: cannot write the journal to standard output (" << reason
                          << "); its lines are lost until it can be written again\n";
            } else {
                std::cerr << "ktp-card: the journal is written again (lines lost so far: "
                          << lostLines << ")\n";
            }
        });
    // A real radio plays the card's: its adapter is the card's, and the air a second radio.
    std::unique_ptr<ktp::cardsim::RadioCard> radio;
    // radio is declared before simulator, so it is destroyed after it; the simulator holds only
    // the raw pointer put in options.radio.
    if (!radioInterface.empty()) {
        // The radio is opened under kRadioAdapterName, the name that then stands in for --netdev.
        auto card =
            ktp::cardsim::OpenRadio(radioInterface, ktp::cardsim::kRadioAdapterName, &error);
        if (!card)
            return ktp::cli::Fail(std::cerr, kName, "--radio " + radioInterface + ": " + error);
        // With --radio, --air names a second radio that monitors the test's channel rather than a
        // plain interface.
        std::unique_ptr<ktp::cardsim::RadioAir> air;
        if (!options.air.empty()) {
            air = ktp::cardsim::OpenRadioAir(options.air, &error);
            if (!air)
                return ktp::cli::Fail(std::cerr, kName, "--air " + options.air + ": " + error);
        }
        radio = std::make_unique<ktp::cardsim::RadioCard>(std::move(card), std::move(air),
                                                          options.root, journal);
        // From here the simulator sees the radio's adapter as its netdev and no plain air
        // interface.
        options.netdev = radio->adapterName();
        options.air.clear();
        options.radio = radio.get();
    }
    // Built after journal and radio, so it is destroyed before both while they still exist.
    ktp::cardsim::CardSimulator simulator(options, *registry, journal);
    if (!simulator.Start(&error)) return ktp::cli::Fail(std::cerr, kName, error);
    std::cerr << "ktp-card: card simulator on " << options.root.string() << " ("
              << (options.ejected ? "card ejected" : "card inserted") << "); "
              << ktp::card::kWhatStopsIt << " stops it\n";
    // Blocks until a stop request; the simulator stops before the lost-line count is read, so
    // losses during shutdown are counted.
    stopRequests.Wait();
    simulator.Stop();
    // A run that stopped normally still exits 1 when any journal line was lost.
    if (const uint64_t lost = journal.lostLines(); lost > 0) {
        std::cerr << "ktp-card: stopped; lines lost from the journal: " << lost << "\n";
        return 1;
    }
    std::cerr << "ktp-card: stopped\n";
    return 0;
}

// run's options, read into what the card is started with.
ktp::cli::VerbOptions RunOptions(ktp::cardsim::CardOptions* card, std::string* radioInterface) {
    // Codes start at kFirstOwnOption so they do not collide with the shared options' codes.
    enum { kCardType = ktp::cli::kFirstOwnOption, kDriverVersion, kNetdev, kAir, kRadio, kEjected };
    // Returns nullopt when the option was taken, or Fail's result for a bad value.
    const auto read = [card, radioInterface](
                          int c, const ktp::cli::OptionReader& reader) -> std::optional<int> {
        const std::string value = reader.value();
        switch (c) {
            case kCardType:
                // Signed, so "--card-type -1" gives -1, while "0x80000000" is out of range and
                // rejected.
                if (const auto type = ParseNumber<int32_t>(value)) {
                    card->cardType = *type;
                    return std::nullopt;
                }
                return ktp::cli::Fail(std::cerr, kName,
                                      "--card-type needs a number, not '" + value + "'");
            case kDriverVersion:
                // Unsigned, so 0xFFFFFFFF is accepted and a negative value is rejected.
                if (const auto version = ParseNumber<uint32_t>(value)) {
                    card->driverVersion = *version;
                    return std::nullopt;
                }
                return ktp::cli::Fail(
                    std::cerr, kName,
                    "--driver-version needs a 32-bit number, not '" + value + "'");
            case kNetdev:
                // Rejected while the options are read, where kControlsInterfaces is false,
                // matching the Windows help.
                if (!ktp::kControlsInterfaces)
                    return ktp::cli::Fail(std::cerr, kName, "--netdev works only on Linux");
                if (value.empty())
                    return ktp::cli::Fail(std::cerr, kName, "--netdev needs an interface name");
                card->netdev = value;
                return std::nullopt;
            case kAir:
                if (!ktp::kControlsInterfaces)
                    return ktp::cli::Fail(std::cerr, kName, "--air works only on Linux");
                if (value.empty())
                    return ktp::cli::Fail(std::cerr, kName, "--air needs an interface name");
                card->air = value;
                return std::nullopt;
            // Not gated on kControlsInterfaces here; whether the radio opens is found out later,
            // in Run.
            case kRadio:
                if (value.empty())
                    return ktp::cli::Fail(std::cerr, kName, "--radio needs an interface name");
                *radioInterface = value;
                return std::nullopt;
            case kEjected:
                card->ejected = true;
                return std::nullopt;
            default:
                return std::nullopt;  // a missing value: said as for any option
        }
    };
    // getopt-style long options: each name, whether it takes a value, and the code passed to read.
    return {{{"card-type", required_argument, nullptr, kCardType},
             {"driver-version", required_argument, nullptr, kDriverVersion},
             {"netdev", required_argument, nullptr, kNetdev},
             {"air", required_argument, nullptr, kAir},
             {"radio", required_argument, nullptr, kRadio},
             {"ejected", no_argument, nullptr, kEjected}},
            read};
}

// A verb that works a running simulator: the card's commands, and events.
ktp::cli::Verb CardVerb(std::string_view name) {
    // The optional is dereferenced unchecked, so name must be one ParseCardCommand accepts; Main
    // passes only its fixed list.
    const CardCommand command = *ktp::cardsim::ParseCardCommand(name);
    ktp::cli::Verb verb{
        .name = name,
        .run =
            [command](ktp::cli::VerbCall& call) {
                // events sends no command; it follows the card's events until stopped.
                if (command == CardCommand::kEvents) return FollowEvents(call.root);
                std::string answer;
                std::string error;
                if (!ktp::cardsim::SendCardCommand(call.root, command, &answer, &error)) {
                    return ktp::cli::Fail(std::cerr, kName, error);
                }
                call.out << answer << "\n";
                return 0;
            },
        .need = ktp::cli::RootNeed::kExisting};
    // Gives the verb an options entry of its own, so the shared options are read after the verb
    // name too.
    verb.options.emplace();  // the shared options after the verb too; --help is the program's
    return verb;
}

int Main(int argc, char** argv) {
    // card and radioInterface live in Main's frame: RunOptions' reader fills them while arguments
    // are parsed, and run's lambda captures them by reference and hands Run a copy of card.
    ktp::cardsim::CardOptions card;
    std::string radioInterface;
    std::vector<ktp::cli::Verb> verbs = {
        {.name = "run",
         .run =
             [&](ktp::cli::VerbCall& call) {
                 // The root comes from the call because it is a shared option, parsed by
                 // RunVerbProgram and not by RunOptions.
                 card.root = call.root;
                 return Run(card, radioInterface);
             },
         .need = ktp::cli::RootNeed::kPath,  // run opens it, once its options are checked
         .options = RunOptions(&card, &radioInterface)}};
    for (const std::string_view name :
         {"power-cycle", "eject", "insert", "status", "air", "events"}) {
        verbs.push_back(CardVerb(name));
    }
    // argv + 1 skips the program's own name.
    return ktp::cli::RunVerbProgram({.program = {kName, PrintHelp}}, verbs, {argv + 1, argv + argc},
                                    std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    // GuardedMain runs Main under the program name "ktp-card".
    return ktp::cli::GuardedMain("ktp-card", [&] { return Main(argc, argv); });
}
