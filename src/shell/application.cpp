/*
 * Fills a ShellBuilder with do-nothing defaults and a fresh random call key. Start-up then
 * replaces the parts through chained setters, each of which returns the builder.
 */
#include "shell/application.h"

#include "platform/random.h"

namespace bw {

ShellBuilder::ShellBuilder()
    : native_handler([](ipc::CommandCall&, const AppContext&) { return false; }),
      native_page_hook([](std::string_view, std::uint64_t) {}),
      setup([](Application&) { return success(); }) {
    platform::fill_random(call_key);
}

ShellBuilder& ShellBuilder::facility(std::unique_ptr<Facility> added) {
    facilities.push_back(std::move(added));
    return *this;
}

ShellBuilder& ShellBuilder::native_command_handler(NativeCommandHandler handler) {
    native_handler = std::move(handler);
    return *this;
}

ShellBuilder& ShellBuilder::native_page_replaced(NativePageReplaced hook) {
    native_page_hook = std::move(hook);
    return *this;
}

ShellBuilder& ShellBuilder::setup_hook(SetupHook hook) {
    setup = std::move(hook);
    return *this;
}

}  // namespace bw
