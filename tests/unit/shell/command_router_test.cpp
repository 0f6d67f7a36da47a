/*
 * Checks the command router's admission and dispatch. A call with the wrong run key is refused,
 * and the ACL built by build_grants decides by command name and caller. Admitted calls go to the
 * facility named before the dot; names without a facility prefix are offered to the native
 * handler. Echo facilities answer with the operation and the number of grant entries attached to
 * the call, and a counter records native calls, so each test can see which handler ran and with
 * which entries.
 */
#include "shell/command_router.h"

#include <gtest/gtest.h>

#include <atomic>

#include "../support/captured_reply.h"

namespace bw {
namespace {

// A facility that answers the operations it knows with their own name.
class EchoFacility final : public Facility {
public:
    EchoFacility(std::string name, std::vector<std::string> operations)
        : name_(std::move(name)), operations_(std::move(operations)) {}

    std::string_view name() const override { return name_; }
    Result<void> initialise(const AppContext&) override { return success(); }
    // Answers only the operations in its list; a false return leads to the router's not-found
    // text, as the read_text_file case shows.
    bool handle(std::string_view operation, ipc::CommandCall& call) override {
        for (const auto& known : operations_) {
            if (known == operation) {
                // Reporting the grant count lets a test check how many ACL entries came with the
                // admitted call.
                call.reply.resolve(Json{{"operation", known}, {"grants", call.grants.size()}});
                return true;
            }
        }
        return false;
    }

private:
    std::string name_;
    std::vector<std::string> operations_;
};

class CommandRouterTest : public ::testing::Test {
protected:
    CommandRouterTest() {
        context_.grants = build_grants();
        // Any fixed key works; each call carries this key unless a test supplies another.
        key_.fill(7);
        std::vector<std::unique_ptr<Facility>> facilities;
        facilities.push_back(std::make_unique<EchoFacility>("http", std::vector<std::string>{"fetch"}));
        facilities.push_back(std::make_unique<EchoFacility>("fs", std::vector<std::string>{"read_dir"}));
        router_ = std::make_unique<CommandRouter>(context_, key_, std::move(facilities),
                                                  [this](ipc::CommandCall& call, const AppContext&) {
                                                      // The native handler claims only ota_read; for any
                                                      // other name it returns false, and the router then
                                                      // reports the command as not found.
                                                      if (call.name != "ota_read") return false;
                                                      // Counted so tests can show that a refused call
                                                      // never reached the handler.
                                                      ++native_calls_;
                                                      call.reply.resolve("native");
                                                      return true;
                                                  });
    }

    ipc::Answer route(std::string name, ipc::Caller caller, const CallKey* key = nullptr) {
        test::CapturedReply reply;
        ipc::CommandCall call;
        call.name = std::move(name);
        call.caller = std::move(caller);
        call.reply = reply.reply();
        // The key sent with the call is checked against the key the router was built with.
        router_->route(std::move(call), key != nullptr ? *key : key_);
        return reply.wait();
    }

    static ipc::Caller page(std::string window = "main") {
        // A page in the given window at the app's own origin; remote() differs in origin and in
        // the last flag.
        return {window, window, "app://localhost", true};
    }
    static ipc::Caller remote() { return {"main", "main", "https://elsewhere.example", false}; }

    AppContext context_;
    CallKey key_{};
    std::atomic<int> native_calls_{0};
    std::unique_ptr<CommandRouter> router_;
};

std::string error_of(const ipc::Answer& answer) {
    const auto* error = std::get_if<ipc::ErrorText>(&answer);
    return error != nullptr ? error->text : "<answered>";
}

TEST_F(CommandRouterTest, RefusalsCarryTheChannelsTexts) {
    struct Case {
        const char* name;
        ipc::Caller caller;
        const char* expected;
    };
    // Ungranted or unknown commands, a caller in another window and a remote origin get the ACL
    // text; a plugin absent from the facilities gets plugin not found, and an operation the
    // facility lacks gets its bare name with not found.
    const Case cases[] = {
        {"os.hostname", page(), "Command os.hostname not allowed by ACL"},
        {"shell.execute", page(), "Command shell.execute not allowed by ACL"},
        {"http.fetch", page("other"), "Command http.fetch not allowed by ACL"},
        {"http.fetch", remote(), "Command http.fetch not allowed by ACL"},
        {"ota_read", remote(), "Command ota_read not allowed by ACL"},
        {"tray.new", page(), "plugin tray not found"},
        {"fs.scope_app_index", page(), "Command scope_app_index not found"},
        {"fs.read_text_file", page(), "Command read_text_file not found"},
        {"ota_reads", page(), "Command ota_reads not found"},
        {"nope.thing", page(), "Command nope.thing not allowed by ACL"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(route(c.name, c.caller)), c.expected) << c.name;
    // No refused call reached the native handler, not even the remote ota_read.
    EXPECT_EQ(native_calls_, 0);
}

TEST_F(CommandRouterTest, AdmittedCallsReachTheirHandlerWithTheAdmittingEntries) {
    // The counts, 2 for http.fetch and 6 for fs.read_dir, are the entries that build_grants gives
    // for each command.
    EXPECT_EQ(std::get<Json>(route("http.fetch", page())), (Json{{"operation", "fetch"}, {"grants", 2}}));
    EXPECT_EQ(std::get<Json>(route("fs.read_dir", page())), (Json{{"operation", "read_dir"}, {"grants", 6}}));
    EXPECT_EQ(std::get<Json>(route("ota_read", page())), Json("native"));
    EXPECT_EQ(native_calls_, 1);
}

TEST_F(CommandRouterTest, ACallWithoutTheRunsKeyIsNotRun) {
    CallKey wrong = key_;
    // Flipping one bit of the last byte is enough to refuse both native and facility calls.
    wrong[15] ^= 1;
    EXPECT_EQ(error_of(route("ota_read", page(), &wrong)), invalid_call_key_text);
    EXPECT_EQ(error_of(route("http.fetch", page(), &wrong)), invalid_call_key_text);
    EXPECT_EQ(native_calls_, 0);
}

}  // namespace
}  // namespace bw
