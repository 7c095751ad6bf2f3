// The device pipes on Windows against another program: the pipe is the user's alone, a name
// already held is refused with its holder named, a client trusts only a server of its own
// user and lets no server act as it. Wine runs every process as one user, so the other user
// is stood for by the SID a client compares with.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "platform/device/device_server.h"
#include "platform/device/message_channel.h"
#include "platform/device/windows/pipe_name.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"
#include "support/user_only_acl.h"
// <windows.h> after every header of ours.
#include "platform/device/windows/pipe_server_check.h"

// After <windows.h>.
#include <sddl.h>

namespace ktp {
namespace {

DeviceResponse Echo(const DeviceRequest& request) {
    return DeviceResponse::Reply(1, request.buffer);
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// A device root whose "SSI1:" pipe a squatter may create before the device's server.
class PipeSecurityTest : public ::testing::Test {
  protected:
    PipeSecurityTest() { std::filesystem::create_directories(ssi1().parent_path()); }
    ~PipeSecurityTest() override {
        if (squatter_ != INVALID_HANDLE_VALUE) ::CloseHandle(squatter_);
    }
    std::filesystem::path ssi1() const { return root_.path() / "dev" / "SSI1"; }
    std::wstring pipe() const { return DevicePipePath(ssi1()); }

    // What another program would do: create the device's pipe first, with the default
    // security or the one an SDDL string gives, and wait for clients.
    void Squat(const wchar_t* sddl = nullptr) {
        ::SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
        if (sddl != nullptr) {
            ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr));
        }
        squatter_ = ::CreateNamedPipeW(pipe().c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                       PIPE_UNLIMITED_INSTANCES, 512, 512, 0,
                                       sddl != nullptr ? &attributes : nullptr);
        ::LocalFree(attributes.lpSecurityDescriptor);
        ASSERT_NE(squatter_, INVALID_HANDLE_VALUE) << ::GetLastError();
    }

    test::TempDir root_;
    ::HANDLE squatter_ = INVALID_HANDLE_VALUE;
};

TEST_F(PipeSecurityTest, TheServiceRefusesANameAlreadyTakenAndNamesItsHolder) {
    Squat();
    DeviceServer server(ssi1(), Echo);
    std::string error;
    EXPECT_FALSE(server.Start(&error));
    EXPECT_NE(error.find(Narrow(pipe())), std::string::npos) << error;
    EXPECT_NE(error.find("process " + std::to_string(::GetCurrentProcessId()) + " ("),
              std::string::npos)
        << error;
}

// A squatter that lets nobody but the guests in cannot be asked who it is: the refusal says
// the name is held by a program that keeps the user out.
TEST_F(PipeSecurityTest, TheServiceRefusesANameHeldByAProgramThatKeepsItOut) {
    if (test::UnderWine()) {
        // Wine 8 opens a pipe whatever its DACL says.
        GTEST_SKIP() << "Wine does not check a pipe's DACL when a client opens it";
    }
    Squat(L"D:P(A;;GA;;;BG)");
    DeviceServer server(ssi1(), Echo);
    std::string error;
    EXPECT_FALSE(server.Start(&error));
    EXPECT_NE(error.find(Narrow(pipe()) + " is already taken by a program that does not let you "
                                          "open it"),
              std::string::npos)
        << error;
}

TEST_F(PipeSecurityTest, ThePipeIsTheUsersAlone) {
    DeviceServer server(ssi1(), Echo);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const ::HANDLE client = OpenPipeAsClient(pipe());
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << ::GetLastError();
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client, SE_KERNEL_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor),
              static_cast<::DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(test::NotUserOnly(descriptor, FILE_ALL_ACCESS), "");
    ::LocalFree(descriptor);
    ::CloseHandle(client);
}

// The refusal a client makes, with another user standing for the one it runs as.
TEST_F(PipeSecurityTest, AClientTrustsOnlyAServerOfItsOwnUser) {
    Squat();
    const ::HANDLE client = OpenPipeAsClient(pipe());
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << ::GetLastError();
    UserSid me;
    std::string error;
    ASSERT_TRUE(CurrentUser(&me, &error)) << error;
    EXPECT_TRUE(IdentifyPipeServer(client, me).trusted);

    const UserSid guests = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x22, 2, 0, 0};  // S-1-5-32-546
    const PipeServer other = IdentifyPipeServer(client, guests);
    EXPECT_FALSE(other.trusted);
    EXPECT_EQ(other.who.find("process " + std::to_string(::GetCurrentProcessId()) + " ("), 0u)
        << other.who;
    EXPECT_NE(other.who.find(", which runs as " + SidText(me) + ", not as you (S-1-5-32-546)"),
              std::string::npos)
        << other.who;
    ::CloseHandle(client);
}

// A server that impersonates its client gets an identification token at most: it may ask
// who the client is, never act as it.
TEST_F(PipeSecurityTest, AServerCannotActAsItsClient) {
    if (test::UnderWine()) {
        // Wine 8 hands the server an impersonation token whatever the client asked for.
        GTEST_SKIP() << "Wine does not honour a pipe client's impersonation level";
    }
    Squat();
    std::string error;
    std::promise<void> done;
    std::jthread client([&, asked = done.get_future()] {
        const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto channel = ConnectMessageChannel(ssi1(), deadline, &error);
        const uint8_t hello[] = {1};
        if (channel) channel->Send(hello, deadline);
        asked.wait_until(deadline);  // the pipe stays open while the server asks
    });
    ASSERT_TRUE(::ConnectNamedPipe(squatter_, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED)
        << ::GetLastError();
    uint8_t buffer[8];
    ::DWORD n = 0;
    ASSERT_TRUE(::ReadFile(squatter_, buffer, sizeof buffer, &n, nullptr)) << error;
    ASSERT_TRUE(::ImpersonateNamedPipeClient(squatter_));
    ::HANDLE token = nullptr;
    const bool opened = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    ::SECURITY_IMPERSONATION_LEVEL level = ::SecurityAnonymous;
    ::DWORD size = 0;
    const bool read = opened && ::GetTokenInformation(token, ::TokenImpersonationLevel, &level,
                                                      sizeof level, &size);
    ::RevertToSelf();
    done.set_value();
    if (token != nullptr) ::CloseHandle(token);
    ASSERT_TRUE(read) << ::GetLastError();
    EXPECT_LE(level, ::SecurityIdentification);
}

}  // namespace
}  // namespace ktp
