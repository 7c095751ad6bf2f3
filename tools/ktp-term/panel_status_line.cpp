/*
 * Joins the panel's lines with newlines and, unless the panel is empty or a handler waits, adds
 * what Escape now does.
 */
#include "panel_status_line.h"

namespace ktp {

std::string PanelStatusLine(const std::vector<std::string>& panel, bool testRunning, bool waiting) {
    std::string line;
    for (const std::string& part : panel) line += (line.empty() ? "" : "\n") + part;
    if (line.empty() || waiting) return line;
    return line + "\n" + (testRunning ? kEscKeepsTestRunning : "Esc: cancel");
}

}  // namespace ktp
