// The registry calls: shapes, result codes and what they store. The conformance suite of
// the registry: it runs unchanged on the Linux hive and on the real registry under Windows,
// whose answers are the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "support/hive_values.h"
#include "support/private_registry.h"

namespace ktp {
namespace {

using test::SetDwordValue;
using test::WideBytes;

// Fixture for every test: gtest builds a new object per test, so each test opens its own
// connection in SetUp to the hive kept by registry_. Tests rely on HKEY_LOCAL_MACHINE starting
// with no sub-keys.
class RegistryCalls : public ::testing::Test {
  protected:
    // On failure the ASSERT ends the test with the error text Open reported, so no test body runs
    // with a null reg_.
    void SetUp() override {
        std::string error;
        reg_ = registry_.Open(&error);
        ASSERT_NE(reg_, nullptr) << error;
    }

    // Creates or opens a path under HKEY_LOCAL_MACHINE. A failure is recorded without stopping the
    // test, and the handle is still returned, so callers close whatever comes back.
    HKEY Create(std::u16string_view path) {
        HKEY key = 0;
        EXPECT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
        return key;
    }
    // The value's type and bytes, or the query's error code in rc.
    struct Read {
        LONG rc;
        DWORD type;
        std::vector<uint8_t> data;
    };
    // Queries through a 64-byte buffer. The type starts as 0xFFFF so that a call leaving it unset
    // shows in the result. On success the data is cut to the returned count, so a DWORD value
    // leaves 4 bytes. On any error it is emptied, which includes ERROR_MORE_DATA for a value
    // longer than 64 bytes.
    Read Get(HKEY key, std::u16string_view name) {
        Read r{0, 0xFFFF, std::vector<uint8_t>(64)};
        DWORD cb = 64;
        r.rc = reg_->RegQueryValueExW(key, name, &r.type, r.data.data(), &cb);
        r.data.resize(r.rc == ERROR_SUCCESS ? cb : 0);
        return r;
    }

    // Members are destroyed in reverse order of declaration, so the connection in reg_ goes before
    // the private registry that opened it.
    test::PrivateRegistry registry_;
    std::unique_ptr<Registry> reg_;
};

TEST_F(RegistryCalls, CreateReportsDispositionAndOpenIgnoresCase) {
    HKEY key = 0;
    DWORD disposition = 0;
    // A single call makes all three levels, and the disposition reports a new key.
    ASSERT_EQ(
        reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\NRXQB7TX1\\Parms", &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
    // The same path in other letter case opens the key made above instead of making a second one.
    ASSERT_EQ(
        reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"COMM\\nrxqb7tx1\\parms", &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);

    // An open with mixed case reaches the parent. Enumerating it then shows the stored spelling.
    ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"comm\\NrxQB7tx1", &key), ERROR_SUCCESS);
    // The name keeps the case it was created with.
    std::u16string name;
    ASSERT_EQ(reg_->RegEnumKeyExW(key, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"Parms");
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
}

// A name that holds a NUL ends there, as the real calls read their NUL-terminated names:
// keys and values are made, found and deleted under the name before it, whatever follows.
TEST_F(RegistryCalls, NamesEndAtTheirFirstNul) {
    // Appending u'\0' as a character keeps the NUL inside the std::u16string, so the name really
    // carries the tail after it.
    const auto withNul = [](std::u16string_view before, std::u16string_view after) {
        return std::u16string(before) + u'\0' + std::u16string(after);
    };
    // Only Comm\Cut is made. The "Tail\Deeper" after the NUL never becomes a key, which the count
    // of one sub-key under Comm confirms below.
    HKEY key = Create(withNul(u"Comm\\Cut", u"Tail\\Deeper"));
    ASSERT_NE(key, 0u);
    const DWORD one = 1;
    ASSERT_EQ(reg_->RegSetValueExW(key, withNul(u"Na", u"me"), REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&one), sizeof one),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(key, u"Na").data, (std::vector<uint8_t>{1, 0, 0, 0}));
    // A name whose tail differs after the NUL still finds the value stored as "Na".
    EXPECT_EQ(Get(key, withNul(u"Na", u"other")).rc, ERROR_SUCCESS);
    std::u16string name;
    DWORD type = 0;
    ASSERT_EQ(reg_->RegEnumValueW(key, 0, &name, &type, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, u"Na");
    // The delete also reads only "Na", so the plain name is gone afterwards.
    EXPECT_EQ(reg_->RegDeleteValueW(key, withNul(u"Na", u"zz")), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, u"Na").rc, ERROR_FILE_NOT_FOUND);
    reg_->RegCloseKey(key);

    HKEY comm = 0;
    ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm", &comm), ERROR_SUCCESS);
    DWORD subKeys = 0;
    // The values count is passed as nullptr, so only the sub-key count is asked for.
    ASSERT_EQ(reg_->RegQueryInfoKeyW(comm, &subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    ASSERT_EQ(reg_->RegEnumKeyExW(comm, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"Cut");
    // An open whose tail differs after the NUL reaches the same Cut key.
    EXPECT_EQ(reg_->RegOpenKeyExW(comm, withNul(u"Cut", u"Other"), &key), ERROR_SUCCESS);
    reg_->RegCloseKey(key);
    // The delete also stops at the NUL and removes Cut.
    EXPECT_EQ(reg_->RegDeleteKeyW(comm, withNul(u"Cut", u"zz")), ERROR_SUCCESS);
    EXPECT_EQ(reg_->RegOpenKeyExW(comm, u"Cut", &key), ERROR_FILE_NOT_FOUND);
    reg_->RegCloseKey(comm);
}

TEST_F(RegistryCalls, OpenOfMissingKeyFailsAndCreatesNothing) {
    HKEY key = 0;
    EXPECT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\Missing", &key),
              ERROR_FILE_NOT_FOUND);
    std::u16string name;
    // HKEY_LOCAL_MACHINE still lists nothing, so the failed open did not create Comm on the way.
    EXPECT_EQ(reg_->RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, &name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryCalls, QueryResultCodesAndByteCounts) {
    const HKEY key = Create(u"Comm\\NRXQB7TX1\\Parms");
    ASSERT_EQ(SetDwordValue(*reg_, key, u"DriverVersion", 0x01020304), ERROR_SUCCESS);
    // room is the byte count handed in, rc the expected result, and cbOut the count expected back.
    // withData false passes a null buffer to ask for the size only.
    struct Case {
        const char* what;
        std::u16string name;
        bool withData;
        DWORD room;
        LONG rc;
        DWORD cbOut;
    };
    const Case cases[] = {
        {"exact room", u"DriverVersion", true, 4, ERROR_SUCCESS, 4},
        {"more room", u"DriverVersion", true, 100, ERROR_SUCCESS, 4},
        {"other case", u"driverversion", true, 4, ERROR_SUCCESS, 4},
        {"too little room", u"DriverVersion", true, 3, ERROR_MORE_DATA, 4},
        {"no room", u"DriverVersion", true, 0, ERROR_MORE_DATA, 4},
        {"size only", u"DriverVersion", false, 0, ERROR_SUCCESS, 4},
        {"missing", u"Missing", true, 4, ERROR_FILE_NOT_FOUND, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[100] = {};
        DWORD type = 0xFFFF;
        // cb is both input and output: it goes in as the room and comes back as the value's size.
        DWORD cb = c.room;
        EXPECT_EQ(reg_->RegQueryValueExW(key, c.name, &type, c.withData ? buffer : nullptr, &cb),
                  c.rc);
        // A missing value leaves the caller's count as it was passed. Nothing more about it is
        // checked.
        if (c.rc == ERROR_FILE_NOT_FOUND) {
            EXPECT_EQ(cb, c.room);  // untouched
            continue;
        }
        // Even with ERROR_MORE_DATA, the count comes back as the 4 bytes needed and the type is
        // still reported. Only a successful call with a buffer fills the data.
        EXPECT_EQ(cb, c.cbOut);
        EXPECT_EQ(type, REG_DWORD);
        if (c.rc == ERROR_SUCCESS && c.withData) {
            // The four bytes read back must form the word that was set.
            EXPECT_EQ(LoadLe32(buffer), 0x01020304u);
        }
    }
    // Data without a byte count is a caller fault, not a crash.
    uint8_t buffer[4];
    // A null type pointer is allowed here. It is the missing count beside a real buffer that makes
    // the call fail.
    EXPECT_EQ(reg_->RegQueryValueExW(key, u"DriverVersion", nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    reg_->RegCloseKey(key);
}

TEST_F(RegistryCalls, ValuesKeepTheirTypeAndRawBytes) {
    const HKEY key = Create(u"Comm\\NRXQB7TX1\\Parms\\TcpIp");
    // Passing 22 bytes covers the ten characters and their terminator, which is what the read-back
    // compares against.
    const std::vector<uint8_t> text = WideBytes(u"10.0.0.255");
    const std::vector<uint8_t> binary = {0x01, 0x00};
    const std::vector<uint8_t> odd = {0x37, 0x00, 0x00};  // no whole code unit at the end
    ASSERT_EQ(reg_->RegSetValueExW(key, u"IPAddress", REG_SZ, text.data(), 22), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Blob", REG_BINARY, binary.data(), 2), ERROR_SUCCESS);
    // Three bytes stored as REG_SZ: nothing checks that the count is a whole number of UTF-16
    // units.
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Odd", REG_SZ, odd.data(), 3), ERROR_SUCCESS);
    // A null buffer with a zero count stores a value that has a type and no bytes.
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // The empty name addresses the key's default value.
    ASSERT_EQ(reg_->RegSetValueExW(key, u"", REG_SZ, text.data(), 22), ERROR_SUCCESS);

    // A lower-case name finds the value stored as "IPAddress", and the bytes come back exactly as
    // stored.
    const Read ip = Get(key, u"ipaddress");
    EXPECT_EQ(ip.rc, ERROR_SUCCESS);
    EXPECT_EQ(ip.type, REG_SZ);
    EXPECT_EQ(ip.data, text);
    EXPECT_EQ(Get(key, u"Blob").data, binary);
    EXPECT_EQ(Get(key, u"Odd").data, odd);
    const Read empty = Get(key, u"Empty");
    EXPECT_EQ(empty.rc, ERROR_SUCCESS);
    EXPECT_EQ(empty.type, REG_BINARY);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(Get(key, u"").data, text);  // the default value

    // A set replaces type and bytes, under the name's first spelling.
    ASSERT_EQ(SetDwordValue(*reg_, key, u"BLOB", 7), ERROR_SUCCESS);
    // A read under the first spelling finds the new DWORD. So the set through "BLOB" replaced the
    // old entry and did not add one.
    const Read replaced = Get(key, u"Blob");
    EXPECT_EQ(replaced.type, REG_DWORD);
    EXPECT_EQ(replaced.data, (std::vector<uint8_t>{7, 0, 0, 0}));
    reg_->RegCloseKey(key);
}

TEST_F(RegistryCalls, DeleteValueAndKeyWithItsSubtree) {
    const HKEY parms = Create(u"Comm\\NRXQB7TX1\\Parms");
    // This handle stays open across the delete below, to show how an open handle to a deleted key
    // answers.
    const HKEY global = Create(u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig");
    // Two more levels are made under GlobalConfig and closed at once. They give the delete a
    // subtree deeper than one level.
    reg_->RegCloseKey(Create(u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig\\Deep\\Deeper"));
    ASSERT_EQ(SetDwordValue(*reg_, parms, u"DriverVersion", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*reg_, global, u"FCCtest", 1), ERROR_SUCCESS);

    // The delete matches regardless of case. A second delete under the exact name then finds
    // nothing.
    EXPECT_EQ(reg_->RegDeleteValueW(parms, u"driverVERSION"), ERROR_SUCCESS);
    EXPECT_EQ(reg_->RegDeleteValueW(parms, u"DriverVersion"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(parms, u"DriverVersion").rc, ERROR_FILE_NOT_FOUND);

    // Deleting Configs through a lower-case path takes every key beneath it as well. Deleting a
    // key with sub-keys is not refused.
    EXPECT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"comm\\nrxqb7tx1\\parms\\configs"),
              ERROR_SUCCESS);
    HKEY key = 0;
    for (auto gone :
         {u"Configs", u"Configs\\GlobalConfig", u"Configs\\GlobalConfig\\Deep\\Deeper"}) {
        // Each level, down to the deepest, is checked one by one.
        EXPECT_EQ(reg_->RegOpenKeyExW(parms, gone, &key), ERROR_FILE_NOT_FOUND) << ToUtf8(gone);
    }
    // The still-open handle now reports ERROR_KEY_DELETED, not ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Get(global, u"FCCtest").rc, ERROR_KEY_DELETED);
    // The tree is already gone, so a second delete finds nothing.
    EXPECT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\NRXQB7TX1\\Parms\\Configs"),
              ERROR_FILE_NOT_FOUND);
    reg_->RegCloseKey(parms);
    reg_->RegCloseKey(global);
}

// Sub-key paths as the real calls take them: separators, lengths and the key itself.
TEST_F(RegistryCalls, PathFormsAnswerAsTheRealCalls) {
    // 255 code units: the longest key name used here, and it must be accepted.
    const std::u16string longest(255, u'k');
    struct Case {
        const char* what;
        std::u16string path;
        LONG createRc;
        // openAs is the spelling used to reopen a created key. It shows how separators and letter
        // case were resolved. It is unused when the create fails.
        std::u16string openAs;  // where a created key is found again
    };
    // A trailing separator is dropped. A leading one is refused with ERROR_BAD_PATHNAME. A doubled
    // one acts as a single one.
    const Case cases[] = {
        {"plain", u"Comm\\Plain", ERROR_SUCCESS, u"COMM\\PLAIN"},
        {"trailing separator", u"Comm\\Trail\\", ERROR_SUCCESS, u"Comm\\Trail"},
        {"leading separator", u"\\Comm\\Lead", ERROR_BAD_PATHNAME, u""},
        {"doubled separator", u"Comm\\\\Double", ERROR_SUCCESS, u"Comm\\Double"},
        {"letters beyond ASCII", u"Comm\\\\\u00c4\u00e9\\\U0001F4E1x\\\u00f1ame", ERROR_SUCCESS,
         u"COMM\\\u00e4\u00c9\\\U0001F4E1X\\\u00d1AME"},
        {"longest name", u"Comm\\" + longest, ERROR_SUCCESS, u"Comm\\" + longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = 0;
        DWORD disposition = 0;
        EXPECT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.path, &key, &disposition),
                  c.createRc);
        // A path that create refuses must fail the same way on open.
        if (c.createRc != ERROR_SUCCESS) {
            EXPECT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.path, &key), c.createRc);
            continue;
        }
        // Each case uses a different name under Comm, so every successful create must report a new
        // key.
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        reg_->RegCloseKey(key);
        EXPECT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.openAs, &key), ERROR_SUCCESS);
        reg_->RegCloseKey(key);
    }
    // An empty path is the key itself: opened again, never deleted.
    HKEY self = 0;
    // An empty path yields a handle to HKEY_LOCAL_MACHINE itself.
    ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"", &self), ERROR_SUCCESS);
    // Neither an empty path beneath that handle nor one beneath the root name itself can delete
    // the key.
    EXPECT_EQ(reg_->RegDeleteKeyW(self, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    std::u16string name;
    // The root lists only Comm, because every case above made its keys under it.
    EXPECT_EQ(reg_->RegEnumKeyExW(self, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"Comm");
    reg_->RegCloseKey(self);
}

// Value names and data at the edges the real calls draw.
TEST_F(RegistryCalls, ValueEdgesAnswerAsTheRealCalls) {
    const HKEY key = Create(u"Comm\\Edges");
    const uint8_t word[4] = {1, 2, 3, 4};
    // 16383 code units is the longest value name accepted. One more must fail with
    // ERROR_INVALID_PARAMETER.
    const std::u16string longest(16383, u'v');
    struct Case {
        const char* what;
        std::u16string name;
        const uint8_t* data;
        DWORD count;
        LONG rc;
    };
    const Case cases[] = {
        {"longest name", longest, word, 4, ERROR_SUCCESS},
        {"name too long", longest + u"v", word, 4, ERROR_INVALID_PARAMETER},
        {"no data, no count", u"Empty", nullptr, 0, ERROR_SUCCESS},
        {"no data but a count", u"Null", nullptr, 4, ERROR_NOACCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reg_->RegSetValueExW(key, c.name, REG_BINARY, c.data, c.count), c.rc);
        DWORD cb = 0;
        // A failed set must leave nothing behind, so the size-only query must then find no value.
        EXPECT_EQ(reg_->RegQueryValueExW(key, c.name, nullptr, nullptr, &cb),
                  c.rc == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        if (c.rc == ERROR_SUCCESS) {
            // The stored size equals the count given, which is 0 for the "Empty" case.
            EXPECT_EQ(cb, c.count);
        }
    }
    reg_->RegCloseKey(key);
}

// Text stored without its terminator is read back as stored; a reader with room for one more
// character finds a terminator written after it, outside the byte count.
TEST_F(RegistryCalls, UnterminatedTextGetsATerminatorWhereThereIsRoom) {
    const HKEY key = Create(u"Comm\\Text");
    // "ABC" with a count that leaves out the "C": the bytes after the count are not stored.
    const std::vector<uint8_t> abc = WideBytes(u"ABC");
    // A count of 4 keeps only "AB", with no terminator. A count of 8 at the next line keeps "ABC"
    // and its terminator.
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Bare", REG_SZ, abc.data(), 4), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Ended", REG_SZ, abc.data(), 8), ERROR_SUCCESS);
    // The same four bytes stored as binary, to show that terminators are added only to text.
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Blob", REG_BINARY, abc.data(), 4), ERROR_SUCCESS);
    struct Case {
        const char* what;
        std::u16string name;
        DWORD room;
        DWORD cbOut;
        // buffer lists every byte of the reader's buffer after the call, from offset 0.
        std::vector<uint8_t> buffer;  // what the reader's buffer holds afterwards, from 0
    };
    constexpr uint8_t x = 0xEE;  // the reader's own bytes
    const Case cases[] = {
        {"room for a terminator", u"Bare", 6, 4, {'A', 0, 'B', 0, 0, 0, x}},
        {"no room for one", u"Bare", 5, 4, {'A', 0, 'B', 0, x, x, x}},
        {"exact room", u"Bare", 4, 4, {'A', 0, 'B', 0, x, x, x}},
        {"terminated already", u"Ended", 8, 8, {'A', 0, 'B', 0, 'C', 0, 0, 0, x}},
        {"not text", u"Blob", 6, 4, {'A', 0, 'B', 0, x, x, x}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each buffer is one byte longer than its room, so a trailing 0xEE proves nothing was
        // written past the room.
        std::vector<uint8_t> buffer(c.buffer.size(), x);  // always more than the room
        DWORD cb = c.room;
        ASSERT_EQ(reg_->RegQueryValueExW(key, c.name, nullptr, buffer.data(), &cb), ERROR_SUCCESS);
        EXPECT_EQ(cb, c.cbOut);
        EXPECT_EQ(buffer, c.buffer);
    }
    reg_->RegCloseKey(key);
}

TEST_F(RegistryCalls, StaleHandlesGiveErrorCodes) {
    const HKEY key = Create(u"Comm\\NetworkPolicy\\Wi-Fi");
    ASSERT_EQ(SetDwordValue(*reg_, key, u"Disabled", 1), ERROR_SUCCESS);
    HKEY second = 0;
    // A second handle to the parent, so that both a deleted key and its deleted parent are tried.
    ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\NetworkPolicy", &second),
              ERROR_SUCCESS);
    // Deleting NetworkPolicy takes Wi-Fi with it, and both handles go stale.
    ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\NetworkPolicy"), ERROR_SUCCESS);
    // The same names again: the old handles still refer to the deleted keys.
    const HKEY fresh = Create(u"Comm\\NetworkPolicy\\Wi-Fi");
    ASSERT_EQ(SetDwordValue(*reg_, fresh, u"Disabled", 0), ERROR_SUCCESS);

    HKEY sub = 0;
    std::u16string name;
    std::vector<uint8_t> data;
    // Every call through a stale handle answers ERROR_KEY_DELETED, including opens, creates and
    // deletes of sub-keys beneath it. Only closing the handle still succeeds.
    for (HKEY stale : {key, second}) {
        EXPECT_EQ(Get(stale, u"Disabled").rc, ERROR_KEY_DELETED);
        EXPECT_EQ(SetDwordValue(*reg_, stale, u"Disabled", 2), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegDeleteValueW(stale, u"Disabled"), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegEnumKeyExW(stale, 0, &name), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegEnumValueW(stale, 0, &name, nullptr, &data), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegOpenKeyExW(stale, u"Wi-Fi", &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegCreateKeyExW(stale, u"Wi-Fi", &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegDeleteKeyW(stale, u"Wi-Fi"), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegCloseKey(stale), ERROR_SUCCESS);
    }
    // The fresh key still holds 0, so the set of 2 through a stale handle did not reach the new
    // key under the same path.
    EXPECT_EQ(Get(fresh, u"Disabled").data, (std::vector<uint8_t>{0, 0, 0, 0}));

    // Closed twice, or never opened: an error, never a crash.
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Get(key, u"Disabled").rc, ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDwordValue(*reg_, 0, u"Disabled", 1), ERROR_INVALID_HANDLE);
    // A number that was never handed out is also refused as a handle.
    EXPECT_EQ(reg_->RegOpenKeyExW(0x12345678u, u"Comm", &sub), ERROR_INVALID_HANDLE);
    reg_->RegCloseKey(fresh);
}

TEST_F(RegistryCalls, KeyGuardClosesWhatItOpenedOnly) {
    HKEY first = 0;
    HKEY second = 0;
    {
        // Registry::Key owns one handle at a time and closes it when it is replaced or destroyed.
        Registry::Key guard(*reg_);
        ASSERT_EQ(guard.Create(HKEY_LOCAL_MACHINE, u"Comm\\Tcpip"), ERROR_SUCCESS);
        first = guard.get();
        // Opening again closes the key held first.
        ASSERT_EQ(guard.Open(HKEY_LOCAL_MACHINE, u"Comm"), ERROR_SUCCESS);
        second = guard.get();
        // The guard already closed first when it opened Comm, so this close finds no such handle.
        EXPECT_EQ(reg_->RegCloseKey(first), ERROR_INVALID_HANDLE);
        // The handle the guard holds now stays usable through the plain calls.
        EXPECT_EQ(SetDwordValue(*reg_, second, u"Held", 1), ERROR_SUCCESS);
    }
    // Leaving the scope ran the guard's destructor, which closed second.
    EXPECT_EQ(reg_->RegCloseKey(second), ERROR_INVALID_HANDLE);

    // An open that fails still lets go of the key held before.
    Registry::Key guard(*reg_);
    ASSERT_EQ(guard.Open(HKEY_LOCAL_MACHINE, u"Comm"), ERROR_SUCCESS);
    const HKEY held = guard.get();
    // A failed open still releases the key held before it. This guard's end of life then closes
    // nothing.
    EXPECT_EQ(guard.Open(HKEY_LOCAL_MACHINE, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->RegCloseKey(held), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryCalls, EnumeratesKeysByNameAndValuesInSetOrder) {
    const HKEY configs = Create(u"Comm\\NRXQB7TX1\\Parms\\Configs");
    // Created out of sorted order, with one name in lower case, so the listing below must do the
    // sorting.
    for (auto sub : {u"ThirdPartyConfig", u"Config01", u"globalConfig"}) {
        HKEY k = 0;
        ASSERT_EQ(reg_->RegCreateKeyExW(configs, sub, &k), ERROR_SUCCESS);
        reg_->RegCloseKey(k);
    }
    ASSERT_EQ(SetDwordValue(*reg_, configs, u"Zeta", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*reg_, configs, u"ActiveConfig", 2), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*reg_, configs, u"zeta", 3),
              ERROR_SUCCESS);  // replaced, keeps its place

    std::vector<std::u16string> keys;
    std::u16string name;
    // Enumeration runs until the first call that does not succeed.
    for (DWORD i = 0; reg_->RegEnumKeyExW(configs, i, &name) == ERROR_SUCCESS; ++i) {
        keys.push_back(name);
    }
    // Sub-keys are listed by name without regard to case. In code-unit order "ThirdPartyConfig"
    // would come before "globalConfig", because 'T' is below 'g'.
    EXPECT_EQ(keys,
              (std::vector<std::u16string>{u"Config01", u"globalConfig", u"ThirdPartyConfig"}));

    using Listed = std::pair<std::u16string, uint32_t>;
    std::vector<Listed> values;
    DWORD type = 0;
    std::vector<uint8_t> data;
    DWORD i = 0;
    for (; reg_->RegEnumValueW(configs, i, &name, &type, &data) == ERROR_SUCCESS; ++i) {
        ASSERT_EQ(type, REG_DWORD);
        ASSERT_EQ(data.size(), 4u);
        values.emplace_back(name, LoadLe32(data.data()));
    }
    // The index just past the last value answers ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(reg_->RegEnumValueW(configs, i, &name, &type, &data), ERROR_NO_MORE_ITEMS);
    std::vector<Listed> expected = {{u"Zeta", 3}, {u"ActiveConfig", 2}};
    // Where the backend does not keep values in set order, both lists are sorted, so only names
    // and words are compared. "Zeta" keeps its first spelling and holds 3.
    if (!test::ValuesEnumerateInSetOrder()) {
        std::sort(values.begin(), values.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(values, expected);
    reg_->RegCloseKey(configs);
}

TEST_F(RegistryCalls, QueryInfoCountsSubKeysAndValues) {
    const HKEY key = Create(u"Comm\\Info");
    // The counts start at 99, so the zeros below must have been written by the call.
    DWORD subKeys = 99, values = 99;
    ASSERT_EQ(reg_->RegQueryInfoKeyW(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    for (auto name : {u"A", u"b", u"C"}) {
        HKEY sub = 0;
        ASSERT_EQ(reg_->RegCreateKeyExW(key, name, &sub), ERROR_SUCCESS);
        reg_->RegCloseKey(sub);
    }
    ASSERT_EQ(SetDwordValue(*reg_, key, u"One", 1), ERROR_SUCCESS);
    // "ONE" replaces "One" and adds no value, so the count is 2, not 3.
    ASSERT_EQ(SetDwordValue(*reg_, key, u"ONE", 2), ERROR_SUCCESS);  // the same value
    ASSERT_EQ(SetDwordValue(*reg_, key, u"Two", 2), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegQueryInfoKeyW(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(values, 2u);
    ASSERT_EQ(reg_->RegDeleteKeyW(key, u"b"), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegQueryInfoKeyW(key, &subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // HKEY_LOCAL_MACHINE holds the one key made here.
    ASSERT_EQ(reg_->RegQueryInfoKeyW(HKEY_LOCAL_MACHINE, &subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);

    ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\Info"), ERROR_SUCCESS);
    // After the delete, the open handle reports ERROR_KEY_DELETED. Once closed, it reports
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(reg_->RegQueryInfoKeyW(key, &subKeys, &values), ERROR_KEY_DELETED);
    reg_->RegCloseKey(key);
    EXPECT_EQ(reg_->RegQueryInfoKeyW(key, &subKeys, &values), ERROR_INVALID_HANDLE);
}

// A walk of a tree: each sub-key opened right after its parent lists it answers with exactly
// what it holds, whether or not the keys made between the sub-keys (older and newer ones,
// elsewhere in the tree) hold values or sub-keys of their own.
TEST_F(RegistryCalls, WalkFindsWhatEachSubKeyHolds) {
    const HKEY walked = Create(u"Walk\\Here");
    const HKEY elsewhere = Create(u"Walk\\Elsewhere");
    // Sub-key i holds a value when i % 4 is 0 or 2 and a sub-key when it is 1 or 2. Their
    // names sort in another order than they were made in.
    constexpr int kSubKeys = 24;
    // 7 and 24 share no factor, so i*7 mod 24 hits every number from 0 to 23 once. Index 1 gives
    // K7, index 2 gives K14 and index 3 gives K21, while the names sort as K0, K1, K10 and so on.
    auto nameOf = [](int i) { return FromUtf8("K" + std::to_string((i * 7) % kSubKeys)); };
    // For i % 4: 0 holds only a value, 1 only a sub-key, 2 both, and 3 neither.
    auto HoldsValue = [](int i) { return i % 4 == 0 || i % 4 == 2; };
    auto HoldsSubKey = [](int i) { return i % 4 == 1 || i % 4 == 2; };
    for (int i = 0; i < kSubKeys; ++i) {
        HKEY other = 0, sub = 0, inner = 0;
        // A key under Elsewhere is made before each walked sub-key, so the walked keys are
        // interleaved with unrelated ones.
        ASSERT_EQ(reg_->RegCreateKeyExW(elsewhere, FromUtf8("E" + std::to_string(i)), &other), 0);
        // The || short-circuits, so the value is set only when i % 3 is not 0. A nested key is
        // added only when i % 5 is 0.
        EXPECT_TRUE(i % 3 == 0 || SetDwordValue(*reg_, other, u"Unrelated", 1) == 0);
        EXPECT_TRUE(i % 5 != 0 || reg_->RegCreateKeyExW(other, u"Unrelated", &inner) == 0);
        reg_->RegCloseKey(inner);
        reg_->RegCloseKey(other);
        ASSERT_EQ(reg_->RegCreateKeyExW(walked, nameOf(i), &sub), ERROR_SUCCESS);
        EXPECT_TRUE(!HoldsValue(i) || SetDwordValue(*reg_, sub, u"V", 1) == 0);
        EXPECT_TRUE(!HoldsSubKey(i) || reg_->RegCreateKeyExW(sub, u"S", &inner) == 0);
        reg_->RegCloseKey(inner);
        reg_->RegCloseKey(sub);
    }
    std::vector<std::u16string> expected, found;
    for (int i = 0; i < kSubKeys; ++i) {
        // Each expected entry is the name, then " V", then " S". The walk below appends value
        // names before sub-key names, so the entries line up.
        expected.push_back(nameOf(i) + (HoldsValue(i) ? u" V" : u"") +
                           (HoldsSubKey(i) ? u" S" : u""));
    }
    // Both lists are sorted before comparing, so the check is on what each sub-key holds, not on
    // listing order.
    std::sort(expected.begin(), expected.end());
    // The first pass calls one by one. The second pass holds a ReadScope for its whole body, which
    // is destroyed when the optional goes out of scope at the end of the pass.
    for (const bool inSnapshot : {false, true}) {
        SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "call by call");
        std::optional<Registry::ReadScope> scope;
        if (inSnapshot) scope.emplace(*reg_);
        found.clear();
        std::u16string name, inner;
        for (DWORD i = 0; reg_->RegEnumKeyExW(walked, i, &name) == ERROR_SUCCESS; ++i) {
            HKEY sub = 0;
            ASSERT_EQ(reg_->RegOpenKeyExW(walked, name, &sub), ERROR_SUCCESS);
            // The 99 presets make the counts prove they were written. Each must equal what the
            // enumerations found.
            DWORD subKeyCount = 99, valueCount = 99;
            ASSERT_EQ(reg_->RegQueryInfoKeyW(sub, &subKeyCount, &valueCount), ERROR_SUCCESS);
            std::u16string entry = name;
            DWORD j = 0;
            // Type and data are passed as nullptr, so only the names are read.
            for (; reg_->RegEnumValueW(sub, j, &inner, nullptr, nullptr) == 0; ++j) {
                entry += u" " + inner;
            }
            EXPECT_EQ(valueCount, j) << ToUtf8(name);
            for (j = 0; reg_->RegEnumKeyExW(sub, j, &inner) == ERROR_SUCCESS; ++j) {
                entry += u" " + inner;
            }
            EXPECT_EQ(subKeyCount, j) << ToUtf8(name);
            reg_->RegCloseKey(sub);
            found.push_back(entry);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
    reg_->RegCloseKey(walked);
    reg_->RegCloseKey(elsewhere);
}

// A change between two enumeration calls, through this object, another connection or a
// rolled-back transaction: the next call answers from the key as it now stands (indexes
// count what the key holds then), as the handheld's calls do.
TEST_F(RegistryCalls, EnumerationAfterAChangeSeesTheKeyAsItStands) {
    std::string error;
    // A second connection to the same hive. Its changes must show through reg_ on the very next
    // call.
    auto other = registry_.Open(&error);
    ASSERT_NE(other, nullptr) << error;
    const HKEY key = Create(u"Comm\\Enum");
    HKEY otherKey = 0;
    ASSERT_EQ(other->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\Enum", &otherKey), ERROR_SUCCESS);
    for (auto name : {u"A", u"B", u"C"}) ASSERT_EQ(SetDwordValue(*reg_, key, name, 1), 0);
    // Turns an error into "rc N", so that a failure shows in the comparison instead of an empty
    // name.
    auto valueAt = [&](DWORD index) {
        std::u16string name;
        const LONG rc = reg_->RegEnumValueW(key, index, &name, nullptr, nullptr);
        return rc == ERROR_SUCCESS ? name : u"rc " + FromUtf8(std::to_string(rc));
    };
    auto subKeyAt = [&](DWORD index) {
        std::u16string name;
        const LONG rc = reg_->RegEnumKeyExW(key, index, &name);
        return rc == ERROR_SUCCESS ? name : u"rc " + FromUtf8(std::to_string(rc));
    };
    const std::u16string noMore = u"rc " + FromUtf8(std::to_string(ERROR_NO_MORE_ITEMS));

    EXPECT_EQ(valueAt(0), u"A");
    ASSERT_EQ(reg_->RegDeleteValueW(key, u"A"), ERROR_SUCCESS);
    // After A is deleted, index 0 is B, so indexes count what the key holds at each call.
    EXPECT_EQ(valueAt(0), u"B");  // the next value moved up
    EXPECT_EQ(valueAt(1), u"C");

    ASSERT_EQ(SetDwordValue(*other, otherKey, u"D", 1), ERROR_SUCCESS);
    // The values are now C and D, so index 1 is D and index 2 is past the end.
    ASSERT_EQ(other->RegDeleteValueW(otherKey, u"B"), ERROR_SUCCESS);
    EXPECT_EQ(valueAt(1), u"D");
    EXPECT_EQ(valueAt(2), noMore);

    HKEY sub = 0;
    ASSERT_EQ(reg_->RegCreateKeyExW(key, u"M", &sub), ERROR_SUCCESS);
    reg_->RegCloseKey(sub);
    EXPECT_EQ(subKeyAt(0), u"M");
    ASSERT_EQ(other->RegCreateKeyExW(otherKey, u"a", &sub), ERROR_SUCCESS);
    other->RegCloseKey(sub);
    // "a" comes before "M" when case is ignored, although 'M' is below 'a' in code units. So the
    // key made by the other connection takes index 0.
    EXPECT_EQ(subKeyAt(1), u"M");  // "a" sorts first now
    EXPECT_EQ(subKeyAt(0), u"a");
    // Opens by name right after an enumeration: found in any case, missing until created.
    HKEY opened = 0;
    // Opening "m" finds "M", and the value set through it is read back through "M" further on.
    ASSERT_EQ(reg_->RegOpenKeyExW(key, u"m", &opened), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*reg_, opened, u"InM", 1), ERROR_SUCCESS);
    reg_->RegCloseKey(opened);
    EXPECT_EQ(subKeyAt(0), u"a");
    // "Z" is missing until the other connection creates "z". The same open then succeeds.
    EXPECT_EQ(reg_->RegOpenKeyExW(key, u"Z", &opened), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(other->RegCreateKeyExW(otherKey, u"z", &sub), ERROR_SUCCESS);
    other->RegCloseKey(sub);
    ASSERT_EQ(reg_->RegOpenKeyExW(key, u"Z", &opened), ERROR_SUCCESS);
    reg_->RegCloseKey(opened);
    ASSERT_EQ(reg_->RegOpenKeyExW(key, u"M", &opened), ERROR_SUCCESS);
    EXPECT_EQ(Get(opened, u"InM").rc, ERROR_SUCCESS);
    reg_->RegCloseKey(opened);
    // A sub-key that was empty when listed, filled from elsewhere after it was opened.
    EXPECT_EQ(subKeyAt(0), u"a");
    // "a" was empty when opened. A value the other connection writes afterwards is seen through
    // this open handle.
    ASSERT_EQ(reg_->RegOpenKeyExW(key, u"a", &opened), ERROR_SUCCESS);
    HKEY otherA = 0;
    ASSERT_EQ(other->RegOpenKeyExW(otherKey, u"a", &otherA), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*other, otherA, u"InA", 1), ERROR_SUCCESS);
    other->RegCloseKey(otherA);
    std::u16string inA;
    EXPECT_EQ(reg_->RegEnumValueW(opened, 0, &inA, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(inA, u"InA");
    reg_->RegCloseKey(opened);

    // What a rolled-back transaction showed is gone with it.
    ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*reg_, key, u"E", 1), ERROR_SUCCESS);
    // Inside the transaction, the new value appears at index 2, after C and D.
    EXPECT_EQ(valueAt(2), u"E");
    reg_->RollbackTransaction();
    EXPECT_EQ(valueAt(2), noMore);

    // A key deleted from elsewhere mid-run.
    EXPECT_EQ(valueAt(0), u"C");
    ASSERT_EQ(other->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\Enum"), ERROR_SUCCESS);
    // Once the other connection deletes the key, the next enumeration reports ERROR_KEY_DELETED.
    EXPECT_EQ(valueAt(1), u"rc " + FromUtf8(std::to_string(ERROR_KEY_DELETED)));
    reg_->RegCloseKey(key);
    other->RegCloseKey(otherKey);
}

TEST_F(RegistryCalls, TransactionsApplyAllOrNothing) {
    const HKEY key = Create(u"Comm\\NRXQB7TX1\\Parms");
    ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
    // A second begin while one is open is refused with ERROR_BUSY.
    EXPECT_EQ(reg_->BeginTransaction(), ERROR_BUSY);  // no nesting
    ASSERT_EQ(SetDwordValue(*reg_, key, u"DriverVersion", 5), ERROR_SUCCESS);
    HKEY sub = 0;
    ASSERT_EQ(reg_->RegCreateKeyExW(key, u"Configs", &sub), ERROR_SUCCESS);
    reg_->RegCloseKey(sub);
    reg_->RollbackTransaction();
    // Rollback removes the value and the sub-key. The handle made before the transaction still
    // works.
    EXPECT_EQ(Get(key, u"DriverVersion").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->RegOpenKeyExW(key, u"Configs", &sub), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(SetDwordValue(*reg_, key, u"DriverVersion", 6), ERROR_SUCCESS);
    ASSERT_EQ(reg_->CommitTransaction(), ERROR_SUCCESS);
    // A commit with no transaction open fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(reg_->CommitTransaction(), ERROR_INVALID_PARAMETER);
    reg_->RegCloseKey(key);

    // Committed means on disk: another connection to the hive sees it.
    std::string error;
    // A new connection opened after the commit reads 6 from the hive.
    auto other = registry_.Open(&error);
    ASSERT_NE(other, nullptr) << error;
    HKEY otherKey = 0;
    ASSERT_EQ(other->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\NRXQB7TX1\\Parms", &otherKey),
              ERROR_SUCCESS);
    uint8_t word[4];
    DWORD cb = 4;
    ASSERT_EQ(other->RegQueryValueExW(otherKey, u"DriverVersion", nullptr, word, &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(LoadLe32(word), 6u);
    other->RegCloseKey(otherKey);
}

// A rollback puts back what the transaction replaced or deleted, values and whole trees.
TEST_F(RegistryCalls, RollbackRestoresWhatWasReplacedOrDeleted) {
    // These helpers take paths below HKEY_LOCAL_MACHINE. They run before any transaction, so this
    // is the state the rollback must bring back.
    test::SetDword(*reg_, u"Comm\\Kept", u"Word", 1);
    test::SetString(*reg_, u"Comm\\Kept", u"Text", u"before");
    test::SetDword(*reg_, u"Comm\\Tree\\Inner\\Deep", u"Leaf", 7);
    test::SetDword(*reg_, u"Comm\\Tree", u"Top", 8);

    ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
    const HKEY kept = Create(u"Comm\\Kept");
    ASSERT_EQ(SetDwordValue(*reg_, kept, u"Word", 2), ERROR_SUCCESS);
    // Text changes from a string to a DWORD, so the rollback must restore the type as well as the
    // bytes.
    ASSERT_EQ(SetDwordValue(*reg_, kept, u"Text", 3), ERROR_SUCCESS);  // type changes too
    // Word is first replaced and then deleted, so the rollback must bring back 1, not 2.
    ASSERT_EQ(reg_->RegDeleteValueW(kept, u"Word"), ERROR_SUCCESS);
    reg_->RegCloseKey(kept);
    ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\Tree"), ERROR_SUCCESS);
    // A new Inner takes the place of the deleted tree. After rollback it must not hold New, while
    // the old Inner\Deep returns.
    test::SetDword(*reg_, u"Comm\\Tree\\Inner", u"New", 9);  // a new tree in its place
    test::SetDword(*reg_, u"Comm\\Fresh\\A\\B", u"X", 1);
    reg_->RollbackTransaction();

    EXPECT_EQ(test::Dword(*reg_, u"Comm\\Kept", u"Word"), 1u);
    EXPECT_EQ(test::Text(*reg_, u"Comm\\Kept", u"Text"), u"before");
    EXPECT_EQ(test::Dword(*reg_, u"Comm\\Tree\\Inner\\Deep", u"Leaf"), 7u);
    EXPECT_EQ(test::Dword(*reg_, u"Comm\\Tree", u"Top"), 8u);
    EXPECT_FALSE(test::GetValue(*reg_, u"Comm\\Tree\\Inner", u"New").has_value());
    EXPECT_FALSE(test::KeyExists(*reg_, u"Comm\\Fresh"));
    // Keys as they were, and nothing more.
    std::vector<std::u16string> subKeys;
    HKEY comm = 0;
    ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm", &comm), ERROR_SUCCESS);
    std::u16string name;
    for (DWORD i = 0; reg_->RegEnumKeyExW(comm, i, &name) == ERROR_SUCCESS; ++i) {
        subKeys.push_back(name);
    }
    reg_->RegCloseKey(comm);
    // Comm lists Kept and Tree only: Fresh and everything under it are gone.
    EXPECT_EQ(subKeys, (std::vector<std::u16string>{u"Kept", u"Tree"}));
}

TEST(SplitLocalMachinePath, AcceptsBothRootSpellingsOnly) {
    struct Case {
        std::u16string in;
        bool ok;
        std::u16string sub;
    };
    // The root is matched without regard to case, and a bare root gives an empty sub-path. Other
    // roots, a root with extra letters, and an empty string are all refused.
    const Case cases[] = {
        {u"HKLM\\Comm\\NRXQB7TX1", true, u"Comm\\NRXQB7TX1"},
        {u"hkey_local_machine\\SOFTWARE", true, u"SOFTWARE"},
        {u"HKLM", true, u""},
        {u"HKCU\\Software", false, u""},
        {u"HKLMX\\Comm", false, u""},
        {u"", false, u""},
    };
    for (const Case& c : cases) {
        std::u16string sub;
        EXPECT_EQ(SplitLocalMachinePath(c.in, &sub), c.ok) << ToUtf8(c.in);
        // The sub-path is checked only when the split succeeds.
        if (c.ok) {
            EXPECT_EQ(sub, c.sub);
        }
    }
}

}  // namespace
}  // namespace ktp
