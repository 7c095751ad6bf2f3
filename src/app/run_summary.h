#pragma once
// The summary a run prints when it ends, one line per test under a header, for a lab's
// log: test, channel with its frequency, rate, time in test mode, datagrams offered, air
// frames, duty cycle, how it ended.
#include <iosfwd>
#include <vector>

#include "app/monitor/recorder.h"

namespace ktp {

// Nothing when the run filed no test.
void PrintRunSummary(std::ostream& out, const std::vector<TestSummary>& tests);

}  // namespace ktp
