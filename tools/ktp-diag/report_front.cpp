#include "report_front.h"

#include <charconv>
#include <set>

#include "record_view.h"
#include "shown_text.h"

namespace ktp::diag {
namespace {

std::string Or(const std::string& text, const std::string& instead) {
    return text.empty() ? instead : text;
}

// "13:24:57.000" of a stored instant, with its date when that is not `day` ("2024-06-04").
std::string TimeOfDay(const std::string& stored, const std::string& day) {
    if (stored.size() < 23) return Or(stored, "-");
    const std::string time = stored.substr(11, 12);
    return stored.compare(0, 10, day) == 0 ? time : stored.substr(0, 10) + " " + time;
}

// "10.0 s"; ten minutes and more also as the clock has them, "3593.0 s (0:59:53)".
std::string SecondsText(const std::string& seconds) {
    if (seconds.empty()) return "-";
    double value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (ec != std::errc() || end != seconds.data() + seconds.size() || value < 600) {
        return seconds + " s";
    }
    const std::string clock = SecondsAsClock(seconds);
    return seconds + " s (" + clock.substr(0, clock.find('.')) + ")";
}

// The card(s) the tests ran on, one line each.
std::vector<std::string> Cards(const std::vector<RecordedTest>& tests,
                               const std::optional<HandheldIdentity>& handheld) {
    std::set<std::string> cards;
    std::vector<std::string> lines;
    for (const RecordedTest& test : tests) {
        const JsonFields f = FieldsOf(test);
        if (FieldText(f, "card.type").empty() && FieldText(f, "card.mac").empty()) continue;
        std::string adapter = FieldText(f, "card.adapter");
        if (!adapter.empty() && handheld && !handheld->adapterDisplay.empty()) {
            adapter += " (\"" + handheld->adapterDisplay + "\")";
        }
        const std::string line = "card type " + Or(FieldText(f, "card.type"), "-") + ", MAC " +
                                 Or(FieldText(f, "card.mac"), "not recorded") + ", " +
                                 Or(FieldText(f, "card.kind"), "kind not recorded") + ", driver " +
                                 Or(FieldText(f, "card.driver_version"), "-") + ", adapter " +
                                 Or(adapter, "none") + ", regulatory domain " +
                                 Or(FieldText(f, "card.reg_domain"), "-");
        if (cards.insert(line).second) lines.push_back(line);
    }
    return lines;
}

std::string Banner(const std::vector<RecordedTest>& tests) {
    if (tests.empty()) return "No tests recorded.";
    bool simulated = false;
    bool radio = false;
    bool unknown = false;
    for (const RecordedTest& test : tests) {
        const std::string kind = FieldText(FieldsOf(test), "card.kind");
        simulated |= kind == "simulated";
        radio |= kind == "radio";
        unknown |= kind != "simulated" && kind != "radio";
    }
    if (simulated && !radio && !unknown) {
        return "SIMULATED CARD: every figure below comes from the card simulator, not from a "
               "radio.";
    }
    if (radio && !simulated && !unknown)
        return "Real radio: the figures come from the card's radio.";
    if (simulated || radio) {
        return "MIXED: some tests ran on a simulated card, others on a real radio or a card of "
               "unknown kind; see each card below.";
    }
    return "Card kind unknown: the record does not say whether the card was simulated or a real "
           "radio.";
}

std::vector<Labeled> Identity(const FrontSources& s) {
    const std::vector<RecordedTest>& tests = *s.tests;
    std::vector<Labeled> identity;
    std::string handheld = tests.empty() ? "not read (no tests recorded)"
                                         : "not read (the handheld's registry could not be opened)";
    if (s.handheld) {
        handheld = Or(s.handheld->name, "no name in its registry");
        if (!s.handheld->description.empty()) handheld += ", \"" + s.handheld->description + "\"";
        handheld += " (the handheld's registry, Ident)";
        if (!s.handheld->driverVersion.empty()) {
            handheld += "; its registry's driver version " + s.handheld->driverVersion;
        }
    }
    identity.push_back({"Equipment under test", handheld});
    const std::vector<std::string> cards = Cards(tests, s.handheld);
    if (cards.empty()) identity.push_back({"Radio card", "not recorded"});
    for (const std::string& card : cards) identity.push_back({"Radio card", card});
    const std::string notGiven = "not given (ktp-diag report --operator NAME --laboratory NAME)";
    identity.push_back({"Operator", Or(s.lab.operatorName, notGiven)});
    identity.push_back({"Laboratory", Or(s.lab.laboratory, notGiven)});
    std::set<std::string> versions;
    std::string ktp;
    for (const RecordedTest& test : tests) {
        const JsonFields f = FieldsOf(test);
        const std::string version = FieldText(f, "ktp_version");
        if (version.empty()) continue;
        const std::string text = version + ", build " + Or(FieldText(f, "ktp_build"), "unknown");
        if (versions.insert(text).second) ktp += (ktp.empty() ? "" : "; ") + text;
    }
    identity.push_back({"Tests run by", ktp.empty() ? "KTP, version not recorded" : "KTP " + ktp});
    identity.push_back({"Device root", s.rootName});
    std::string tested = std::to_string(tests.size()) + (tests.size() == 1 ? " test" : " tests");
    if (!tests.empty()) {
        tested += ", committed " + FormatUtc(tests.front().committed) + " to " +
                  FormatUtc(tests.back().committed);
    }
    if (s.since) tested += " (those since " + FormatUtc(*s.since) + ")";
    identity.push_back({"Tests", tested});
    identity.push_back({"Time zone", "every time is UTC; the card's instants to the millisecond"});
    identity.push_back({"Report", "made " + FormatUtc(s.made) + " by " + s.madeBy});
    for (Labeled& item : identity) item.text = ShownText(item.text);
    return identity;
}

std::vector<Labeled> Legend() {
    return {
        {"In test",
         "the card's test mode, from its own instants (\"card's clock\") or, where "
         "the card does not tell them, from KTP's polls (\"seen since\"); shaded in "
         "the plots"},
        {"Duration", "from the commit to the test's end in the record"},
        {"Transmitting",
         "from the first frame on the air to the last; start-up: the seconds in "
         "test mode before the first frame"},
        {"Datagrams",
         "offered by the generator while the card was in its test; after: offered "
         "after it had left it"},
        {"Air",
         "frames the card's transmitter sent and dropped (Tx), received on its channel "
         "(Rx), or its carrier (Freq)"},
        {"Duty cycle",
         "x = T_on / (T_on + T_off) over the seconds the card sent (KDB 558074); "
         "continuous when x >= 98 %, otherwise add the correction 10 log10(1/x) dB"},
        {"Power", "the driver's setting, in the driver's own units"},
        {"Plot marks",
         "solid: the card's test mode began and ended; dashed: the flood started "
         "and stopped; the dashed level on the duty-cycle plot is 98 %"},
    };
}

}  // namespace

ReportRow ReportRowOf(size_t number, const JsonFields& f) {
    const std::string mode = FieldText(f, "mode");
    const std::string committed = FieldText(f, "committed");
    const std::string day = committed.substr(0, 10);
    ReportRow row;
    row.committed = committed;
    row.refused = FieldText(f, "end") == "refused";

    std::string timeout = Or(FieldText(f, "timeout"), "-");
    if (FieldText(f, "timeout_fired") == "true") timeout += " (fired)";
    std::vector<std::string> testMode = {"-"};
    const std::string entered = FieldText(f, "test_mode_entered");
    const std::string left = FieldText(f, "test_mode_left");
    if (!entered.empty() || !left.empty()) {
        const std::string timing = FieldText(f, "timing");
        testMode = {TimeOfDay(entered, day) + " to " + TimeOfDay(left, day),
                    SecondsText(FieldText(f, "in_test_mode_s")) +
                        (timing == "card"   ? ", card's clock"
                         : timing == "seen" ? ", seen since (KTP's polls)"
                                            : "")};
    }
    std::vector<std::string> transmitting = {"-"};
    std::vector<std::string> datagrams = {"-"};
    std::vector<std::string> air = {"-"};
    if (mode == "Tx") {
        transmitting = {SecondsText(FieldText(f, "transmitting_s"))};
        const std::string startup = FieldText(f, "startup_s");
        if (!startup.empty()) transmitting.push_back("start-up " + startup + " s");
        const std::string offered = FieldText(f, "datagrams");
        if (!offered.empty()) datagrams = {Grouped(offered) + " in test"};
        const std::string after = FieldText(f, "datagrams_after_test");
        if (!after.empty()) datagrams.push_back(Grouped(after) + " after");
        const std::string frames = FieldText(f, "air_frames");
        if (!frames.empty()) air = {Grouped(frames) + " sent"};
        const std::string drops = FieldText(f, "air_drops");
        if (!drops.empty()) air.push_back(Grouped(drops) + " dropped");
    } else if (mode == "Rx") {
        const std::string received = FieldText(f, "rx_frames");
        if (!received.empty()) air = {Grouped(received) + " received"};
    } else if (mode == "Freq" && FieldText(f, "carrier") == "true") {
        air = {"carrier"};
    }
    std::vector<std::string> duty = {"-"};
    if (FieldText(f, "carrier") == "true") {
        duty = {"carrier", "on all the time"};
    } else if (!FieldText(f, "duty_cycle").empty()) {
        duty = {Percent(FieldText(f, "duty_cycle"))};
        const std::string verdict = FieldText(f, "duty_verdict");
        const std::string correction = FieldText(f, "duty_correction_db");
        if (verdict == "continuous") {
            duty.push_back("continuous");
        } else if (!verdict.empty()) {
            duty.push_back(verdict + (correction.empty() ? "" : ", +" + correction + " dB"));
        }
    }
    std::vector<std::string> end = {Or(FieldText(f, "end"), "-") + ", " + CommitToEnd(f),
                                    EndInWords(f)};
    if (FieldText(f, "no_frames_in_test") == "true") end.push_back("no frame went out in the test");
    const std::string generator = FieldText(f, "generator_failure");
    if (!generator.empty()) end.push_back("the generator did not run: " + generator);
    const std::string message = FieldText(f, "message");
    if (!message.empty()) end.push_back("\"" + message + "\"");

    std::string mhz = FieldText(f, "frequency_mhz");
    row.cells = {
        {std::to_string(number)},
        {day, committed.size() >= 19 ? committed.substr(11, 8) : ""},
        {Or(mode, "-") + " " + Or(FieldText(f, "channel"), "-"),
         (mhz.empty() ? "" : mhz + " MHz, ") + Or(FieldText(f, "rate"), "-")},
        {PowerWithUnit(f), timeout},
        testMode,
        transmitting,
        datagrams,
        air,
        duty,
        end,
    };
    for (auto& cell : row.cells) {
        for (std::string& line : cell) line = ShownText(line);
    }
    return row;
}

ReportFront BuildReportFront(const FrontSources& sources) {
    ReportFront front;
    front.title = "KTP test report";
    front.banner = Banner(*sources.tests);
    front.identity = Identity(sources);
    front.headings = {"#",
                      "Committed (UTC)",
                      "Test",
                      "Power, time-out",
                      "Test mode (UTC)",
                      "Transmitting",
                      "Datagrams",
                      "Air",
                      "Duty cycle",
                      "End, duration"};
    const std::vector<RecordedTest>* tests = sources.tests;
    front.rowCount = tests->size();
    front.row = [tests](size_t index) { return ReportRowOf(index + 1, FieldsOf((*tests)[index])); };
    front.legend = Legend();
    return front;
}

}  // namespace ktp::diag
