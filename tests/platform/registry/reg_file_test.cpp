// .reg import and export against the platform's registry.
#include "platform/registry/reg_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/hive_values.h"
#include "support/private_registry.h"

namespace ktp {
namespace {

using test::KeyExists;
using test::WideBytes;

// Each int is narrowed to a byte by static_cast, so cases can list bytes as plain literals such as
// 0xFF.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The file as exported: UTF-16LE behind its byte-order mark.
std::string Utf16File(std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

class RegFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        reg_ = registry_.Open(&error);
        ASSERT_NE(reg_, nullptr) << error;
    }

    struct Value {
        LONG rc;
        DWORD type;
        std::vector<uint8_t> data;
        bool operator==(const Value&) const = default;
    };
    // Reads a value in two queries: the first, with no buffer, learns its size in cb, and the
    // second fills a buffer of that size; a key that fails to open gives its error with type 0 and
    // no data.
    Value Get(std::u16string_view path, std::u16string_view name) {
        HKEY key = 0;
        Value v{reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key), 0, {}};
        if (v.rc != ERROR_SUCCESS) return v;
        DWORD cb = 0;
        v.rc = reg_->RegQueryValueExW(key, name, &v.type, nullptr, &cb);
        v.data.resize(cb);
        // The second query runs only if the first succeeded, so a missing value keeps the first
        // query's error.
        if (v.rc == ERROR_SUCCESS)
            v.rc = reg_->RegQueryValueExW(key, name, &v.type, v.data.data(), &cb);
        reg_->RegCloseKey(key);
        return v;
    }
    std::string Export(std::u16string_view path) {
        std::string bytes, error;
        EXPECT_TRUE(ExportRegFile(*reg_, path, &bytes, &error)) << error;
        return bytes;
    }
    void Import(std::string_view file) {
        std::string error;
        // An ASSERT in a void helper ends only the helper, not the calling test, so the checks
        // after it still run and report their own failures.
        ASSERT_TRUE(ImportRegFile(*reg_, file, &error)) << error;
    }

    test::PrivateRegistry registry_;
    std::unique_ptr<Registry> reg_;
};

// One file covers what the reader must accept: comments, the default value @, escaped backslash
// and quote, a ';' inside quotes, hex continued by a backslash under CR LF, LF and a tab, spaces
// around '=', and both root spellings.
TEST_F(RegFile, ImportsEveryDataForm) {
    Import(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\Comm\\NRXQB7TX1\\Parms]\r\n"
        "\"DriverVersion\"=dword:0201040A\r\n"
        "\"Short\"=dword:7\r\n"
        "@=\"default\"\r\n"
        "\"Path\"=\"C:\\\\Windows \\\"quoted\\\" ; not a comment\"   ; a comment\r\n"
        "\"Empty\"=\"\"\r\n"
        "\"Blob\"=hex:01,ff,0A\r\n"
        "\"NoBytes\"=hex:\r\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\"Long\"=hex:00,01,02,\\\r\n"
        "  03,04,\\\n"
        "\t05\r\n"
        "\"Spaced\" = dword:00000001\n"
        "[HKLM\\SOFTWARE\\NRX\\Supplicant]\n"
        "\"Driver\"=\"NRXQB7TX\"\n");
    const std::u16string parms = u"Comm\\NRXQB7TX1\\Parms";
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    // dword digits are hex and are stored little-endian, so 0201040A becomes 0A 04 01 02 and the
    // short dword:7 is padded to 07 00 00 00.
    const Case cases[] = {
        {u"DriverVersion", REG_DWORD, Bytes({0x0A, 0x04, 0x01, 0x02})},
        {u"Short", REG_DWORD, Bytes({7, 0, 0, 0})},
        {u"", REG_SZ, WideBytes(u"default")},
        {u"Path", REG_SZ, WideBytes(u"C:\\Windows \"quoted\" ; not a comment")},
        {u"Empty", REG_SZ, WideBytes(u"")},
        {u"Blob", REG_BINARY, Bytes({1, 0xFF, 0x0A})},
        {u"NoBytes", REG_BINARY, {}},
        {u"Expand", REG_EXPAND_SZ, WideBytes(u"%A%")},
        {u"Multi", REG_MULTI_SZ, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
        {u"Qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {u"Long", REG_BINARY, Bytes({0, 1, 2, 3, 4, 5})},
        {u"Spaced", REG_DWORD, Bytes({1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        EXPECT_EQ(Get(parms, c.name), (Value{ERROR_SUCCESS, c.type, c.data}));
    }
    EXPECT_EQ(Get(u"SOFTWARE\\NRX\\Supplicant", u"Driver").data, WideBytes(u"NRXQB7TX"));
}

// The same two values in each encoding the reader takes; hex(1) is stored as REG_SZ in every case,
// as the checks show.
TEST_F(RegFile, ImportsEachEncodingAndHeader) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint8_t> text;  // the REG_SZ it must store
        std::vector<uint8_t> hex1;  // the hex(1) value it must store
    };
    const std::vector<uint8_t> cafe = WideBytes(u"caf\u00e9");
    // The UTF-16 and UTF-8 files store hex(1) bytes as given, while REGEDIT4 converts them from
    // ANSI to UTF-16: e9,80,00 becomes E9 00, AC 20, 00 00.
    const Case cases[] = {
        {"UTF-16LE 5.00",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n[HKLM\\K]\r\n"
                   u"\"T\"=\"caf\u00e9\"\r\n\"H\"=hex(1):e9,00,00,00\r\n"),
         cafe, Bytes({0xE9, 0, 0, 0})},
        {"UTF-8 5.00 with its mark",
         "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKLM\\K]\n\"T\"=\"caf\xC3\xA9\"\n"
         "\"H\"=hex(1):e9,00,00,00\n",
         cafe, Bytes({0xE9, 0, 0, 0})},
        // The old form is ANSI, its text types in hex are ANSI bytes too (0x80 is the euro).
        {"ANSI REGEDIT4",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"T\"=\"caf\xE9\"\r\n"
         "\"H\"=hex(1):e9,80,00\r\n",
         cafe, Bytes({0xE9, 0, 0xAC, 0x20, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Import(c.file);
        EXPECT_EQ(Get(u"K", u"T"), (Value{ERROR_SUCCESS, REG_SZ, c.text}));
        EXPECT_EQ(Get(u"K", u"H"), (Value{ERROR_SUCCESS, REG_SZ, c.hex1}));
        // The key goes after each case, so no value left by an earlier case can make a later one
        // pass.
        ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"K"), ERROR_SUCCESS);
    }
}

// A NUL inside a key or value name of the file ends the name, as the real registry reads
// it; the export holds the names so.
TEST_F(RegFile, NulInANameEndsTheName) {
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps the embedded NULs; a plain literal would stop at
    // the first one. The key path becomes Comm\Nul, losing Key\Lost, and the value name becomes
    // Va.
    Import(
        "Windows Registry Editor Version 5.00\r\n[HKLM\\Comm\\Nul\0Key\\Lost]\r\n"
        "\"Va\0lue\"=dword:00000007\r\n"s);
    EXPECT_EQ(Get(u"Comm\\Nul", u"Va"), (Value{ERROR_SUCCESS, REG_DWORD, {7, 0, 0, 0}}));
    EXPECT_EQ(Export(u"Comm\\Nul"),
              Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                        u"[HKEY_LOCAL_MACHINE\\Comm\\Nul]\r\n\"Va\"=dword:00000007\r\n\r\n"));
}

// A [-key] line removes the key with its whole tree and a "name"=- line removes one value; the
// second file also names a key and a value that never existed, and Import asserts it still
// succeeds.
TEST_F(RegFile, DeletesKeysAndValues) {
    Import(
        "Windows Registry Editor Version 5.00\n"
        "[HKLM\\Comm\\NetworkPolicy\\Wi-Fi]\n\"Disabled\"=dword:1\n"
        "[HKLM\\Comm\\NRXQB7TX1\\Parms]\n\"Keep\"=dword:1\n\"Drop\"=dword:2\n");
    Import(
        "Windows Registry Editor Version 5.00\n"
        "[-HKLM\\Comm\\NetworkPolicy]\n"
        "[-HKLM\\Comm\\NeverThere]\n"
        "[HKLM\\Comm\\NRXQB7TX1\\Parms]\n\"drop\"=-\n\"NeverThere\"=-\n");
    EXPECT_FALSE(KeyExists(*reg_, u"Comm\\NetworkPolicy"));
    // Only the named key goes: its parent stays.
    EXPECT_TRUE(KeyExists(*reg_, u"Comm"));
    // The file deletes "drop" in lower case, so value names match without regard to case.
    EXPECT_EQ(Get(u"Comm\\NRXQB7TX1\\Parms", u"Drop").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(u"Comm\\NRXQB7TX1\\Parms", u"Keep").rc, ERROR_SUCCESS);
}

// Each bad file follows content that would change Sentinel, delete Comm and make New; the checks
// after each prove none of it was applied, and that the error opens with "line N: " on a single
// line.
TEST_F(RegFile, MalformedFileIsRefusedWithItsLineAndNothingApplied) {
    // Setting Sentinel to 1 first gives a known value that any partly applied file would change.
    Import("REGEDIT4\n[HKLM\\Comm]\n\"Sentinel\"=dword:1\n");
    const std::string good =
        "Windows Registry Editor Version 5.00\r\n"
        "[HKLM\\Comm]\r\n"
        "\"Sentinel\"=dword:2\r\n"
        "[-HKLM\\Comm]\r\n"
        "[HKLM\\New]\r\n"
        "\"A\"=hex:01,\\\r\n"
        "  02\r\n";  // line 7; the faulty line is appended as line 8
    struct Case {
        std::string file;
        int line;
    };
    const Case cases[] = {
        {"Windows Registry Editor Version 4.00\n[HKLM\\New]\n", 1},
        {"\n\n[HKLM\\New]\n", 3},
        {good + "\"B\"=dword:123456789\r\n", 8},
        {good + "\"B\"=dword:\r\n", 8},
        {good + "\"B\"=dword:0000000g\r\n", 8},
        {good + "\"B\"=hex:01,2g\r\n", 8},
        {good + "\"B\"=hex:01,,02\r\n", 8},
        {good + "\"B\"=hex:123\r\n", 8},
        {good + "\"B\"=hex(zz):01\r\n", 8},
        {good + "\"B\"=hex(2:01\r\n", 8},
        {good + "\"B\"=\"unterminated\r\n", 8},
        {good + "\"B\"=\"C:\\Windows\"\r\n", 8},
        {good + "\"B\"=\"text\" trailing\r\n", 8},
        {good + "\"B\"=word:1\r\n", 8},
        {good + "\"B\" dword:1\r\n", 8},
        {good + "\"B=dword:1\r\n", 8},
        {good + "[HKLM\\Open\r\n", 8},
        {good + "[HKEY_CURRENT_USER\\Software]\r\n", 8},
        {good + "[-HKLM]\r\n", 8},
        {good + "just words\r\n", 8},
        {good + "[-HKLM\\New]\r\n\"C\"=dword:1\r\n", 9},
        {"Windows Registry Editor Version 5.00\n\"NoKey\"=dword:1\n", 2},
        {good + "\"B\"=hex:01,\\\r\n  zz\r\n", 8},
        {Utf16File(u"Windows Registry Editor Version 5.00\r\n[HKLM\\New]\r\nbad\r\n"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(ImportRegFile(*reg_, c.file, &error));
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(Get(u"Comm", u"Sentinel").data, Bytes({1, 0, 0, 0}));
        EXPECT_FALSE(KeyExists(*reg_, u"New"));
    }
    // A UTF-16 file cut in the middle of a character says so.
    std::string error;
    // The UTF-16 REGEDIT4 line with one stray byte after it leaves an odd byte count, half a code
    // unit at the end.
    EXPECT_FALSE(ImportRegFile(*reg_, Utf16File(u"REGEDIT4\r\n") + "x", &error));
    EXPECT_FALSE(error.empty());
}

// UTF-16 in a form a .reg file never takes is named as such, not taken for a file whose
// first line is no header.
TEST_F(RegFile, Utf16OfAnotherFormIsNamed) {
    // Swapping each byte pair turns the mark FF FE into FE FF and every unit into big-endian
    // order.
    const std::string littleEndian = Utf16File(u"REGEDIT4\r\n[HKLM\\New]\r\n");
    std::string bigEndian;
    for (size_t i = 0; i + 1 < littleEndian.size(); i += 2) {
        bigEndian += littleEndian[i + 1];
        bigEndian += littleEndian[i];
    }
    const struct {
        const char* what;
        std::string file;
        const char* form;
    } cases[] = {
        {"big-endian with its mark", bigEndian, "UTF-16 big-endian text"},
        {"big-endian without a mark", bigEndian.substr(2), "UTF-16 big-endian text"},
        {"little-endian without a mark", littleEndian.substr(2),
         "UTF-16 text without its byte-order mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ImportRegFile(*reg_, c.file, &error));
        EXPECT_EQ(error, "line 1: the file is " + std::string(c.form) +
                             "; a .reg file is UTF-16 little-endian with its byte-order mark (as "
                             "exported) or UTF-8, so save it as one of those");
        EXPECT_FALSE(KeyExists(*reg_, u"New"));
    }
}

// Files many times the size of the reader's chunk, read from a stream: line breaks fall at
// every offset of a chunk (CRLF pairs and continued lines straddle chunk ends), and the
// encoding is the whole file's (a byte that is not UTF-8 in the last line makes every line
// ANSI, also those read chunks before). A fault in the last line still applies nothing.
TEST_F(RegFile, LargeFilesStreamThroughInEveryEncoding) {
    // 6000 values, each tenth a hex value continued over two lines, make a file more than twice
    // the 64 KiB chunk in every encoding.
    constexpr int kValues = 6000;
    std::string ascii = "Windows Registry Editor Version 5.00\r\n[HKLM\\Big]\r\n";
    for (int i = 0; i < kValues; ++i) {
        const std::string n = std::to_string(i);
        ascii += i % 10 == 0 ? "\"V" + n + "\"=hex:01,\\\r\n  02\r\n"
                             : "\"V" + n + "\"=\"" + std::string(i % 37, 'x') + "\"\r\n";
    }
    const int lastLine = 2 + kValues + kValues / 10 + 3;  // after Early and Late
    const std::string earlyLate = "\"Early\"=\"caf\xC3\xA9\"\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint8_t> early;  // what the UTF-8 bytes of "Early" become
    };
    // In the ANSI case Late's E9 is not UTF-8, so the whole file is read as ANSI and Early's bytes
    // C3 A9 become the two characters U+00C3 and U+00A9.
    const Case cases[] = {
        {"UTF-16LE", Utf16File(FromUtf8(ascii + earlyLate + "\"Late\"=\"caf\xC3\xA9\"\r\n")),
         WideBytes(u"caf\u00e9")},
        {"UTF-8", ascii + earlyLate + "\"Late\"=\"caf\xC3\xA9\"\r\n", WideBytes(u"caf\u00e9")},
        {"ANSI", ascii + earlyLate + "\"Late\"=\"caf\xE9\"\r\n", WideBytes(u"caf\u00c3\u00a9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.file.size(), 2u * 64 * 1024);
        std::string error;
        std::string broken = c.file;
        // A UTF-16 file starts with FF, its mark, so there the bad line is appended as UTF-16LE
        // bytes, and as plain bytes otherwise.
        broken += c.file[0] == '\xFF' ? std::string("b\0a\0d\0", 6) : std::string("bad");
        std::istringstream brokenStream(broken);
        EXPECT_FALSE(ImportRegFile(*reg_, brokenStream, &error));
        EXPECT_EQ(error.rfind("line " + std::to_string(lastLine) + ": ", 0), 0u) << error;
        // Nothing of Big is applied, though thousands of good lines came before the fault.
        EXPECT_FALSE(KeyExists(*reg_, u"Big"));

        std::istringstream stream(c.file);
        ASSERT_TRUE(ImportRegFile(*reg_, stream, &error)) << error;
        EXPECT_EQ(Get(u"Big", u"V0"), (Value{ERROR_SUCCESS, REG_BINARY, Bytes({1, 2})}));
        EXPECT_EQ(Get(u"Big", u"V5999").data, WideBytes(u"xxxxx"));  // 5999 % 37
        EXPECT_EQ(Get(u"Big", u"Early").data, c.early);
        EXPECT_EQ(Get(u"Big", u"Late").data, WideBytes(u"caf\u00e9"));
        HKEY key = 0;
        ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Big", &key), ERROR_SUCCESS);
        std::u16string name;
        DWORD count = 0;
        while (reg_->RegEnumValueW(key, count, &name, nullptr, nullptr) == ERROR_SUCCESS) ++count;
        EXPECT_EQ(count, static_cast<DWORD>(kValues + 2));
        reg_->RegCloseKey(key);
        ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Big"), ERROR_SUCCESS);
    }
}

// Lines are found a read chunk (64 KiB) at a time: a break of any kind counts one line
// also where it straddles two chunks, and a CR LF split between them is still one break.
TEST_F(RegFile, EveryKindOfLineBreakCountsOnceAcrossReadChunks) {
    constexpr size_t kChunk = 64 * 1024;
    // Each kind of break, with its last byte placed from two bytes before the chunk's end to one
    // byte into the next chunk.
    for (const std::string breakText : {"\n", "\r", "\r\n"}) {
        for (const int shift : {-2, -1, 0, 1}) {
            SCOPED_TRACE(testing::Message() << "break " << breakText.size() << " bytes ending "
                                            << shift << " from the chunk's end");
            std::string file = "Windows Registry Editor Version 5.00" + breakText + "[HKLM\\K]" +
                               breakText + "\"Before\"=dword:1" + breakText;
            int lines = 3;
            // Filler comment lines until the file is within 200 bytes of the chunk's end.
            while (file.size() + 200 < kChunk) {
                file += "; " + std::string(80, 'x') + breakText;
                ++lines;
            }
            // A comment whose break begins just before, at or after the chunk's end.
            const size_t breakAt = kChunk + shift - (breakText.size() - 1);
            // The ';' and the y padding fill exactly up to breakAt, so this comment's break begins
            // there.
            file += ";" + std::string(breakAt - file.size() - 1, 'y') + breakText;
            file += "\"After\"=dword:2" + breakText;
            lines += 2;
            std::string error;
            // The bad line follows the comment and After, so it is line lines + 1 only if every
            // break, split or not, was counted once.
            EXPECT_FALSE(ImportRegFile(*reg_, file + "bad" + breakText, &error));
            EXPECT_EQ(error.rfind("line " + std::to_string(lines + 1) + ": ", 0), 0u) << error;
            // The same file without the bad line imports, and After, read beyond the chunk's end,
            // holds 2.
            Import(file);
            EXPECT_EQ(Get(u"K", u"After"), (Value{ERROR_SUCCESS, REG_DWORD, Bytes({2, 0, 0, 0})}));
            ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"K"), ERROR_SUCCESS);
        }
    }
}

TEST_F(RegFile, Utf16BreaksAreWholeCodeUnitsWhateverBytesTheTextHolds) {
    // Characters with a CR or LF byte in them, low or high, that break no line.
    const std::u16string tricky = u"\u0d0a\u0a0d\u010a\u0a41\u0d00\u0a00";
    constexpr size_t kChunk = 64 * 1024;
    // The value's line is "V"="<tricky>"CRLF: its units 5 to 10 are the tricky text, 12 and
    // 13 the break. Each case puts one of them first in the second chunk.
    for (const size_t unit : {5, 6, 8, 10, 11, 12, 13}) {
        SCOPED_TRACE(testing::Message() << "unit " << unit << " starts the second chunk");
        std::u16string text = u"Windows Registry Editor Version 5.00\r\n[HKLM\\K]\r\n";
        int lines = 2;
        while ((text.size() + 200) * 2 < kChunk) {
            text += u"; " + std::u16string(80, u'x') + u"\r\n";
            ++lines;
        }
        // Behind the byte-order mark, the second chunk starts at unit (kChunk - 2) / 2.
        const size_t lineStart = (kChunk - 2) / 2 - unit;
        // The ';' and the CR LF take 3 units, so the padding ends this comment line just at
        // lineStart.
        text += u";" + std::u16string(lineStart - text.size() - 3, u'y') + u"\r\n";
        text += u"\"V\"=\"" + tricky + u"\"\r\n";
        lines += 2;
        Import(Utf16File(text));
        EXPECT_EQ(Get(u"K", u"V"), (Value{ERROR_SUCCESS, REG_SZ, WideBytes(tricky)}));
        std::string error;
        EXPECT_FALSE(ImportRegFile(*reg_, Utf16File(text + u"bad\r\n"), &error));
        EXPECT_EQ(error.rfind("line " + std::to_string(lines + 1) + ": ", 0), 0u) << error;
        ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"K"), ERROR_SUCCESS);
    }
}

// The fourth argument bounds the bytes read from the stream: a file exactly that long imports, one
// byte more is refused, and so is the run of NULs, which fails on its size rather than at a line.
TEST_F(RegFile, StreamLongerThanTheBoundIsRefusedWithNothingApplied) {
    const std::string file = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Bounded]\r\n\"V\"=\"x\"\r\n";
    struct Case {
        std::string bytes;
        bool fits;
    };
    // Exactly at the bound, one byte over, and a first line that never ends.
    for (const Case& c : {Case{file, true}, Case{file + ";", false},
                          Case{std::string(3 * file.size(), '\0'), false}}) {
        SCOPED_TRACE(c.bytes.size());
        std::istringstream stream(c.bytes);
        std::string error;
        EXPECT_EQ(ImportRegFile(*reg_, stream, &error, file.size()), c.fits) << error;
        EXPECT_EQ(KeyExists(*reg_, u"Bounded"), c.fits);
        if (!c.fits) {
            // Unlike parse faults, this message has no "line N: " in front.
            EXPECT_EQ(error, "the file is larger than " + std::to_string(file.size()) + " bytes");
        }
        reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Bounded");
    }
}

// The sub-key is imported under comm in lower case and the export is asked for in yet another
// spelling, but both headers come out as the key was first made; each key ends with a blank line,
// CR LF throughout.
TEST_F(RegFile, ExportWritesTheFiveHundredFormInUtf16) {
    Import(
        "Windows Registry Editor Version 5.00\n"
        "[HKLM\\Comm\\NRXQB7TX1\\Parms\\TcpIp]\n"
        "\"EnableDHCP\"=dword:00000001\n"
        "\"IPAddress\"=\"10.0.0.255\"\n"
        "@=\"a \\\\ and a \\\"\"\n"
        "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,"
        "19,1a,1b,1c,1d,1e,1f\n"
        "[HKLM\\comm\\NRXQB7TX1\\Parms\\TcpIp\\Sub]\n"
        "\"Multi\"=hex(7):61,00,00,00,00,00\n");
    // The first Bin line holds 23 bytes: 10 characters for "Bin"=hex:, 69 for the bytes with their
    // commas and 1 for the backslash make 80; the rest follow on a line indented by two spaces.
    const std::string expected = Utf16File(
        u"Windows Registry Editor Version 5.00\r\n"
        u"\r\n"
        u"[HKEY_LOCAL_MACHINE\\Comm\\NRXQB7TX1\\Parms\\TcpIp]\r\n"
        u"@=\"a \\\\ and a \\\"\"\r\n"
        u"\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        u"  17,18,19,1a,1b,1c,1d,1e,1f\r\n"
        u"\"EnableDHCP\"=dword:00000001\r\n"
        u"\"IPAddress\"=\"10.0.0.255\"\r\n"
        u"\r\n"
        u"[HKEY_LOCAL_MACHINE\\Comm\\NRXQB7TX1\\Parms\\TcpIp\\Sub]\r\n"
        u"\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
        u"\r\n");
    // Values by name (the default value first); lines within 80 columns; the hive's own
    // spelling of the path, whatever case is asked for.
    EXPECT_EQ(Export(u"COMM\\nrxqb7tx1\\PARMS\\tcpip"), expected);
    std::string bytes, error;
    // Exporting a key that does not exist fails, with an error saying so.
    EXPECT_FALSE(ExportRegFile(*reg_, u"Comm\\Missing", &bytes, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

// Values are set straight through the API, many in shapes text cannot show: REG_SZ unterminated,
// of odd length or with a NUL inside, a two-byte dword, an unknown type; after export, delete and
// import, each must come back with its exact type and bytes.
TEST_F(RegFile, ExportRoundTripsThroughImportByteForByte) {
    HKEY key = 0;
    ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\Mixed\\Inner", &key),
              ERROR_SUCCESS);
    std::vector<uint8_t> big(300);
    // i * 7 is narrowed to a byte, giving 300 varied bytes that wrap over several lines.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {u"Text", REG_SZ, WideBytes(u"plain \u00e9\u4e2d \\ \" ;")},
        {u"Unterminated", REG_SZ, WideBytes(u"abc", false)},
        {u"OddBytes", REG_SZ, Bytes({0x41, 0, 0})},
        {u"EmbeddedZero", REG_SZ, WideBytes(std::u16string(u"a\0b", 3))},
        {u"LineBreak", REG_SZ, WideBytes(u"one\r\ntwo")},
        {u"NoBytes", REG_SZ, {}},
        {u"Dword", REG_DWORD, Bytes({0xEF, 0xBE, 0xAD, 0xDE})},
        {u"ShortDword", REG_DWORD, Bytes({1, 2})},
        {u"BigEndian", REG_DWORD_BIG_ENDIAN, Bytes({0, 0, 0, 1})},
        {u"Big", REG_BINARY, big},
        {u"EmptyBinary", REG_BINARY, {}},
        {u"None", REG_NONE, Bytes({5})},
        {u"HighType", 0x12345678, Bytes({9})},
        {u"name with \"quotes\" and \\", REG_DWORD, Bytes({1, 0, 0, 0})},
        {u"", REG_SZ, WideBytes(u"default")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(reg_->RegSetValueExW(key, c.name, c.type, c.data.data(),
                                       static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    }
    reg_->RegCloseKey(key);
    // A key with no values and no sub-keys must also survive the round trip.
    ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\Mixed\\Empty Key", &key),
              ERROR_SUCCESS);
    reg_->RegCloseKey(key);

    const std::string first = Export(u"Comm\\Mixed");
    // Deleting the whole tree first means everything checked afterwards came from the file.
    ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\Mixed"), ERROR_SUCCESS);
    Import(first);
    EXPECT_EQ(Export(u"Comm\\Mixed"), first);
    EXPECT_TRUE(KeyExists(*reg_, u"Comm\\Mixed\\Empty Key"));
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        EXPECT_EQ(Get(u"Comm\\Mixed\\Inner", c.name), (Value{ERROR_SUCCESS, c.type, c.data}));
    }
}

}  // namespace
}  // namespace ktp
