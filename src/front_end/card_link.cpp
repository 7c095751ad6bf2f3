/*
 * Follows a card service on a thread of its own. Start reads once with a two-second limit and
 * dispatches those lines. Only then does it start a jthread that, each kRound, ticks the listener,
 * reads with kAnswerTime and dispatches what came. The thread uses this and listener_, so the
 * destructor's Stop joins it before the members go.
 */
#include "front_end/card_link.h"

#include <condition_variable>
#include <vector>

#include "cardsim/card_event_reader.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;

// A read the card service has not answered in this time counts as silence.
constexpr auto kAnswerTime = 500ms;

// Quoted for a POSIX shell when it needs to be.
std::string ShellWord(const std::string& word) {
    // Words made only of these characters pass unquoted; an empty word is quoted so that it stays
    // an argument, becoming ''.
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "/._-+:=@%,") == std::string::npos &&
        !word.empty()) {
        return word;
    }
    std::string quoted = "'";
    // Each single quote ends the quoting, is escaped and reopens it: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

CardLink::CardLink(std::filesystem::path root, CardListener& listener)
    : root_(std::move(root)), listener_(listener) {}

CardLink::~CardLink() {
    Stop();
}

bool CardLink::Start() {
    auto reader = std::make_shared<cardsim::CardEventReader>(root_);
    std::vector<std::string> lines;
    std::string error;
    if (!reader->Read(&lines, &error, 2s)) return false;
    for (const std::string& line : lines) DispatchCardEvent(line, listener_);
    thread_ = std::jthread([this, reader](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::vector<std::string> news;
        std::string why;
        std::optional<WallTime> silentSince;
        while (!stop.stop_requested()) {
            {
                std::unique_lock lock(mutex);
                // The predicate is always false, so the wait ends only after kRound or at a stop
                // request, which wakes it at once.
                woken.wait_for(lock, stop, kRound, [] { return false; });
            }
            if (stop.stop_requested()) break;
            const WallTime now = std::chrono::system_clock::now();
            listener_.CardRound(now);
            if (!reader->Read(&news, &why, kAnswerTime)) {
                // Silence is reported once when it starts, with its time, and cleared once with
                // nullopt when a read answers again.
                if (!silentSince) {
                    silentSince = now;
                    listener_.CardSilence(silentSince);
                }
                continue;
            }
            if (silentSince) {
                silentSince.reset();
                listener_.CardSilence(std::nullopt);
            }
            for (const std::string& line : news) DispatchCardEvent(line, listener_);
        }
    });
    return true;
}

void CardLink::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

std::string SimulatorPowerCycleCommand(const std::filesystem::path& root) {
    return "ktp-card --root " + ShellWord(root.string()) + " power-cycle";
}

}  // namespace ktp
