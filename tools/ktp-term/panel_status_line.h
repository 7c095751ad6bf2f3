#pragma once
// ktp-term's status line while something runs behind the dialog: the live test panel's
// lines one under the other ("Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:07", "offered
// 81234/s, ..."), then what Escape does now.
#include <string>
#include <vector>

namespace ktp {

// Escape's meaning while the radio runs a test: the dialog goes, the test stays.
inline constexpr char kEscKeepsTestRunning[] = "Esc: close \u2014 the test keeps running";

// Empty when the panel has nothing to show. `waiting`: a handler waits, and keys do nothing.
std::string PanelStatusLine(const std::vector<std::string>& panel, bool testRunning, bool waiting);

}  // namespace ktp
