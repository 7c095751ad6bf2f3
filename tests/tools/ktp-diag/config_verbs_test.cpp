// ktp-diag's configuration verbs, run on a test device root.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "config/config_fixture.h"
#include "config/global_config.h"
#include "config/set_recorder.h"
#include "support/registry_keys.h"
#include "verbs.h"

namespace ktp {
namespace {

using test::DwordBytes;
using test::GetValue;
using test::kOtherTcpIpKey;
using test::kWifiPolicyKey;
using test::SetValue;

class ConfigVerbs : public test::ConfigTest {
  protected:
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run RunVerb(std::string_view name, std::vector<std::string> args) {
        return RunVerbOn(platform(), name, std::move(args));
    }
    Run RunVerbOn(Platform& on, std::string_view name, std::vector<std::string> args) {
        for (const auto& verb : diag::ConfigVerbs()) {
            if (verb.name != name) continue;
            std::ostringstream out, err;
            const int status = verb.run(on, args, out, err);
            return {status, out.str(), err.str()};
        }
        ADD_FAILURE() << "no verb " << name;
        return {-1, "", ""};
    }
    GlobalConfigRecord Loaded() {
        GlobalConfigRecord record;
        LoadGlobalConfig(platform(), &record);
        return record;
    }
};

TEST_F(ConfigVerbs, LoadConfigPrintsEveryFieldInRecordOrder) {
    const Run run = RunVerb("load-config", {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("{\"result\": 0, \"record\": {\"Frag\": 2346, \"RTS\": 2347, ", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("\"CCXfeatures\": 0, \"certPath\": \"\", \"adminPWD\": {\"length\": 6, "
                           "\"text\": \"TRIVEK\"}, \"bLRS\": 65535, "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"TTLSInnerMethod\": 0}}\n"), std::string::npos) << run.out;
    for (const auto& field : kGlobalConfigFields) {
        EXPECT_NE(run.out.find("\"" + ToUtf8(field.name) + "\": "), std::string::npos);
    }
}

TEST_F(ConfigVerbs, ApplyConfigChangesFieldsByNameAndApplies) {
    const Run run = RunVerb("apply-config", {"FCCtest=1", "testchan=36", "TestRate=0xC",
                                             "RoamTrigger=-1", "certPath=\\c.cer", "adminPWD=pw"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "{\"result\": 3}\n");  // RoamTrigger -1 fails the check
    EXPECT_EQ(Loaded().FCCtest(), 0u);

    const Run ok = RunVerb("apply-config", {"FCCtest=1", "testchan=36", "TestRate=0xC",
                                            "certPath=\\c.cer", "adminPWD=pw"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "{\"result\": 0}\n");
    const GlobalConfigRecord record = Loaded();
    EXPECT_EQ(record.FCCtest(), 1u);
    EXPECT_EQ(record.TestChan(), 36u);
    EXPECT_EQ(record.TestRate(), 12u);
    EXPECT_EQ(record.certPath(), "\\c.cer");
    EXPECT_EQ(record.adminPWDText(), "pw");
    ASSERT_EQ(devices_.requests.size(), 1u);
    EXPECT_EQ(devices_.requests[0].code, CTL_CONFIG_CHANGED);
    EXPECT_EQ(devices_.opens, 1) << "one open per request";
}

// A longer stored path loads cut and survives an apply that leaves it alone; a path given
// on purpose is stored, even one that reads the same as the cut text, in one write.
TEST_F(ConfigVerbs, AGivenCertPathReplacesALongerStoredOne) {
    struct Case {
        const char* what;
        size_t storedLength;
        std::string given;
    };
    const Case cases[] = {
        {"emptied, stored beyond a string read", 300, ""},
        {"a prefix, stored beyond a string read", 300, "AAAA"},
        {"the cut text itself", 100, std::string(64, 'A')},
        {"emptied, stored cut", 100, ""},
    };
    for (const auto& c : cases) {
        const std::u16string stored(c.storedLength, u'A');
        SetValue(registry(), test::kGlobalConfigKey, u"certPath", REG_SZ, test::WideBytes(stored));
        const Run untouched = RunVerb("apply-config", {"TxMax=80"});
        ASSERT_EQ(untouched.out, "{\"result\": 0}\n") << c.what << untouched.err;
        EXPECT_EQ(GetValue(registry(), test::kGlobalConfigKey, u"certPath")->data,
                  test::WideBytes(stored))
            << c.what;

        test::SetRecorder recorder(registry());
        Platform recorded{recorder,           platform().devices, platform().adapters,
                          platform().sockets, platform().clock,   platform().crt};
        const Run given = RunVerbOn(recorded, "apply-config", {"certPath=" + c.given});
        ASSERT_EQ(given.out, "{\"result\": 0}\n") << c.what << given.err;
        EXPECT_EQ(std::count(recorder.sets.begin(), recorder.sets.end(), u"certPath"), 1) << c.what;
        EXPECT_EQ(GetValue(registry(), test::kGlobalConfigKey, u"certPath")->data,
                  test::WideBytes(FromUtf8(c.given)))
            << c.what;
        EXPECT_EQ(Loaded().certPath(), c.given) << c.what;
    }
}

TEST_F(ConfigVerbs, BadInputIsOneLineAndChangesNothing) {
    const std::vector<std::pair<std::string_view, std::vector<std::string>>> cases = {
        {"load-config", {"extra"}},
        {"apply-config", {"FCCtest=1", "Bogus=1"}},
        {"apply-config", {"FCCtest=1", "RTS"}},
        {"apply-config", {"=5"}},
        {"apply-config", {"RTS=12abc"}},
        {"apply-config", {"RTS=4294967296"}},
        {"apply-config", {"RTS=-2147483649"}},
        {"apply-config", {"RTS="}},
        {"apply-config", {"certPath=" + std::string(65, 'c')}},
        {"apply-config", {"adminPWD=" + std::string(121, 'p')}},
        {"network", {"static"}},
        {"network", {"up", "1"}},
        {"network", {"dhcp", "one"}},
        {"wifi-disabled", {}},
        {"wifi-disabled", {"yes"}},
        {"wifi-disabled", {"1", "2"}},
    };
    const auto before = Snapshot();
    for (const auto& [verb, args] : cases) {
        const Run run = RunVerb(verb, args);
        EXPECT_EQ(run.status, 1) << verb << " " << (args.empty() ? "" : args[0]);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("ktp-diag: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(devices_.requests.empty());
}

TEST_F(ConfigVerbs, NetworkAndWifiDisabledWrite) {
    SetValue(registry(), kOtherTcpIpKey, u"EnableDHCP", REG_DWORD, DwordBytes(1));
    EXPECT_EQ(RunVerb("network", {"static", "3"}).out, "{\"mode\": \"static\", \"cardType\": 3}\n");
    EXPECT_EQ(GetValue(registry(), kOtherTcpIpKey, u"EnableDHCP")->data, DwordBytes(0));
    EXPECT_EQ(RunVerb("wifi-disabled", {"1"}).out, "{\"Disabled\": 1}\n");
    EXPECT_EQ(GetValue(registry(), kWifiPolicyKey, u"Disabled")->data, DwordBytes(1));
}

}  // namespace
}  // namespace ktp
