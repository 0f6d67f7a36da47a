#include "lib/run_host.h"

#include <fmt/format.h>
#include <pthread.h>

#include <string>
#include <optional>

#include "core/os_error.h"
#include "core/replacement_file.h"
#include "lib/context_creation.h"
#include "lib/descriptor_limit.h"
#include "lib/dispatch_native_command.h"
#include "lib/facility_set.h"
#include "lib/fatal.h"
#include "lib/file_size_limit.h"
#include "lib/on_setup.h"
#include "lib/startup_faults.h"
#include "lib/tls_settings.h"

namespace bw {
namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

struct ContextJob {
    const PageFileTable* page_files;
    StartupFaults faults;
    std::optional<AppContext> context;
};

void* create_context(void* argument) {
    auto& job = *static_cast<ContextJob*>(argument);
    // The system keeps at most 15 characters of a thread's name.
    const std::string short_name = std::string(context_thread_name).substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());
    if (job.faults.context_creation) abort_context_creation("application context", "injected start-up fault");
    job.context.emplace(build_app_context(*job.page_files));
    return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it at once.
AppContext build_context_on_own_thread(const PageFileTable& page_files, const StartupFaults& faults) {
    ContextJob job{&page_files, faults, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    pthread_t thread;
    const int error = faults.context_thread ? EAGAIN : pthread_create(&thread, &attributes, create_context, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) fatal(fmt::format("unable to create thread with 8MiB stack: {}", os_error_text(error)));
    pthread_join(thread, nullptr);
    return std::move(*job.context);
}

void apply_faults(AppContext& context, const StartupFaults& faults) {
    if (faults.application_build) context.config.facility_settings["updater"] = Json::object();
    if (faults.window_creation) context.config.windows.front().url = "";
    if (faults.missing_main_window) context.config.windows.front().label = "not-main";
}

}  // namespace

int run_host() {
    install_fatal_terminate_handler();
    raise_descriptor_limit();
    fail_writes_past_the_file_size_limit();
    const StartupFaults faults = startup_faults();

    install_tls_settings();

    ShellBuilder builder;
    register_host_facilities(builder);
    builder.native_command_handler(dispatch_native_command)
        .native_page_replaced(release_native_page)
        .setup_hook(on_setup);

    const PageFileTable& page_files = embedded_page_files();
    AppContext built = build_context_on_own_thread(page_files, faults);
    apply_faults(built, faults);
    // Never destroyed: a native command still running on a worker when the window shell has gone
    // reads it, so it lives as long as the process.
    static const AppContext* const context = new AppContext(std::move(built));

    auto application = build_application(std::move(builder), *context);
    if (!application) fatal(fmt::format("error while running the application: {}", application.error().message));
    const int exit_code = (*application)->run();
    // Writes still under way, such as a download the closed page started, leave nothing behind.
    discard_unfinished_replacements();
    return exit_code;
}

}  // namespace bw
