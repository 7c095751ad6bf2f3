// The serving loop's first word to an open it lets in, over a scripted transport: the
// greeting, or the reply to a request that came with the open.
#include "platform/device/device_serve_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/device/device_frame.h"

namespace ktp {
namespace {

using Bytes = std::vector<uint8_t>;

// One connection comes in, then the loop is stopped. Whatever the device sends and whether
// it hangs up is written down.
class ScriptedTransport final : public DeviceTransport {
  public:
    // waitingRequest holds the bytes a client sent together with its open; nullopt means it sent
    // nothing.
    explicit ScriptedTransport(std::optional<Bytes> waitingRequest)
        : waiting_(std::move(waitingRequest)) {}

    void PrepareServingThread() override {}
    // Reports one incoming connection on the first call and a stop on every later call, so Run
    // serves exactly one open and then returns.
    Ready Wait(int) override {
        Ready ready;
        if (!connected_) {
            connected_ = true;
            ready.incoming = true;
        } else {
            ready.stop = true;
        }
        return ready;
    }
    void RequestStop() override {}
    bool HasClient() const override { return client_; }
    bool Accept() override { return true; }
    void TurnAway() override { log_.push_back("turned away"); }
    void Admit() override { client_ = true; }
    // Hands over the waiting bytes once and reports nothing after that. The bytes move into inbox_
    // so the returned span stays valid after waiting_ is reset.
    Read ReadRequest(std::span<const uint8_t>* message) override {
        if (!waiting_) return Read::kNothing;
        inbox_ = std::move(*waiting_);
        waiting_.reset();
        *message = inbox_;
        return Read::kMessage;
    }
    bool Send(std::span<const uint8_t> message) override {
        // A lone kDeviceGreeting byte is logged as the greeting and anything else by its size. A
        // reply with a 4-byte body shows as message of 12: the 8-byte header plus the body.
        log_.push_back(message.size() == 1 && message[0] == kDeviceGreeting
                           ? "greeting"
                           : "message of " + std::to_string(message.size()));
        return true;
    }
    void AwaitNextRequest() override {}
    void DropClient() override {
        // Logs only when a client was admitted, so dropping with no client leaves no entry.
        if (client_) log_.push_back("hung up");
        client_ = false;
    }

    const std::vector<std::string>& log() const { return log_; }

  private:
    std::optional<Bytes> waiting_;
    Bytes inbox_;
    bool connected_ = false;
    bool client_ = false;
    std::vector<std::string> log_;
};

TEST(DeviceServeLoop, TheFirstWordIsTheGreetingUnlessAReplyCanStandForIt) {
    const Bytes request = EncodeDeviceRequest(7, Bytes{1, 2, 3, 4});
    struct Case {
        const char* what;
        std::optional<Bytes> waiting;  // a request that came with the open
        DeviceResponse response;
        std::vector<std::string> log;
    };
    // A refusal is a bare 8-byte header. A request shorter than the header is refused without
    // asking the handler. Silence or a hang-up still gives the open its greeting. A one-byte reply
    // that looks like the greeting comes after a real greeting, so it cannot be taken for one.
    const Case cases[] = {
        {"nothing came with the open", std::nullopt, DeviceResponse::Reply(1), {"greeting"}},
        {"a reply", request, DeviceResponse::Reply(1, Bytes{1, 2, 3, 4}), {"message of 12"}},
        {"a refusal is a reply too", request, DeviceResponse::Refuse(), {"message of 8"}},
        {"a malformed request is refused",
         Bytes{1, 2, 3},
         DeviceResponse::Reply(1),
         {"message of 8"}},
        {"silence", request, DeviceResponse{DeviceResponse::Action::kSilent, {}}, {"greeting"}},
        {"a hang-up",
         request,
         DeviceResponse{DeviceResponse::Action::kClose, {}},
         {"greeting", "hung up"}},
        {"a message that could pass for the greeting",
         request,
         DeviceResponse{DeviceResponse::Action::kSend, Bytes{kDeviceGreeting}},
         {"greeting", "greeting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTransport transport(c.waiting);
        int asked = 0;
        const DeviceServer::Handler handler = [&](const DeviceRequest&) {
            ++asked;
            return c.response;
        };
        DeviceServeLoop loop(transport, handler, std::chrono::milliseconds::zero());
        loop.Run();
        EXPECT_EQ(transport.log(), c.log);
        // The handler runs only for a waiting request at least one header long. Bytes{1,2,3} is
        // shorter than that, so the malformed case expects zero calls.
        const bool wellFormed = c.waiting && c.waiting->size() >= kDeviceFrameHeader;
        EXPECT_EQ(asked, wellFormed ? 1 : 0);
    }
}

}  // namespace
}  // namespace ktp
