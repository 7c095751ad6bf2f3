// ktp-card: the radio card simulator. `run` plays the card and its driver on a device
// root in the foreground; the other verbs talk to a running simulator.
#include <charconv>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardsim/card_control.h"
#include "cardsim/card_event_reader.h"
#include "cardsim/card_simulator.h"
#include "cardsim/journal.h"
#include "cli/guarded_main.h"
#include "cli/option_reader.h"
#include "cli/shared_options.h"
#include "platform/device_root/device_root.h"
#include "platform/process/stop_requests.h"
#include "platform/registry/registry.h"
#include "run_help.h"

namespace {

using ktp::cardsim::CardCommand;

void PrintHelp(std::ostream& out) {
    out << "usage: ktp-card run [--root DIR] [--card-type N] [--driver-version N] [--netdev IF]\n"
           "                    [--air IF] [--ejected]\n"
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
        << ktp::card::kWhatStopsIt
        << "\n"
           "\n"
           "Options:\n"
           "  --root DIR          the device root, else $KTP_ROOT, else\n"
           "                      "
        << ktp::DefaultDeviceRoot().string() << "\n";
    ktp::card::PrintRunOptions(out);
    out << "  -h, --help          prints this help\n"
           "  --version           prints the version\n"
           "\n"
           "Exit status: 0 when run was stopped ("
        << ktp::card::kWhatStopsIt
        << "), or a verb was answered; 1 with a\n"
           "one-line error otherwise, and when run stopped after lines of its journal were lost\n"
           "(standard output could not be written: they are counted on standard error).\n";
}

int Fail(const std::string& message) {
    std::cerr << "ktp-card: " << message << "\n";
    return 1;
}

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
    ktp::StopRequests stopRequests;
    ktp::cardsim::CardEventReader reader(root);
    std::vector<std::string> lines;
    std::string error;
    while (!stopRequests.WaitUntil(std::chrono::steady_clock::now() + 50ms)) {
        if (!reader.Read(&lines, &error, 2s)) return Fail(error);
        for (const std::string& line : lines) std::cout << line << "\n";
        std::cout << std::flush;
    }
    return 0;
}

int Run(ktp::cardsim::CardOptions options) {
    std::string error;
    for (const auto& [option, name] :
         {std::pair{"--netdev", options.netdev}, std::pair{"--air", options.air}}) {
        if (!name.empty() && !ktp::cardsim::InterfaceExists(name)) {
            return Fail(std::string(option) + " " + name + ": no such network interface");
        }
    }
    auto registry = ktp::OpenDeviceRegistry(options.root, ktp::RootUse::kShare, &error);
    if (!registry) return Fail(error);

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
            if (!reason.empty()) {
                std::cerr << "ktp-card: cannot write the journal to standard output (" << reason
                          << "); its lines are lost until it can be written again\n";
            } else {
                std::cerr << "ktp-card: the journal is written again (lines lost so far: "
                          << lostLines << ")\n";
            }
        });
    ktp::cardsim::CardSimulator simulator(options, *registry, journal);
    if (!simulator.Start(&error)) return Fail(error);
    std::cerr << "ktp-card: card simulator on " << options.root.string() << " ("
              << (options.ejected ? "card ejected" : "card inserted") << "); "
              << ktp::card::kWhatStopsIt << " stops it\n";
    stopRequests.Wait();
    simulator.Stop();
    if (const uint64_t lost = journal.lostLines(); lost > 0) {
        std::cerr << "ktp-card: stopped; lines lost from the journal: " << lost << "\n";
        return 1;
    }
    std::cerr << "ktp-card: stopped\n";
    return 0;
}

int Main(int argc, char** argv) {
    // The shared options before the verb; the verb's own options (and --root again) after it.
    const ktp::cli::ProgramOptions program{"ktp-card", PrintHelp};
    ktp::cli::OptionReader general({argv + 1, argv + argc}, ktp::cli::SharedOptions(program));
    std::string rootOption;
    if (const auto status =
            ktp::cli::ReadOptions(general, program, &rootOption, std::cout, std::cerr)) {
        return *status;
    }
    const std::vector<std::string> args = general.Rest();
    if (args.empty()) return Fail("no verb given (ktp-card --help lists them)");
    const std::string verb = args[0];
    const std::optional<CardCommand> command = ktp::cardsim::ParseCardCommand(verb);
    if (verb != "run" && !command) return Fail("unknown verb '" + verb + "' (see --help)");

    enum { kCardType = ktp::cli::kFirstOwnOption, kDriverVersion, kNetdev, kAir, kEjected };
    std::vector<option> accepted = ktp::cli::SharedOptions(program);
    if (verb == "run") {
        accepted.insert(accepted.end(),
                        {{"card-type", required_argument, nullptr, kCardType},
                         {"driver-version", required_argument, nullptr, kDriverVersion},
                         {"netdev", required_argument, nullptr, kNetdev},
                         {"air", required_argument, nullptr, kAir},
                         {"ejected", no_argument, nullptr, kEjected}});
    }
    ktp::cli::OptionReader options({args.begin() + 1, args.end()}, accepted);

    ktp::cardsim::CardOptions cardOptions;
    const auto runOption = [&](int c, const ktp::cli::OptionReader& reader) -> std::optional<int> {
        const std::string value = reader.value();
        switch (c) {
            case kCardType:
                if (const auto type = ParseNumber<int32_t>(value)) {
                    cardOptions.cardType = *type;
                    return std::nullopt;
                }
                return Fail("--card-type needs a number, not '" + value + "'");
            case kDriverVersion:
                if (const auto version = ParseNumber<uint32_t>(value)) {
                    cardOptions.driverVersion = *version;
                    return std::nullopt;
                }
                return Fail("--driver-version needs a 32-bit number, not '" + value + "'");
            case kNetdev:
                if (!ktp::cardsim::kPlaysInterfaces) return Fail("--netdev works only on Linux");
                if (value.empty()) return Fail("--netdev needs an interface name");
                cardOptions.netdev = value;
                return std::nullopt;
            case kAir:
                if (!ktp::cardsim::kPlaysInterfaces) return Fail("--air works only on Linux");
                if (value.empty()) return Fail("--air needs an interface name");
                cardOptions.air = value;
                return std::nullopt;
            case kEjected:
                cardOptions.ejected = true;
                return std::nullopt;
            default:
                return std::nullopt;  // a missing value: said as for any option
        }
    };
    if (const auto status =
            ktp::cli::ReadOptions(options, program, &rootOption, std::cout, std::cerr, runOption)) {
        return *status;
    }
    if (const auto rest = options.Rest(); !rest.empty()) {
        return Fail("unexpected argument '" + rest[0] + "' for " + verb);
    }
    cardOptions.root = ktp::ResolveDeviceRoot(rootOption);
    if (verb == "run") return Run(cardOptions);

    std::string answer;
    std::string error;
    if (!ktp::RootToReadExists(cardOptions.root, &error)) return Fail(error);
    if (*command == CardCommand::kEvents) return FollowEvents(cardOptions.root);
    if (!ktp::cardsim::SendCardCommand(cardOptions.root, *command, &answer, &error)) {
        return Fail(error);
    }
    std::cout << answer << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return ktp::cli::GuardedMain("ktp-card", [&] { return Main(argc, argv); });
}
