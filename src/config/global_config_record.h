/*
 * Holds the global configuration as a fixed 393-byte array in its packed layout: 4-byte
 * little-endian words, a 65-byte certPath text and a 128-byte adminPWD block, each at the byte
 * offset Offset gives. Every word accessor is Word or SetWord at one offset, so a field's position
 * lives only in Offset, while certPath and adminPWD have their own accessors that bound their
 * text. The class holds nothing but the bytes, and the closing static_assert keeps its size equal
 * to kSize, so data() exposes the exact layout.
 */
#pragma once
// GlobalConfigRecord: the packed 393-byte mirror of the GlobalConfig key, one field per
// registry value, 32-bit fields little-endian at fixed (partly odd) byte offsets.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/bytes.h"

namespace ktp {

class GlobalConfigRecord {
  public:
    // 393 is 104 bytes of words before certPath, then its 65 bytes, the 128-byte password block,
    // 13 words, 8 reserved bytes, 6 words and 12 reserved bytes at the end: 45 words in all, one
    // per table row.
    static constexpr uint32_t kSize = 393;
    static constexpr uint32_t kCertPathSize = 65;  // 64 characters and the terminator
    static constexpr uint32_t kAdminPwdSize = 128;
    // 124 is 128 less the 4-byte length word. The 120-character limit leaves at least 4 zero bytes
    // after the longest text SetAdminPWD accepts.
    static constexpr uint32_t kAdminPwdTextSize = 124;
    static constexpr uint32_t kAdminPwdMaxLength = 120;

    // Byte offsets of the fields, named by their registry values.
    struct Offset {
        // From certPath on, the offsets follow from the sizes: 104 + 65 = 169 and 169 + 128 = 297,
        // so every later word sits at an odd offset, adding 4 each time. reserved1 spans 349..356,
        // reserved2 spans 381..392, and no named accessor reaches either.
        static constexpr uint32_t Frag = 0, RTS = 4, RxDiversity = 8, TxDiversity = 12,
                                  RoamTrigger = 16, RoamDelta = 20, RoamPeriod = 24, Preamble = 28,
                                  GShortSlot = 32, BTCoexist = 36, PingPayload = 40,
                                  PingTimeout = 44, PingDelay = 48, RadioState = 52,
                                  displayPWDS = 56, AdminOverride = 60, TxMax = 64, FCCtest = 68,
                                  TestChan = 72, TestRate = 76, TestPwr = 80, RegDomain = 84,
                                  LEDused = 88, txTestTime = 92, WME = 96, CCXfeatures = 100,
                                  certPath = 104, adminPWD = 169, bLRS = 297, avgWindow = 301,
                                  probeDelay = 305, polledIRQ = 309, keepAlive = 313,
                                  trayIcon = 317, aggScanTimer = 321, authTimeout = 325,
                                  autoProfile = 329, OPMK = 333, defAdhocChannel = 337,
                                  silentRunning = 341, scanDFSTime = 345, reserved1 = 349,
                                  TxMaxA = 357, adminFiles = 361, DFSchannels = 365,
                                  interferenceMode = 369, AuthServerType = 373,
                                  TTLSInnerMethod = 377, reserved2 = 381;
    };

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }

    // Word and SetWord take any byte offset, so a word at an odd offset is addressed the same way
    // as an aligned one. The offset is not bounded here; the caller keeps offset + 4 within kSize.
    uint32_t Word(uint32_t offset) const { return LoadLe32(bytes_.data() + offset); }
    void SetWord(uint32_t offset, uint32_t value) { StoreLe32(bytes_.data() + offset, value); }

    // Each getter returns the field's raw bits unsigned; a field that the table checks as signed
    // comes back as 0xFFFFFFFF when it holds -1.
    uint32_t Frag() const { return Word(Offset::Frag); }
    uint32_t RTS() const { return Word(Offset::RTS); }
    uint32_t RxDiversity() const { return Word(Offset::RxDiversity); }
    uint32_t TxDiversity() const { return Word(Offset::TxDiversity); }
    uint32_t RoamTrigger() const { return Word(Offset::RoamTrigger); }
    uint32_t RoamDelta() const { return Word(Offset::RoamDelta); }
    uint32_t RoamPeriod() const { return Word(Offset::RoamPeriod); }
    uint32_t Preamble() const { return Word(Offset::Preamble); }
    uint32_t GShortSlot() const { return Word(Offset::GShortSlot); }
    uint32_t BTCoexist() const { return Word(Offset::BTCoexist); }
    uint32_t PingPayload() const { return Word(Offset::PingPayload); }
    uint32_t PingTimeout() const { return Word(Offset::PingTimeout); }
    uint32_t PingDelay() const { return Word(Offset::PingDelay); }
    uint32_t RadioState() const { return Word(Offset::RadioState); }
    uint32_t displayPWDS() const { return Word(Offset::displayPWDS); }
    uint32_t AdminOverride() const { return Word(Offset::AdminOverride); }
    uint32_t TxMax() const { return Word(Offset::TxMax); }
    uint32_t FCCtest() const { return Word(Offset::FCCtest); }
    uint32_t TestChan() const { return Word(Offset::TestChan); }
    uint32_t TestRate() const { return Word(Offset::TestRate); }
    uint32_t TestPwr() const { return Word(Offset::TestPwr); }
    uint32_t RegDomain() const { return Word(Offset::RegDomain); }
    uint32_t LEDused() const { return Word(Offset::LEDused); }
    uint32_t txTestTime() const { return Word(Offset::txTestTime); }
    uint32_t WME() const { return Word(Offset::WME); }
    uint32_t CCXfeatures() const { return Word(Offset::CCXfeatures); }
    uint32_t bLRS() const { return Word(Offset::bLRS); }
    uint32_t avgWindow() const { return Word(Offset::avgWindow); }
    uint32_t probeDelay() const { return Word(Offset::probeDelay); }
    uint32_t polledIRQ() const { return Word(Offset::polledIRQ); }
    uint32_t keepAlive() const { return Word(Offset::keepAlive); }
    uint32_t trayIcon() const { return Word(Offset::trayIcon); }
    uint32_t aggScanTimer() const { return Word(Offset::aggScanTimer); }
    uint32_t authTimeout() const { return Word(Offset::authTimeout); }
    uint32_t autoProfile() const { return Word(Offset::autoProfile); }
    uint32_t OPMK() const { return Word(Offset::OPMK); }
    uint32_t defAdhocChannel() const { return Word(Offset::defAdhocChannel); }
    uint32_t silentRunning() const { return Word(Offset::silentRunning); }
    uint32_t scanDFSTime() const { return Word(Offset::scanDFSTime); }
    uint32_t TxMaxA() const { return Word(Offset::TxMaxA); }
    uint32_t adminFiles() const { return Word(Offset::adminFiles); }
    uint32_t DFSchannels() const { return Word(Offset::DFSchannels); }
    uint32_t interferenceMode() const { return Word(Offset::interferenceMode); }
    uint32_t AuthServerType() const { return Word(Offset::AuthServerType); }
    uint32_t TTLSInnerMethod() const { return Word(Offset::TTLSInnerMethod); }

    // Setters store the word as given. No range is applied here; the checks belong to
    // ValidateGlobalConfig.
    void SetFrag(uint32_t v) { SetWord(Offset::Frag, v); }
    void SetRTS(uint32_t v) { SetWord(Offset::RTS, v); }
    void SetRxDiversity(uint32_t v) { SetWord(Offset::RxDiversity, v); }
    void SetTxDiversity(uint32_t v) { SetWord(Offset::TxDiversity, v); }
    void SetRoamTrigger(uint32_t v) { SetWord(Offset::RoamTrigger, v); }
    void SetRoamDelta(uint32_t v) { SetWord(Offset::RoamDelta, v); }
    void SetRoamPeriod(uint32_t v) { SetWord(Offset::RoamPeriod, v); }
    void SetPreamble(uint32_t v) { SetWord(Offset::Preamble, v); }
    void SetGShortSlot(uint32_t v) { SetWord(Offset::GShortSlot, v); }
    void SetBTCoexist(uint32_t v) { SetWord(Offset::BTCoexist, v); }
    void SetPingPayload(uint32_t v) { SetWord(Offset::PingPayload, v); }
    void SetPingTimeout(uint32_t v) { SetWord(Offset::PingTimeout, v); }
    void SetPingDelay(uint32_t v) { SetWord(Offset::PingDelay, v); }
    void SetRadioState(uint32_t v) { SetWord(Offset::RadioState, v); }
    void SetDisplayPWDS(uint32_t v) { SetWord(Offset::displayPWDS, v); }
    void SetAdminOverride(uint32_t v) { SetWord(Offset::AdminOverride, v); }
    void SetTxMax(uint32_t v) { SetWord(Offset::TxMax, v); }
    void SetFCCtest(uint32_t v) { SetWord(Offset::FCCtest, v); }
    void SetTestChan(uint32_t v) { SetWord(Offset::TestChan, v); }
    void SetTestRate(uint32_t v) { SetWord(Offset::TestRate, v); }
    void SetTestPwr(uint32_t v) { SetWord(Offset::TestPwr, v); }
    void SetRegDomain(uint32_t v) { SetWord(Offset::RegDomain, v); }
    void SetLEDused(uint32_t v) { SetWord(Offset::LEDused, v); }
    void SetTxTestTime(uint32_t v) { SetWord(Offset::txTestTime, v); }
    void SetWME(uint32_t v) { SetWord(Offset::WME, v); }
    void SetCCXfeatures(uint32_t v) { SetWord(Offset::CCXfeatures, v); }
    void SetBLRS(uint32_t v) { SetWord(Offset::bLRS, v); }
    void SetAvgWindow(uint32_t v) { SetWord(Offset::avgWindow, v); }
    void SetProbeDelay(uint32_t v) { SetWord(Offset::probeDelay, v); }
    void SetPolledIRQ(uint32_t v) { SetWord(Offset::polledIRQ, v); }
    void SetKeepAlive(uint32_t v) { SetWord(Offset::keepAlive, v); }
    void SetTrayIcon(uint32_t v) { SetWord(Offset::trayIcon, v); }
    void SetAggScanTimer(uint32_t v) { SetWord(Offset::aggScanTimer, v); }
    void SetAuthTimeout(uint32_t v) { SetWord(Offset::authTimeout, v); }
    void SetAutoProfile(uint32_t v) { SetWord(Offset::autoProfile, v); }
    void SetOPMK(uint32_t v) { SetWord(Offset::OPMK, v); }
    void SetDefAdhocChannel(uint32_t v) { SetWord(Offset::defAdhocChannel, v); }
    void SetSilentRunning(uint32_t v) { SetWord(Offset::silentRunning, v); }
    void SetScanDFSTime(uint32_t v) { SetWord(Offset::scanDFSTime, v); }
    void SetTxMaxA(uint32_t v) { SetWord(Offset::TxMaxA, v); }
    void SetAdminFiles(uint32_t v) { SetWord(Offset::adminFiles, v); }
    void SetDFSchannels(uint32_t v) { SetWord(Offset::DFSchannels, v); }
    void SetInterferenceMode(uint32_t v) { SetWord(Offset::interferenceMode, v); }
    void SetAuthServerType(uint32_t v) { SetWord(Offset::AuthServerType, v); }
    void SetTTLSInnerMethod(uint32_t v) { SetWord(Offset::TTLSInnerMethod, v); }

    // certPath: narrow text up to its terminator, never more than 64 characters even when
    // the field holds no terminator.
    std::string_view certPath() const {
        const char* text = reinterpret_cast<const char*>(bytes_.data() + Offset::certPath);
        // strnlen stops at 64, so even when byte 168 is not zero the text is at most 64 characters
        // and never runs into adminPWD at 169.
        return {text, strnlen(text, kCertPathSize - 1)};
    }
    // Refuses (false, field unchanged) a text longer than 64 characters.
    bool SetCertPath(std::string_view text) {
        // A 65-character text is refused and the old path stays. A 64-character text fills bytes
        // 104..167 and leaves 168 as the terminator.
        if (text.size() > kCertPathSize - 1) return false;
        uint8_t* field = bytes_.data() + Offset::certPath;
        // Zeroing all 65 bytes first leaves no trace of a longer earlier path after a shorter new
        // one.
        std::fill(field, field + kCertPathSize, uint8_t{0});
        std::copy(text.begin(), text.end(), field);
        return true;
    }

    // adminPWD: the 128-byte password block (length word, then the text).
    uint8_t* adminPWD() { return bytes_.data() + Offset::adminPWD; }
    const uint8_t* adminPWD() const { return bytes_.data() + Offset::adminPWD; }
    // The length word is returned as stored, unbounded; adminPWDText bounds it.
    uint32_t adminPWDLength() const { return Word(Offset::adminPWD); }
    // The password's characters; a length beyond the text area is bounded by it.
    std::string_view adminPWDText() const {
        const char* text = reinterpret_cast<const char*>(adminPWD() + 4);
        // For example, a stored length of 200 gives 124 characters, the whole text area, ending
        // exactly at the block's end at 297.
        return {text, std::min(adminPWDLength(), kAdminPwdTextSize)};
    }
    // Length and text, the rest of the block zero. Refuses (false) more than 120 characters.
    bool SetAdminPWD(std::string_view text) {
        if (text.size() > kAdminPwdMaxLength) return false;
        // The whole block is zeroed before the length word and the text go in, so every byte after
        // the text is zero.
        std::fill(adminPWD(), adminPWD() + kAdminPwdSize, uint8_t{0});
        SetWord(Offset::adminPWD, static_cast<uint32_t>(text.size()));
        std::copy(text.begin(), text.end(), adminPWD() + 4);
        return true;
    }

  private:
    // Value-initialized, so a new record is all zero until a load or the setters fill it.
    std::array<uint8_t, kSize> bytes_{};
};

// An added member or padding would break this, and with it the byte layout that data() exposes.
static_assert(sizeof(GlobalConfigRecord) == GlobalConfigRecord::kSize);

}  // namespace ktp
