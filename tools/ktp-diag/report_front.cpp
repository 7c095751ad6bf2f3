/*
 * Builds the report's front part from the recorded tests and their sources. It makes a banner that
 * classifies the card kinds seen, a list of labeled identity lines, ten fixed headings, a legend,
 * and a row callback that formats one test at a time through ReportRowOf. The callback keeps only
 * a pointer to the tests vector in FrontSources, so that vector must outlive every use of the
 * returned row function. Identity texts and every row cell line pass through ShownText before they
 * are returned.
 */
#include "report_front.h"

#include <charconv>
#include <set>

#include "record/schema.h"
#include "record_view.h"
#include "shown_text.h"

namespace ktp::diag {
namespace {

std::string Or(const std::string& text, const std::string& instead) {
    return text.empty() ? instead : text;
}

// "13:24:57.000" of a stored instant, with its date when that is not `day` ("2024-06-04").
std::string TimeOfDay(const std::string& stored, const std::string& day) {
    // Needs the 23 characters through milliseconds, otherwise it returns the stored text or "-".
    // Characters 11 to 22 are the time. The date is prefixed when it differs from the commit's
    // day, so a test committed on 2024-06-04 that left at 2024-06-05T00:00:01.500Z shows
    // "2024-06-05 00:00:01.500".
    if (stored.size() < 23) return Or(stored, "-");
    const std::string time = stored.substr(11, 12);
    return stored.compare(0, 10, day) == 0 ? time : stored.substr(0, 10) + " " + time;
}

// "10.0 s"; ten minutes and more also as the clock has them, "3593.0 s (0:59:53)".
std::string SecondsText(const std::string& seconds) {
    if (seconds.empty()) return "-";
    double value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // Below 600 seconds, or when the text is not a number, the stored text just gets " s" added:
    // "9.5" gives "9.5 s".
    if (ec != std::errc() || end != seconds.data() + seconds.size() || value < 600) {
        return seconds + " s";
    }
    // SecondsAsClock gives H:MM:SS.t, and everything from the first '.' is dropped, so "600" gives
    // "600 s (0:10:00)".
    const std::string clock = SecondsAsClock(seconds);
    return seconds + " s (" + clock.substr(0, clock.find('.')) + ")";
}

// The card(s) the tests ran on, one line each.
std::vector<std::string> Cards(const std::vector<RecordedTest>& tests,
                               const std::optional<HandheldIdentity>& handheld) {
    // The set drops repeated lines while lines keeps the first-met order. Many tests on one card
    // give one line, but a card whose driver or domain changed between tests gives two.
    std::set<std::string> cards;
    std::vector<std::string> lines;
    for (const RecordedTest& test : tests) {
        const JsonFields f = FieldsOf(test);
        if (FieldText(f, record_field::kCardType).empty() &&
            FieldText(f, record_field::kCardMac).empty())
            continue;
        std::string adapter = FieldText(f, record_field::kCardAdapter);
        // The handheld's adapter display name is added only beside an adapter that the record
        // names.
        if (!adapter.empty() && handheld && !handheld->adapterDisplay.empty()) {
            adapter += " (\"" + handheld->adapterDisplay + "\")";
        }
        const std::string line =
            "card type " + Or(FieldText(f, record_field::kCardType), "-") + ", MAC " +
            Or(FieldText(f, record_field::kCardMac), "not recorded") + ", " +
            Or(FieldText(f, record_field::kCardKind), "kind not recorded") + ", driver " +
            Or(FieldText(f, record_field::kCardDriverVersion), "-") + ", adapter " +
            Or(adapter, "none") + ", regulatory domain " +
            Or(FieldText(f, record_field::kCardRegDomain), "-");
        if (cards.insert(line).second) lines.push_back(line);
    }
    return lines;
}

// Each test sets one of three flags, and an empty or unrecognised kind counts as unknown. All
// simulated or all radio gives its plain banner. Any known kind mixed with another kind gives
// MIXED, and only unknown kinds give the last text.
std::string Banner(const std::vector<RecordedTest>& tests) {
    if (tests.empty()) return "No tests recorded.";
    bool simulated = false;
    bool radio = false;
    bool unknown = false;
    for (const RecordedTest& test : tests) {
        const std::string kind = FieldText(FieldsOf(test), record_field::kCardKind);
        simulated |= kind == card_kind::kSimulated;
        radio |= kind == card_kind::kRadio;
        unknown |= kind != card_kind::kSimulated && kind != card_kind::kRadio;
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
    // With no handheld identity, the text says why: there were no tests, or the registry could not
    // be opened.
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
    // Version-and-build pairs are deduplicated like the cards and joined with "; " in first-seen
    // order. Tests without a version are skipped, and a missing build shows as unknown.
    std::set<std::string> versions;
    std::string ktp;
    for (const RecordedTest& test : tests) {
        const JsonFields f = FieldsOf(test);
        const std::string version = FieldText(f, record_field::kKtpVersion);
        if (version.empty()) continue;
        const std::string text =
            version + ", build " + Or(FieldText(f, record_field::kKtpBuild), "unknown");
        if (versions.insert(text).second) ktp += (ktp.empty() ? "" : "; ") + text;
    }
    identity.push_back({"Tests run by", ktp.empty() ? "KTP, version not recorded" : "KTP " + ktp});
    identity.push_back({"Device root", s.rootName});
    std::string tested = std::to_string(tests.size()) + (tests.size() == 1 ? " test" : " tests");
    // The vector's first and last tests give the commit range shown.
    if (!tests.empty()) {
        tested += ", committed " + FormatUtc(tests.front().committed) + " to " +
                  FormatUtc(tests.back().committed);
    }
    if (s.since) tested += " (those since " + FormatUtc(*s.since) + ")";
    identity.push_back({"Tests", tested});
    identity.push_back({"Time zone", "every time is UTC; the card's instants to the millisecond"});
    identity.push_back({"Report", "made " + FormatUtc(s.made) + " by " + s.madeBy});
    // ShownText is applied once, after every text, the operator and laboratory names included, has
    // been assembled.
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

// number is the 1-based row number shown in the first cell. day is the commit's first ten
// characters, and TimeOfDay compares against it.
ReportRow ReportRowOf(size_t number, const JsonFields& f) {
    const std::string mode = FieldText(f, record_field::kMode);
    const std::string committed = FieldText(f, record_field::kCommitted);
    const std::string day = committed.substr(0, 10);
    ReportRow row;
    row.committed = committed;
    row.refused = FieldText(f, record_field::kEnd) == test_end::kRefused;

    // An empty time-out becomes "-" before the fired mark is added, so one that fired with no
    // value shows "- (fired)".
    std::string timeout = Or(FieldText(f, record_field::kTimeout), "-");
    if (FieldText(f, record_field::kTimeoutFired) == "true") timeout += " (fired)";
    std::vector<std::string> testMode = {"-"};
    const std::string entered = FieldText(f, record_field::kTestModeEntered);
    const std::string left = FieldText(f, record_field::kTestModeLeft);
    // The test-mode cell gets its two lines only when either instant is recorded: the interval,
    // then its length and which clock measured it. A missing instant shows as "-" inside the
    // interval.
    if (!entered.empty() || !left.empty()) {
        const std::string timing = FieldText(f, record_field::kTiming);
        testMode = {TimeOfDay(entered, day) + " to " + TimeOfDay(left, day),
                    SecondsText(FieldText(f, record_field::kInTestModeS)) +
                        (timing == test_timing::kCard   ? ", card's clock"
                         : timing == test_timing::kSeen ? ", seen since (KTP's polls)"
                                                        : "")};
    }
    std::vector<std::string> transmitting = {"-"};
    std::vector<std::string> datagrams = {"-"};
    std::vector<std::string> air = {"-"};
    // Only Tx fills the transmitting and datagram cells; Rx shows received frames, and Freq only a
    // carrier. Each extra line appears only when its field is stored.
    if (mode == "Tx") {
        transmitting = {SecondsText(FieldText(f, record_field::kTransmittingS))};
        const std::string startup = FieldText(f, record_field::kStartupS);
        if (!startup.empty()) transmitting.push_back("start-up " + startup + " s");
        const std::string offered = FieldText(f, record_field::kDatagrams);
        if (!offered.empty()) datagrams = {Grouped(offered) + " in test"};
        const std::string after = FieldText(f, record_field::kDatagramsAfterTest);
        if (!after.empty()) datagrams.push_back(Grouped(after) + " after");
        const std::string frames = FieldText(f, record_field::kAirFrames);
        if (!frames.empty()) air = {Grouped(frames) + " sent"};
        const std::string drops = FieldText(f, record_field::kAirDrops);
        if (!drops.empty()) air.push_back(Grouped(drops) + " dropped");
    } else if (mode == "Rx") {
        const std::string received = FieldText(f, record_field::kRxFrames);
        if (!received.empty()) air = {Grouped(received) + " received"};
    } else if (mode == "Freq" && FieldText(f, record_field::kCarrier) == "true") {
        air = {"carrier"};
    }
    std::vector<std::string> duty = {"-"};
    // A carrier overrides any duty figure. Otherwise a stored duty cycle is followed by
    // "continuous", or by the verdict with its dB correction when one is stored.
    if (FieldText(f, record_field::kCarrier) == "true") {
        duty = {"carrier", "on all the time"};
    } else if (!FieldText(f, record_field::kDutyCycle).empty()) {
        duty = {Percent(FieldText(f, record_field::kDutyCycle))};
        const std::string verdict = FieldText(f, record_field::kDutyVerdict);
        const std::string correction = FieldText(f, record_field::kDutyCorrectionDb);
        if (verdict == "continuous") {
            duty.push_back("continuous");
        } else if (!verdict.empty()) {
            duty.push_back(verdict + (correction.empty() ? "" : ", +" + correction + " dB"));
        }
    }
    // The end cell always has at least two lines: the end code with the commit-to-end duration,
    // then the end in words. No-frames, generator-failure and quoted-message lines follow when
    // recorded.
    std::vector<std::string> end = {
        Or(FieldText(f, record_field::kEnd), "-") + ", " + CommitToEnd(f), EndInWords(f)};
    if (FieldText(f, record_field::kNoFramesInTest) == "true")
        end.push_back("no frame went out in the test");
    const std::string generator = FieldText(f, record_field::kGeneratorFailure);
    if (!generator.empty()) end.push_back("the generator did not run: " + generator);
    const std::string message = FieldText(f, record_field::kMessage);
    if (!message.empty()) end.push_back("\"" + message + "\"");

    std::string mhz = FieldText(f, record_field::kFrequencyMhz);
    // Ten cells in the order of the ten headings that BuildReportFront sets, so adding or moving
    // one here needs the same change there. The commit time needs 19 characters and is left empty
    // otherwise.
    row.cells = {
        {std::to_string(number)},
        {day, committed.size() >= 19 ? committed.substr(11, 8) : ""},
        {Or(mode, "-") + " " + Or(FieldText(f, record_field::kChannel), "-"),
         (mhz.empty() ? "" : mhz + " MHz, ") + Or(FieldText(f, record_field::kRate), "-")},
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
    // Each call rebuilds the row from the tests pointer with nothing cached, so a writer asking
    // twice gets the same row. index is 0-based, and the row shows index + 1.
    front.row = [tests](size_t index) { return ReportRowOf(index + 1, FieldsOf((*tests)[index])); };
    front.legend = Legend();
    return front;
}

}  // namespace ktp::diag
