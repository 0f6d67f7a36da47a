#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app_context/app_context.h"
#include "core/result.h"
#include "ipc/command_call.h"
#include "shell/facility.h"

namespace bw {

class Application;

// Handles a call of a name that no facility bears; false when it does not know the name.
using NativeCommandHandler = std::function<bool(ipc::CommandCall& call, const AppContext& context)>;
// Told that a web view now shows a new document, with that document's number, so that what the
// native commands of the documents before it still wait for can go.
using NativePageReplaced = std::function<void(std::string_view webview_label, std::uint64_t document)>;
// Runs once the windows exist; an error stops the program.
using SetupHook = std::function<Result<void>(Application& application)>;

// The run's call key: the bridge sends it with every call, and a call without it is not run.
using CallKey = std::array<std::uint8_t, 16>;

// What start-up assembles before the application exists.
struct ShellBuilder {
    ShellBuilder();

    ShellBuilder& facility(std::unique_ptr<Facility> facility);
    ShellBuilder& native_command_handler(NativeCommandHandler handler);
    ShellBuilder& native_page_replaced(NativePageReplaced hook);
    ShellBuilder& setup_hook(SetupHook hook);

    CallKey call_key;
    std::vector<std::unique_ptr<Facility>> facilities;
    NativeCommandHandler native_handler;
    NativePageReplaced native_page_hook;
    SetupHook setup;
};

class Application {
public:
    virtual ~Application() = default;

    virtual const AppContext& context() const = 0;
    // Whether a window with that label exists whose only web view carries `webview_label`.
    virtual bool has_webview_window(std::string_view window_label, std::string_view webview_label) const = 0;
    // Runs the event loop until the application exits; returns the exit code.
    virtual int run() = 0;
};

// Made by the platform's window shell: its runtime, core facilities and the builder's facilities,
// each initialised with the context, in that order. The context must outlive the application.
Result<std::unique_ptr<Application>> build_application(ShellBuilder builder, const AppContext& context);

}  // namespace bw
