/*
 * Runs the once-a-second watch over the running test. Each Tick takes the recorder's snapshot of
 * the test and queries the adapter's card state. It then does one of three things: it samples
 * figures into the panel and journal; it asks endTest_ to end the test once the card has been
 * silent for kSilenceLimitMs; or it ends the test when the card answered outside test mode.
 * Silence comes from the status query's own no-card readings, or, after SetCardLinked(true), from
 * CardSilence; silenceMutex_ guards both instants. StartEverySecond runs Tick on the monitor's own
 * thread until Stop, and the destructor calls Stop so that thread is joined first.
 */
#include "app/monitor/monitor.h"

#include <algorithm>
#include <chrono>

#include "app/monitor/panel.h"
#include "driver/adapter_status_query.h"
#include "platform/clock/clock.h"
#include "platform/platform.h"
#include "record/journal.h"

namespace ktp {

TestMonitor::TestMonitor(Platform& platform, TestRecorder& recorder, TestPanel& panel,
                         TestJournal& journal, CardEndedTest endTest)
    : platform_(platform),
      recorder_(recorder),
      panel_(panel),
      journal_(journal),
      endTest_(std::move(endTest)) {}

TestMonitor::~TestMonitor() {
    // Joins the round thread before the references and mutexes that Tick uses are destroyed.
    Stop();
}

void TestMonitor::CardSilence(std::optional<WallTime> since) {
    std::lock_guard lock(silenceMutex_);
    // Kept apart from statusSilentSince_: Tick uses it only while linked_ is set.
    linkSilentSince_ = since;
}

void TestMonitor::Tick() {
    const std::optional<TestRecorder::Progress> test = recorder_.Running();
    // No open test, or one not yet started: no status query, no panel figures and no journal line.
    if (!test) return;
    AdapterStatus status;
    QueryAdapterStatus(platform_, &status);
    const uint32_t state = status.CardState();
    const WallTime now = std::chrono::system_clock::now();
    std::optional<WallTime> silentSince;
    {
        std::lock_guard lock(silenceMutex_);
        // No answer (or a device busy with other programs) says nothing of the test.
        if (state == AdapterStatus::kNoCard) {
            // Keeps the first no-card instant, so repeated silent rounds do not move it and the
            // silence measured in Silent grows each second.
            if (!statusSilentSince_) statusSilentSince_ = now;
        } else {
            statusSilentSince_.reset();
        }
        // While linked, the card service's silence decides and the query's is only tracked;
        // unlinked, the query's own readings decide.
        silentSince = linked_ ? linkSilentSince_ : statusSilentSince_;
    }
    // Only the unlinked case updates the panel's silence line here.
    if (!linked_) panel_.SetSilence(silentSince);
    if (silentSince) {
        // A silent card's rounds are still sampled, so the journal keeps a line each second until
        // the limit ends the test.
        Sample(*test);
        Silent(*test, *silentSince);
        return;
    }
    // Linked, a kNoCard-free answer outside test mode ends nothing here.
    if (state == AdapterStatus::kTestMode || linked_) {
        // With a card service, the card's own event ends the test, at its own instant.
        Sample(*test);
        return;
    }
    // The card answered: it is out of the test the record still holds open.
    if (endTest_ && endTest_(test->id, test_end::kCardEnded)) {
        panel_.SetNotice(
            CardEndNotice(test->mode, "the card (it left test mode)", LocalTimeOfDay(now)) +
            "; seen by KTP's status query");
    }
}

void TestMonitor::Silent(const TestRecorder::Progress& test, WallTime since) {
    const auto silentMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now() - since)
                              .count();
    // Silent since 14:00:00 and checked at 14:00:10 gives 10000 ms, under 15000, so nothing ends;
    // from 14:00:15 on, each round asks the callback to end the test with kNoAnswer.
    if (silentMs < static_cast<int64_t>(kSilenceLimitMs)) return;
    if (endTest_ && endTest_(test.id, test_end::kNoAnswer)) {
        panel_.SetNotice(test.mode + " taken as ended: the card has not answered since " +
                         LocalTimeOfDay(since));
    }
}

void TestMonitor::Sample(const TestRecorder::Progress& test) {
    const uint64_t now = platform_.clock.NowMs();
    PanelFigures figures;
    figures.id = test.id;
    if (lastId_ != test.id) {
        // The first round of a test: its figures count from its start.
        lastMs_ = now - std::min(now, test.inTestModeMs);
        lastOffered_ = 0;
    }
    if (test.datagramsOffered) {
        const uint64_t offered = *test.datagramsOffered;
        // Skips the rate when no time has passed (division by zero) or the counter went backwards;
        // the baseline still moves on.
        if (now > lastMs_ && offered >= lastOffered_) {
            figures.offeredPerSecond = (offered - lastOffered_) * 1000 / (now - lastMs_);
        }
        lastOffered_ = offered;
    }
    lastId_ = test.id;
    lastMs_ = now;
    panel_.SetFigures(figures);

    JournalSample sample;
    sample.at = std::chrono::system_clock::now();
    sample.committed = test.committed;
    sample.mode = test.mode;
    sample.channel = test.channel;
    if (test.datagramsOffered) {
        // The first round with no rate formed writes 0 per second.
        sample.offered = figures.offeredPerSecond.value_or(0);
        sample.offeredTotal = *test.datagramsOffered;
        sample.sendErrorsTotal = test.sendErrors.value_or(0);
    }
    if (test.air) {
        const CardAir& air = *test.air;
        // A carrier has no frame counts: its duty cycle is recorded as continuous.
        if (air.carrier) {
            sample.carrier = true;
            sample.dutyCycle = 1.0;
        } else if (test.mode == "Rx") {
            sample.received = air.arrived;
        } else {
            sample.sent = air.sent;
            sample.drops = air.dropped;
            sample.dutyCycle = air.dutyCycle;
        }
    }
    journal_.Append(SampleLine(sample));
}

void TestMonitor::StartEverySecond() {
    // A second call while the thread runs does nothing; after Stop has joined it, joinable is
    // false and a new thread can start.
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // wait_for returns true as soon as stopping_ is set, ending the loop, and false after a
        // second's timeout, which runs a round. mutex_ is released around Tick so Stop can set the
        // flag without waiting for a round's query.
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
            lock.unlock();
            Tick();
            lock.lock();
        }
    });
}

void TestMonitor::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_ so the waiting thread cannot miss it between its predicate check and
        // its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace ktp
